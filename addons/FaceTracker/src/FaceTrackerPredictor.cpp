#include "FaceTrackerPredictor.h"

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::size_t hugePage = std::size_t(2) << 20;
const std::size_t cacheLine = 64;
const std::size_t prefetchAhead = 8;                       // trees between a leaf's prefetch and its use

[[noreturn]] void refuse(const std::string& why) { throw dlib::serialization_error("landmark model: " + why); }

// A zeroed block of whole huge pages, which the kernel is asked to back with
// huge pages (a hint; ordinary pages otherwise).
float* allocateBlock(std::size_t floats) {
    const std::size_t bytes = (floats * sizeof(float) + hugePage - 1) / hugePage * hugePage;
    void* block = std::aligned_alloc(hugePage, bytes == 0 ? hugePage : bytes);
    if (block == nullptr) throw std::bad_alloc();
    madvise(block, bytes, MADV_HUGEPAGE);
    return static_cast<float*>(block);
}

// The model's bytes through a buffer of its own, which knows how many it has
// handed out: the read position without asking the stream (a system call
// each time for a file). What it read ahead is given back at the end.
class CountingBuffer : public std::streambuf {
public:
    explicit CountingBuffer(std::streambuf& source) : source(source) {}
    ~CountingBuffer() override {
        if (egptr() > gptr()) source.pubseekoff(gptr() - egptr(), std::ios::cur, std::ios::in);
    }
    CountingBuffer(const CountingBuffer&) = delete;
    CountingBuffer& operator=(const CountingBuffer&) = delete;

    std::uint64_t consumed() const { return fetched - static_cast<std::uint64_t>(egptr() - gptr()); }

protected:
    int_type underflow() override {
        const std::streamsize n = source.sgetn(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (n <= 0) return traits_type::eof();
        fetched += static_cast<std::uint64_t>(n);
        setg(chunk.data(), chunk.data(), chunk.data() + n);
        return traits_type::to_int_type(chunk[0]);
    }

private:
    std::streambuf& source;
    std::vector<char> chunk = std::vector<char>(std::size_t(1) << 16);
    std::uint64_t fetched = 0;
};

// dlib's layout of the model's parts, read with every count checked against
// the bytes left in the stream before anything is made for it, so that a
// damaged size field is refused instead of becoming a huge allocation. An
// element takes at least one byte per integer and two per float in the file.
// A vector reserves at most the bytes left and grows beyond that only with
// elements actually read; a vector of floats, made whole, takes at most twice
// the bytes left (four bytes a float). A stream that cannot tell its length
// is read without the check.
class ModelReader {
public:
    explicit ModelReader(std::istream& source) : buffer(*source.rdbuf()), in(&buffer) {
        const std::streampos here = source.tellg();
        if (here < 0) return;
        source.seekg(0, std::ios::end);
        const std::streampos last = source.tellg();
        source.clear();
        source.seekg(here);
        if (last >= here) length = static_cast<std::uint64_t>(last - here);
    }

    template <class T>
    void read(T& number) {
        dlib::deserialize(number, in);
    }

    void read(dlib::matrix<float, 0, 1>& column) {
        long rows = 0, columns = 0;
        read(rows);
        read(columns);
        if (rows == LONG_MIN || columns == LONG_MIN) refuse("a matrix size out of range");
        if (rows < 0 || columns < 0) {                     // dlib's newer layout stores both negated
            rows = -rows;
            columns = -columns;
        }
        if (columns != 1 || rows < 0) refuse("a vector of " + std::to_string(rows) + " x " + std::to_string(columns));
        column.set_size(static_cast<long>(count(static_cast<unsigned long>(rows), 2)));
        for (long i = 0; i < column.size(); ++i) read(column(i));
    }

    void read(dlib::vector<float, 2>& point) {
        read(point.x());
        read(point.y());
    }

    void read(dlib::impl::split_feature& split) {
        read(split.idx1);
        read(split.idx2);
        read(split.thresh);
    }

    void read(dlib::impl::regression_tree& tree) {
        read(tree.splits, 4);
        read(tree.leaf_values, 2);
    }

