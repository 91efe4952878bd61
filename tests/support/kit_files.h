#pragma once
// Helpers for the kit's file tests: a scratch folder per test, and whole
// files read and written as text.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace kittest {

// Creates the folders on the way.
inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The whole file; empty when it cannot be read.
inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh folder under the system's temporary folder (or under parent), removed
// with all it holds afterwards (also when a test took away its permissions).
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "kit_test",
                        const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
        std::string pattern = (parent / (prefix + "_XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
        folder = pattern;
    }
    ~TempFolder() {
        namespace fs = std::filesystem;
        std::error_code error, ignored;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (it->is_directory(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(folder, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return folder; }
    std::string root() const { return folder.string() + "/"; }   // with the trailing slash
    std::string file(const std::string& relative) const { return (folder / relative).string(); }
    void write(const std::string& relative, const std::string& text) const { writeText(folder / relative, text); }

private:
    std::filesystem::path folder;
};

}  // namespace kittest
