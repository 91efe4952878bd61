#include "EigenfacesFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <utility>

namespace {

// The file's bytes, mapped read-only for the life of the object.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_size > 0) {
            void* bytes = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (bytes != MAP_FAILED) {
                data = static_cast<const char*>(bytes);
                size = static_cast<std::size_t>(info.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data != nullptr) ::munmap(const_cast<char*>(data), size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const char* data = nullptr;
    std::size_t size = 0;
};

// A run of comma-separated numbers to parse into dest, which holds `count`
// values of the block's element type.
struct NumberBlock {
    const char* begin;                                     // just after "["
    const char* end;                                       // at "]"
    void* dest;
    std::size_t count;
    bool isInt;
};

// One piece of a block: it starts at a number and ends just after a comma
// (or at the block's end); `first` is the index of its first number.
struct Piece {
    const NumberBlock* block;
    const char* begin;
    const char* end;
    std::size_t first = 0;
};

constexpr std::size_t pieceBytes = 1 << 20;

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Parses `count` numbers from [p, end), each followed by a comma except where
// the piece ends; true when the text is exactly that.
template <typename T>
bool parseNumbers(const char* p, const char* end, T* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        while (p < end && isSpace(*p)) ++p;
        const char* start = p;
        while (p < end && isNumberChar(*p)) ++p;
        if (p == start) return false;
        const std::from_chars_result parsed = std::from_chars(start, p, out[i]);
        if (parsed.ec != std::errc() || parsed.ptr != p) return false;
        while (p < end && isSpace(*p)) ++p;
        if (p < end && *p == ',') ++p;
        else if (i + 1 < count || p != end) return false;
    }
    while (p < end && isSpace(*p)) ++p;
    return p == end;
}

bool parsePiece(const Piece& piece, std::size_t count) {
    const NumberBlock& b = *piece.block;
    if (b.isInt) return parseNumbers(piece.begin, piece.end, static_cast<int*>(b.dest) + piece.first, count);
    return parseNumbers(piece.begin, piece.end, static_cast<double*>(b.dest) + piece.first, count);
}

// Cuts every block into pieces of about pieceBytes at commas, counts the
// numbers of each piece on all threads and parses them into place.
bool parseBlocks(const std::vector<NumberBlock>& blocks) {
    std::vector<Piece> pieces;
    for (const NumberBlock& block : blocks) {
        const char* p = block.begin;
        while (p < block.end) {
            const char* cut = std::min(block.end, p + pieceBytes);
            if (cut < block.end) {
                const void* comma = std::memchr(cut, ',', static_cast<std::size_t>(block.end - cut));
                cut = comma == nullptr ? block.end : static_cast<const char*>(comma) + 1;
            }
            pieces.push_back({&block, p, cut});
            p = cut;
        }
    }
    std::vector<std::size_t> counts(pieces.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(pieces.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            const Piece& piece = pieces[i];
            counts[i] = static_cast<std::size_t>(std::count(piece.begin, piece.end, ','));
            if (piece.end == piece.block->end) ++counts[i];  // the last number has no comma
        }
    });
    std::size_t first = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i == 0 || pieces[i].block != pieces[i - 1].block) first = 0;
        pieces[i].first = first;
        first += counts[i];
        const bool lastOfBlock = i + 1 == pieces.size() || pieces[i + 1].block != pieces[i].block;
        if (lastOfBlock && first != pieces[i].block->count) return false;
    }
    std::atomic<bool> good{true};
    cv::parallel_for_(cv::Range(0, static_cast<int>(pieces.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end && good; ++i) {
            if (!parsePiece(pieces[i], counts[i])) good = false;
        }
    });
    return good;
}

// Walks the file's structure, line by line as OpenCV writes it, and collects
// the number blocks; every mismatch makes the whole file unrecognised.
class LayoutScanner {
public:
    LayoutScanner(const char* begin, const char* end) : p(begin), end(end) {}