    // A vector whose elements take at least `least` bytes each.
    template <class T>
    void read(std::vector<T>& items, std::size_t least) {
        unsigned long size = 0;
        read(size);
        const std::size_t n = count(size, least);
        items.clear();
        items.reserve(std::min<std::uint64_t>(n, bytesLeft() / sizeof(T)));
        for (std::size_t i = 0; i < n; ++i) {
            items.emplace_back();
            readElement(items.back());
        }
    }

private:
    template <class T>
    void readElement(T& item) {
        read(item);
    }
    template <class T>
    void readElement(std::vector<T>& inner) {
        read(inner, leastBytes(inner));
    }
    static std::size_t leastBytes(const std::vector<unsigned long>&) { return 1; }
    static std::size_t leastBytes(const std::vector<dlib::vector<float, 2>>&) { return 4; }
    static std::size_t leastBytes(const std::vector<dlib::impl::regression_tree>&) { return 2; }

    std::uint64_t bytesLeft() const {
        const std::uint64_t used = buffer.consumed();
        return used < length ? length - used : 0;
    }

    std::size_t count(unsigned long n, std::size_t least) const {
        const std::uint64_t left = bytesLeft();
        if (n > left / least) {
            refuse("a count of " + std::to_string(n) + " with " + std::to_string(left) + " bytes left in the file");
        }
        return n;
    }

    CountingBuffer buffer;
    std::istream in;
    std::uint64_t length = std::numeric_limits<std::uint64_t>::max();   // from the start; unknown: no bound
};

}  // namespace

void FaceTrackerPredictor::BlockFree::operator()(float* p) const { std::free(p); }

FaceTrackerPredictor::FaceTrackerPredictor() = default;
FaceTrackerPredictor::~FaceTrackerPredictor() = default;
FaceTrackerPredictor::FaceTrackerPredictor(FaceTrackerPredictor&&) noexcept = default;
FaceTrackerPredictor& FaceTrackerPredictor::operator=(FaceTrackerPredictor&&) noexcept = default;

// ---------------------------------------------------------------------------
// Loading: the parts in dlib's layout, then every leaf copied into the block.
// The checks keep a damaged file from indexing outside the model.

void FaceTrackerPredictor::load(std::istream& in) {
    *this = FaceTrackerPredictor();
    ModelReader reader(in);
    int version = 0;
    reader.read(version);
    if (version != 1) refuse("unexpected version " + std::to_string(version));
    dlib::matrix<float, 0, 1> shape;
    std::vector<std::vector<dlib::impl::regression_tree>> forests;
    std::vector<std::vector<unsigned long>> anchorIdx;
    std::vector<std::vector<dlib::vector<float, 2>>> deltas;
    reader.read(shape);
    reader.read(forests, 1);
    reader.read(anchorIdx, 1);
    reader.read(deltas, 1);
    if (shape.size() == 0 || shape.size() % 2 != 0) refuse("no landmarks");
    if (forests.empty() || forests.front().empty()) refuse("no trees");
    if (anchorIdx.size() != forests.size() || deltas.size() != forests.size()) refuse("cascades do not match");

    FaceTrackerPredictor loaded;
    loaded.dims = static_cast<std::size_t>(shape.size());
    loaded.splitsPerTree = forests.front().front().splits.size();
    std::size_t floats = 0;
    for (const auto& forest : forests) floats += forest.size() * (loaded.splitsPerTree + 1) * loaded.dims;
    loaded.leaves.reset(allocateBlock(floats));
    std::size_t used = 0;
    for (std::size_t c = 0; c < forests.size(); ++c) {
        Cascade cascade;
        cascade.anchorIdx = std::move(anchorIdx[c]);
        cascade.deltas = std::move(deltas[c]);
        if (cascade.anchorIdx.size() != cascade.deltas.size()) refuse("feature pixels do not match");
        for (unsigned long anchor : cascade.anchorIdx) {
            if (anchor >= loaded.dims / 2) refuse("feature pixel anchored outside the shape");
        }
        loaded.addForest(forests[c], cascade, loaded.leaves.get(), used);
        forests[c].clear();
        forests[c].shrink_to_fit();
        loaded.cascades.push_back(std::move(cascade));
    }
    loaded.initialShape = shape;
    *this = std::move(loaded);
}

