// The data folder, whole-file buffers, files and folder listings.
#include "kit_files.h"
#include "ofFileUtils.h"
#include "ofImage.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kittest::TempFolder;

// Points the data folder elsewhere for one test and puts the old one back.
class DataRootGuard {
public:
    // The old root is read as ofToDataPath("") in the initializer, before ofSetDataPathRoot runs,
    // so the destructor can put back exactly what was in force.
    explicit DataRootGuard(const std::string& root) : previous(ofToDataPath("")) { ofSetDataPathRoot(root); }
    ~DataRootGuard() { ofSetDataPathRoot(previous); }
    // Copying is deleted so each saved root is restored by exactly one destructor.
    DataRootGuard(const DataRootGuard&) = delete;
    DataRootGuard& operator=(const DataRootGuard&) = delete;

private:
    // The root as ofToDataPath("") reports it; for the roots these tests set, that form ends in a
    // slash.
    std::string previous;
};

// Collects entry names in listing order so a whole listing can be compared with an expected vector
// in one assertion.
std::vector<std::string> namesOf(const ofDirectory& dir) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < dir.size(); ++i) names.push_back(dir.getName(i));
    return names;
}

}  // namespace

// ---------------------------------------------------------------------------
// Data folder

TEST(DataPath, DefaultRootIsDataBesideTheExecutablesFolder) {
    // /proc/self/exe names the running test binary, so this check depends on Linux. The expected
    // root is the data folder beside the binary's parent folder: a binary at /x/bin/tests gives
    // /x/data/.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const std::string root = (exe.parent_path().parent_path() / "data").string() + "/";
    EXPECT_EQ(ofToDataPath("model/x.dat"), root + "model/x.dat");
    EXPECT_EQ(ofToDataPath("model/x.dat", true), root + "model/x.dat");
    // A path made of one space is kept as a name, not trimmed away.
    EXPECT_EQ(ofToDataPath(" ", true), root + " ");
}

TEST(DataPath, ResolvesAgainstTheRootThatWasSet) {
    // The root has no trailing slash, and the cases show that one is inserted: "names.txt" becomes
    // "/srv/show/data/names.txt".
    const DataRootGuard guard("/srv/show/data");                       // no trailing slash
    struct Case {
        std::string path;
        bool makeAbsolute;
        std::string expected;
    };
    // With makeAbsolute the result is normalized, so "model/../x.yml" becomes ".../x.yml" and
    // "./a//b.txt" collapses. Without it, an absolute input passes through untouched, ".."
    // included.
    const std::vector<Case> cases = {
        {"names.txt", false, "/srv/show/data/names.txt"},
        {"GUIs/gui_main.xml", false, "/srv/show/data/GUIs/gui_main.xml"},
        {"", false, "/srv/show/data/"},
        {" ", true, "/srv/show/data/ "},
        {"model/../x.yml", true, "/srv/show/data/x.yml"},
        {"./a//b.txt", true, "/srv/show/data/a/b.txt"},
        {"/etc/hosts", false, "/etc/hosts"},
        {"/a/../b", false, "/a/../b"},
        {"/a/../b", true, "/b"},
    };
    for (const Case& c : cases) {
        // Quoting the path keeps an empty or blank path visible in a failure message.
        SCOPED_TRACE("\"" + c.path + "\"" + (c.makeAbsolute ? " absolute" : ""));
        EXPECT_EQ(ofToDataPath(c.path, c.makeAbsolute), c.expected);
    }
}

TEST(DataPath, RelativeRootBecomesAbsoluteOnRequest) {
    // Without makeAbsolute a relative root is joined as it stands. With makeAbsolute the result is
    // anchored at the current working folder.
    const DataRootGuard guard("rel/data/");
    EXPECT_EQ(ofToDataPath("a.txt"), "rel/data/a.txt");
    EXPECT_EQ(ofToDataPath("a.txt", true), (fs::current_path() / "rel/data/a.txt").string());
}

