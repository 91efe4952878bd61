#pragma once
// Files: the data folder, whole-file buffers, files and folder listings.

#include <string>
#include <vector>

// The data folder is <folder of the executable>/../data/ unless a root is set;
// when the executable's folder is unknown it is data/, relative to the working
// folder. A relative path is resolved against it; an absolute path is kept.
//
// Each path is resolved once. Every kit call that takes a file or folder name
// (buffers, files, listings, ofImage::load, fonts, panel files) resolves it
// itself, so hand it a data-relative name, or a path made absolute with
// ofToDataPath(name, true); not ofToDataPath(name), which stays relative under
// a relative root and would be resolved a second time. Paths the kit hands
// back for reuse (ofDirectory::getPath, ofFile::getAbsolutePath) are absolute.
std::string ofToDataPath(const std::string& path, bool makeAbsolute = false);
void ofSetDataPathRoot(const std::string& root);           // tests point the data folder elsewhere

// ---------------------------------------------------------------------------
// Buffer: a whole file's bytes. Lines split at "\n"; a "\r" right before a
// line end or at the very end of the buffer is not part of the line.
class ofBuffer {
public:
    ofBuffer() = default;
    explicit ofBuffer(std::string bytes) : data(std::move(bytes)) {}

    std::size_t size() const { return data.size(); }
    const std::string& getText() const { return data; }
    std::vector<std::string> getLines() const;

private:
    std::string data;
};

// Reads the whole file (relative paths through ofToDataPath); a missing file gives an empty buffer.
ofBuffer ofBufferFromFile(const std::string& path, bool binary = true);

// ---------------------------------------------------------------------------
class ofFile {
public:
    enum Mode { ReadOnly, WriteOnly, ReadWrite };

    ofFile() = default;
    ofFile(const std::string& path, Mode mode = ReadOnly, bool binary = true);

    bool exists() const;
    std::string path() const { return filePath; }          // as resolved by ofToDataPath, for other libraries
    std::string getAbsolutePath() const;

    static bool doesFileExist(const std::string& path);

private:
    std::string filePath;
};

// ---------------------------------------------------------------------------
// Folder listing, sorted by name in byte order so that the order never depends
// on the file system. Names beginning with "." are dropped; sub-folders are kept.
class ofDirectory {
public:
    ofDirectory() = default;
    explicit ofDirectory(const std::string& path);

    void allowExt(const std::string& extension);           // compared case-insensitively
    std::size_t listDir(const std::string& path);          // relative paths through ofToDataPath
    std::size_t listDir();                                 // the folder given at construction
    std::size_t size() const { return names.size(); }
    std::size_t numFiles() const { return names.size(); }
    std::string getName(std::size_t i) const;              // file name without folder
    std::string getPath(std::size_t i) const;              // absolute folder path + file name
    void close();

private:
    std::string folder;
    std::vector<std::string> extensions;
    std::vector<std::string> names;
};