void FaceTrackerPredictor::addForest(const std::vector<dlib::impl::regression_tree>& forest, Cascade& cascade,
                                     float* block, std::size_t& used) const {
    cascade.trees = forest.size();
    cascade.leafOffset = used;
    cascade.splits.reserve(forest.size() * splitsPerTree);
    for (const dlib::impl::regression_tree& tree : forest) {
        if (tree.splits.size() != splitsPerTree || tree.leaf_values.size() != splitsPerTree + 1) {
            refuse("trees of different depths");
        }
        for (const dlib::impl::split_feature& split : tree.splits) {
            if (split.idx1 >= cascade.deltas.size() || split.idx2 >= cascade.deltas.size()) {
                refuse("split on a pixel outside the cascade");
            }
            cascade.splits.push_back({static_cast<unsigned int>(split.idx1), static_cast<unsigned int>(split.idx2),
                                      split.thresh});
        }
        for (const dlib::matrix<float, 0, 1>& leaf : tree.leaf_values) {
            if (static_cast<std::size_t>(leaf.size()) != dims) refuse("leaf of another size than the shape");
            std::copy(&leaf(0), &leaf(0) + dims, block + used);
            used += dims;
        }
    }
}

void deserialize(FaceTrackerPredictor& item, std::istream& in) { item.load(in); }

// ---------------------------------------------------------------------------
// Prediction: dlib's steps, with the leaves of a cascade chosen first and
// summed in tree order.

dlib::full_object_detection FaceTrackerPredictor::operator()(const dlib::cv_image<unsigned char>& image,
                                                             const dlib::rectangle& rect) const {
    dlib::matrix<float, 0, 1> current = initialShape;
    std::vector<float> features;
    std::vector<const float*> chosen;
    for (const Cascade& cascade : cascades) {
        dlib::impl::extract_feature_pixel_values(image, rect, current, initialShape, cascade.anchorIdx, cascade.deltas,
                                                 features);
        addLeaves(cascade, features, chosen, current);
    }
    const dlib::point_transform_affine toImage = dlib::impl::unnormalizing_tform(rect);
    std::vector<dlib::point> parts(current.size() / 2);
    for (std::size_t i = 0; i < parts.size(); ++i) parts[i] = toImage(dlib::impl::location(current, i));
    return dlib::full_object_detection(rect, parts);
}

// `chosen` is the caller's buffer, kept from cascade to cascade.
void FaceTrackerPredictor::addLeaves(const Cascade& cascade, const std::vector<float>& features,
                                     std::vector<const float*>& chosen, dlib::matrix<float, 0, 1>& shape) const {
    // The leaves depend only on this cascade's features: walk every tree first.
    chosen.resize(cascade.trees);
    const std::size_t leafFloats = (splitsPerTree + 1) * dims;
    const float* first = leaves.get() + cascade.leafOffset;
    for (std::size_t t = 0; t < cascade.trees; ++t) {
        const Split* node = cascade.splits.data() + t * splitsPerTree;
        std::size_t i = 0;
        while (i < splitsPerTree) {
            const Split& s = node[i];
            i = features[s.idx1] - features[s.idx2] > s.thresh ? 2 * i + 1 : 2 * i + 2;
        }
        chosen[t] = first + t * leafFloats + (i - splitsPerTree) * dims;
    }
    const std::size_t leafBytes = dims * sizeof(float);
    const auto prefetch = [&](std::size_t t) {
        if (t >= cascade.trees) return;
        const char* leaf = reinterpret_cast<const char*>(chosen[t]);
        for (std::size_t b = 0; b < leafBytes; b += cacheLine) __builtin_prefetch(leaf + b);
    };
    for (std::size_t t = 0; t < prefetchAhead; ++t) prefetch(t);
    float* out = &shape(0);
    for (std::size_t t = 0; t < cascade.trees; ++t) {
        prefetch(t + prefetchAhead);
        const float* leaf = chosen[t];
        for (std::size_t k = 0; k < dims; ++k) out[k] += leaf[k];
    }
}