// Under a relative root (the fallback when the executable's folder is unknown)
// the files of a listing are read back through the paths the listing gives, as
// the recognizer reads its training images: each path is resolved once.
TEST(DataPath, RelativeRootFindsListedFilesThroughTheirPaths) {
    // Passing "." makes the folder's path relative to the working folder, which is what lets the
    // root checked below stay relative.
    const TempFolder folder("relative_root", ".");                     // named from the working folder
    folder.write("training/a.txt", "first:last\n");
    ASSERT_TRUE(cv::imwrite(folder.file("training/b.png"), cv::Mat(4, 6, CV_8UC3, cv::Scalar(10, 20, 30))));
    const DataRootGuard guard(folder.path().string());
    // Checks the premise: if the root had come out absolute, the test would prove nothing about
    // relative roots.
    ASSERT_NE(ofToDataPath("").front(), '/');

    ofDirectory dir;
    ASSERT_EQ(dir.listDir("training"), 2u);
    // getPath already returns an absolute path, so feeding it back into doesFileExist,
    // ofBufferFromFile and ofImage::load must not prepend the root a second time.
    EXPECT_EQ(dir.getPath(0).front(), '/');                             // handed back absolute
    EXPECT_TRUE(ofFile::doesFileExist(dir.getPath(0)));
    EXPECT_EQ(ofBufferFromFile(dir.getPath(0)).getText(), "first:last\n");
    ofImage image;
    // Index 1 is b.png because listings are sorted by bytes and "a.txt" sorts before "b.png".
    EXPECT_TRUE(image.load(dir.getPath(1)));
    EXPECT_EQ(image.getWidth(), 6);
}

// ---------------------------------------------------------------------------
// Files and buffers

TEST(Files, FileAndBufferGoThroughTheDataFolder) {
    const TempFolder folder;
    const DataRootGuard guard(folder.root());
    // The length of 14 is given explicitly so the embedded NUL and "three" are kept. Together with
    // the CRLF, this shows the read returns the exact bytes with no line-ending translation.
    const std::string bytes("one\r\ntwo\0three", 14);
    folder.write("model/x.dat", bytes);

    const ofFile file("model/x.dat", ofFile::ReadOnly, true);
    EXPECT_TRUE(file.exists());
    // A relative name is resolved through the data folder, so path() and getAbsolutePath() both
    // yield root plus "model/x.dat".
    EXPECT_EQ(file.path(), folder.root() + "model/x.dat");
    EXPECT_EQ(file.getAbsolutePath(), folder.root() + "model/x.dat");
    // doesFileExist accepts both the relative name and the already absolute form.
    EXPECT_TRUE(ofFile::doesFileExist("model/x.dat"));
    EXPECT_TRUE(ofFile::doesFileExist(folder.root() + "model/x.dat"));

    const ofBuffer buffer = ofBufferFromFile("model/x.dat", true);
    EXPECT_EQ(buffer.size(), 14u);
    EXPECT_EQ(buffer.getText(), bytes);
}

TEST(Files, MissingFileGivesAnEmptyBuffer) {
    const TempFolder folder;
    const DataRootGuard guard(folder.root());
    EXPECT_FALSE(ofFile("missing.txt").exists());
    EXPECT_FALSE(ofFile::doesFileExist("missing.txt"));
    // A missing file yields an empty buffer rather than an error, and its getLines is empty too.
    const ofBuffer buffer = ofBufferFromFile("missing.txt", true);
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_TRUE(buffer.getLines().empty());
}

