// Files: the data folder, whole-file buffers, files and folder listings.
#include "ofFileUtils.h"
#include "ofUtils.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Data folder

namespace {

std::string withTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// <folder of the executable>/../data/, normalized (the link target is already canonical).
std::string defaultDataRoot() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) return "data/";
    return withTrailingSlash((exe.parent_path() / ".." / "data").lexically_normal().string());
}

class DataRoot {
public:
    std::string get() {
        std::lock_guard<std::mutex> lock(mutex);
        if (!known) {
            root = defaultDataRoot();
            known = true;
        }
        return root;
    }
    void set(const std::string& newRoot) {
        std::lock_guard<std::mutex> lock(mutex);
        root = withTrailingSlash(newRoot);
        known = true;
    }

private:
    std::mutex mutex;
    std::string root;
    bool known = false;
};

DataRoot& dataRoot() {
    static DataRoot instance;
    return instance;
}

// Absolute and lexically normalized ("a/../b" folded), without touching the file system.
std::string absoluteNormal(const std::string& path) {
    std::error_code error;
    fs::path p = fs::absolute(path, error);
    if (error) p = path;
    return p.lexically_normal().string();
}

}  // namespace

std::string ofToDataPath(const std::string& path, bool makeAbsolute) {
    const bool isAbsolute = !path.empty() && path.front() == '/';
    const std::string resolved = isAbsolute ? path : dataRoot().get() + path;
    return makeAbsolute ? absoluteNormal(resolved) : resolved;
}

void ofSetDataPathRoot(const std::string& root) {
    dataRoot().set(root);
}

// ---------------------------------------------------------------------------
// Buffer

std::vector<std::string> ofBuffer::getLines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        const std::size_t next = end == std::string::npos ? data.size() : end + 1;
        if (end == std::string::npos) end = data.size();
        // A carriage return before the line feed (or ending the buffer) is not part of the line.
        if (end > start && data[end - 1] == '\r') --end;
        lines.push_back(data.substr(start, end - start));
        start = next;
    }
    return lines;
}

ofBuffer ofBufferFromFile(const std::string& path, bool /*binary: bytes are never translated*/) {
    std::ifstream in(ofToDataPath(path), std::ios::binary);
    if (!in) return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ofBuffer(std::move(bytes));
}

// ---------------------------------------------------------------------------
// File

ofFile::ofFile(const std::string& path, Mode /*mode*/, bool /*binary*/) : filePath(ofToDataPath(path)) {}

bool ofFile::exists() const {
    std::error_code error;
    return !filePath.empty() && fs::exists(filePath, error);
}

std::string ofFile::getAbsolutePath() const {
    return absoluteNormal(filePath);
}

bool ofFile::doesFileExist(const std::string& path) {
    return ofFile(path).exists();
}

// ---------------------------------------------------------------------------
// Directory

namespace {

std::string lowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The part after the last ".", lower-cased; empty when there is no ".".
std::string extensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : lowerCase(name.substr(dot + 1));
}

}  // namespace

ofDirectory::ofDirectory(const std::string& path) : folder(path) {}

void ofDirectory::allowExt(const std::string& extension) {
    extensions.push_back(lowerCase(extension));
}

std::size_t ofDirectory::listDir(const std::string& path) {
    names.clear();
    folder = path;
    const std::string resolved = ofToDataPath(path);
    std::error_code error;
    if (!fs::is_directory(resolved, error)) {
        ofLogError("ofDirectory") << "listDir:() source directory does not exist: \"" << resolved << "\"";
        return 0;
    }
    for (fs::directory_iterator it(resolved, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        if (!extensions.empty() &&
            std::find(extensions.begin(), extensions.end(), extensionOf(name)) == extensions.end()) {
            continue;
        }
        names.push_back(std::move(name));
    }
    // Byte order, so the listing never depends on the file system or the locale.
    std::sort(names.begin(), names.end());
    return names.size();
}

std::size_t ofDirectory::listDir() {
    return listDir(folder);
}

std::string ofDirectory::getName(std::size_t i) const {
    return i < names.size() ? names[i] : std::string();
}

std::string ofDirectory::getPath(std::size_t i) const {
    if (i >= names.size()) return {};
    // Absolute, so that handing it back to a kit call does not resolve it again.
    return withTrailingSlash(ofToDataPath(folder, true)) + names[i];
}

void ofDirectory::close() {
    names.clear();
}
