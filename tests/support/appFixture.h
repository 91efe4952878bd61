#pragma once
// Helpers for the application tests: one window per test program, a data
// folder of its own for each test, and capture of standard output.

#include "ofMain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace apptest {

namespace fs = std::filesystem;

// The window the application draws into, opened once per test program.
inline void ensureWindow() {
    static const bool opened = [] {
        ofSetupOpenGL(1024, 768, OF_WINDOW);
        return true;
    }();
    (void)opened;
}

inline std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// The London Set's neutral photos, sorted by name.
inline std::vector<fs::path> londonPhotos() {
    std::vector<fs::path> photos;
    for (const auto& entry : fs::directory_iterator(fs::path(SHARED_DATA_DIR) / "london" / "neutral")) {
        if (entry.path().extension() == ".jpg") photos.push_back(entry.path());
    }
    std::sort(photos.begin(), photos.end());
    return photos;
}

// A temporary data folder; the kit's data root points at it while it lives.
class DataFolder {
public:
    DataFolder() {
        std::string pattern = (fs::temp_directory_path() / "ostravana-app-XXXXXX").string();
        root = mkdtemp(pattern.data());
        ofSetDataPathRoot(root.string());
    }
    ~DataFolder() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    fs::path path(const std::string& relative = "") const { return root / relative; }
    bool exists(const std::string& relative) const { return fs::exists(path(relative)); }
    void write(const std::string& relative, const std::string& content) const { writeFile(path(relative), content); }
    std::string read(const std::string& relative) const { return readFile(path(relative)); }

    // DejaVu Sans Condensed under the file names the application asks for.
    void addFonts() const {
        const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
        fs::copy_file(dejavu / "DejaVuSansCondensed.ttf", path("HELVETICALTSTD-COND.ttf"));
        fs::copy_file(dejavu / "DejaVuSansCondensed-Bold.ttf", path("HELVETICALTSTD-BOLDCOND.ttf"));
    }

    // count London photos as portraits "p00.jpg", "p01.jpg", ... in sorted order.
    void addPortraits(int count) const {
        fs::create_directories(path("portraits"));
        const std::vector<fs::path> photos = londonPhotos();
        for (int i = 0; i < count; ++i) {
            const std::string name = std::string(i < 10 ? "p0" : "p") + std::to_string(i) + ".jpg";
            fs::copy_file(photos.at(i), path("portraits") / name);
        }
    }

    void addGuiFolder() const { fs::create_directories(path("GUIs")); }

    // What a complete start-up needs: fonts, 43 portraits, a few names, the GUIs folder.
    void addStartupFiles() const {
        addFonts();
        addPortraits(43);
        write("names.txt", "Ana:Bel\nCid:Dos\n");
        addGuiFolder();
    }

private:
    fs::path root;
};

// Captures standard output (the notice log included) while it lives.
class CoutCapture {
public:
    CoutCapture() : previous(std::cout.rdbuf(buffer.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(previous); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    std::string text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf* previous;
};

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Index of the first line at or after `from` equal to `line`, or -1.
inline int findLine(const std::vector<std::string>& lines, const std::string& line, int from = 0) {
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i) {
        if (lines[i] == line) return i;
    }
    return -1;
}

}  // namespace apptest