    bool literal(const char* text) {
        const std::size_t n = std::strlen(text);
        if (static_cast<std::size_t>(end - p) < n || std::memcmp(p, text, n) != 0) return false;
        p += n;
        return true;
    }
    // A scalar value up to the end of its line.
    template <typename T>
    bool scalarLine(T& value) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (lineEnd == nullptr) return false;
        const char* valueEnd = lineEnd;
        if (valueEnd > p && valueEnd[-1] == '\r') --valueEnd;
        if (valueEnd == p || !std::all_of(p, valueEnd, isNumberChar)) return false;
        const std::from_chars_result parsed = std::from_chars(p, valueEnd, value);
        if (parsed.ec != std::errc() || parsed.ptr != valueEnd) return false;
        p = lineEnd + 1;
        return true;
    }
    // "<indent>name: !!opencv-matrix" and its fields, the fields indented
    // three more; the data block is queued for parsing into `matrix`.
    bool matrix(const std::string& head, const std::string& indent, cv::Mat& matrix) {
        int rows = 0, cols = 0;
        if (!literal(head.c_str()) || !literal(" !!opencv-matrix\n")) return false;
        if (!literal((indent + "rows: ").c_str()) || !scalarLine(rows)) return false;
        if (!literal((indent + "cols: ").c_str()) || !scalarLine(cols)) return false;
        if (!literal((indent + "dt: ").c_str())) return false;
        int type = -1;
        if (literal("d\n")) type = CV_64F;
        else if (literal("i\n")) type = CV_32S;
        if (type < 0 || rows <= 0 || cols <= 0 || !literal((indent + "data: [").c_str())) return false;
        const char* close = static_cast<const char*>(std::memchr(p, ']', static_cast<std::size_t>(end - p)));
        if (close == nullptr) return false;
        matrix.create(rows, cols, type);
        blocks.push_back({p, close, matrix.data, matrix.total(), type == CV_32S});
        p = close + 1;
        return literal("\n");
    }
    bool atEnd() {
        while (p < end && isSpace(*p)) ++p;
        return p == end;
    }

    std::vector<NumberBlock> blocks;

private:
    const char* p;
    const char* end;
};

bool scanLayout(LayoutScanner& scan, EigenfacesContents& c) {
    if (!scan.literal("%YAML:1.0\n---\nopencv_eigenfaces:\n   threshold: ") || !scan.scalarLine(c.threshold)) return false;
    if (!scan.literal("   num_components: ") || !scan.scalarLine(c.numComponents)) return false;
    if (!scan.matrix("   mean:", "      ", c.mean)) return false;
    if (!scan.matrix("   eigenvalues:", "      ", c.eigenvalues)) return false;
    if (!scan.matrix("   eigenvectors:", "      ", c.eigenvectors)) return false;
    if (!scan.literal("   projections:\n")) return false;
    // Matrices are created up front: the queued blocks point into them.
    std::vector<cv::Mat> projections;
    while (scan.literal("      -")) {
        projections.emplace_back();
        if (!scan.matrix("", "         ", projections.back())) return false;
    }
    c.projections = projections;
    if (!scan.matrix("   labels:", "      ", c.labels)) return false;
    return scan.literal("   labelsInfo:\n      []") && scan.atEnd();
}

// BasicFaceRecognizer keeps its model in protected members and offers no
// setters for them. A pointer to a protected member, taken through a derived
// class, has the base class's type and so reaches the members of any instance.
struct MemberAccess : cv::face::BasicFaceRecognizer {
    using Mats = std::vector<cv::Mat> cv::face::BasicFaceRecognizer::*;
    using Matrix = cv::Mat cv::face::BasicFaceRecognizer::*;
    static Mats projections() { return &MemberAccess::_projections; }
    static Matrix labels() { return &MemberAccess::_labels; }
    static Matrix eigenvectors() { return &MemberAccess::_eigenvectors; }
    static Matrix eigenvalues() { return &MemberAccess::_eigenvalues; }
    static Matrix mean() { return &MemberAccess::_mean; }
};

}  // namespace

bool readEigenfacesFile(const std::string& path, EigenfacesContents& contents) {
    const MappedFile file(path);
    if (file.data == nullptr) return false;
    EigenfacesContents read;
    LayoutScanner scan(file.data, file.data + file.size);
    if (!scanLayout(scan, read)) return false;
    if (!parseBlocks(scan.blocks)) return false;
    contents = std::move(read);
    return true;
}

void installEigenfaces(cv::face::BasicFaceRecognizer& recognizer, EigenfacesContents contents) {
    // As BasicFaceRecognizer::read: a zero threshold leaves the recognizer's own.
    if (contents.threshold != 0) recognizer.setThreshold(contents.threshold);
    recognizer.setNumComponents(contents.numComponents);
    recognizer.*MemberAccess::mean() = contents.mean;
    recognizer.*MemberAccess::eigenvalues() = contents.eigenvalues;
    recognizer.*MemberAccess::eigenvectors() = contents.eigenvectors;
    recognizer.*MemberAccess::projections() = std::move(contents.projections);
    recognizer.*MemberAccess::labels() = contents.labels;
}

void readEigenfacesModel(cv::face::BasicFaceRecognizer& recognizer, const std::string& path) {
    EigenfacesContents contents;
    if (readEigenfacesFile(path, contents)) {
        installEigenfaces(recognizer, std::move(contents));
    } else {
        recognizer.read(path);
    }
}