TEST(Files, BufferLines) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string bytes;
        Lines expected;
    };
    // The cases pin these rules: LF ends a line, and a final terminator adds no empty line.
    // Exactly one CR is dropped, either before an LF or at the very end of the buffer. A CR inside
    // a line is kept. Blank lines survive, so "a\n\nb\n\n" gives a, "", b, "".
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"final line feed", "a\nb\n", {"a", "b"}},
        {"last line without line feed", "a\nb", {"a", "b"}},
        {"CRLF", "Anna:Novak\r\nPetr:Svoboda\r\n", {"Anna:Novak", "Petr:Svoboda"}},
        {"CRLF, last line without line feed", "a\r\nb", {"a", "b"}},
        {"carriage return ending the buffer", "a\r\nb\r", {"a", "b"}},
        {"blank lines", "a\n\nb\n\n", {"a", "", "b", ""}},
        {"blank CRLF lines", "\r\n\r\na\r\n", {"", "", "a"}},
        {"only a line feed", "\n", {""}},
        {"only a carriage return", "\r", {""}},
        {"carriage return inside a line", "a\rb\n", {"a\rb"}},
        {"only one carriage return dropped", "a\r\r\n", {"a\r"}},
        {"line of blanks", "  \n", {"  "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ofBuffer(c.bytes).getLines(), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Folder listings

class Listing : public testing::Test {
protected:
    // The names cover case variants of the extension, near misses (.tif, .tiffx), a name with no
    // extension and names starting with a dot.
    void SetUp() override {
        for (const char* name : {"a.tiff", "B.tiff", "c.TIFF", "_x.Tiff", "d.tif", "e.tiffx", "noext",
                                 ".hidden.tiff", ".DS_Store"}) {
            folder.write(std::string("listing/") + name, "x");
        }
        // Folders are created too. "sub.tiff" is a folder that the tiff filter still keeps.
        for (const char* sub : {"sub", "sub.tiff", ".git"}) fs::create_directories(folder.path() / "listing" / sub);
    }

    // folder is declared before guard, so folder.root() already exists when guard is built. The
    // root is also restored before the folder is destroyed.
    TempFolder folder;
    DataRootGuard guard{folder.root()};
};

TEST_F(Listing, FiltersByExtensionAndSortsByBytes) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<std::string> extensions;
        Names expected;
    };
    // Sorting is by bytes, so "B" (0x42) and "_" (0x5F) come before lower case. Names starting
    // with a dot are always left out. Extension matching ignores case on both the filter and the
    // name.
    const std::vector<Case> cases = {
        {"everything but dot names", {},
         {"B.tiff", "_x.Tiff", "a.tiff", "c.TIFF", "d.tif", "e.tiffx", "noext", "sub", "sub.tiff"}},
        {"tiff in any case", {"tiff"}, {"B.tiff", "_x.Tiff", "a.tiff", "c.TIFF", "sub.tiff"}},
        {"upper-case filter", {"TIFF"}, {"B.tiff", "_x.Tiff", "a.tiff", "c.TIFF", "sub.tiff"}},
        {"two extensions", {"tif", "tiff"}, {"B.tiff", "_x.Tiff", "a.tiff", "c.TIFF", "d.tif", "sub.tiff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ofDirectory dir;
        for (const std::string& ext : c.extensions) dir.allowExt(ext);
        EXPECT_EQ(dir.listDir("listing"), c.expected.size());
        EXPECT_EQ(namesOf(dir), c.expected);
        // numFiles counts folders as well: the unfiltered case expects 9, including sub and
        // sub.tiff.
        EXPECT_EQ(dir.numFiles(), c.expected.size());
    }
}

TEST_F(Listing, PathsNamesAndRelisting) {
    ofDirectory dir("listing");
    dir.allowExt("tiff");
    // The 5 are B.tiff, _x.Tiff, a.tiff, c.TIFF and the folder sub.tiff.
    ASSERT_EQ(dir.listDir(), 5u);
    EXPECT_EQ(dir.getName(0), "B.tiff");
    EXPECT_EQ(dir.getPath(0), folder.root() + "listing/B.tiff");
    // An index past the end gives an empty name instead of failing.
    EXPECT_EQ(dir.getName(99), "");
    EXPECT_EQ(dir.listDir(), 5u);                                       // listing again replaces the list
    dir.close();
    EXPECT_EQ(dir.size(), 0u);

    ofDirectory absolute;
    // This fresh object has no filter, so all nine entries not starting with a dot appear. The
    // trailing slash on the absolute path does not double up in getPath.
    EXPECT_EQ(absolute.listDir(folder.root() + "listing/"), 9u);
    EXPECT_EQ(absolute.getPath(0), folder.root() + "listing/B.tiff");
}

TEST_F(Listing, MissingFolderListsEmptyAndLogsAnError) {
    ofDirectory dir;
    dir.allowExt("tiff");
    // stderr is captured through gtest internals so the exact error line can be compared,
    // including the resolved path of the missing folder.
    testing::internal::CaptureStderr();
    EXPECT_EQ(dir.listDir("nope"), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ error ] ofDirectory: listDir:() source directory does not exist: \"" + folder.root() + "nope\"\n");
    EXPECT_EQ(dir.size(), 0u);
}
