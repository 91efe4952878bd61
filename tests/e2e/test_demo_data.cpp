// The demo data folder's settings: tools/demo-panels.sh puts the demo's
// panel files into a data folder's GUIs/ where it has none of that name, and
// only once, so neither the operator's own files nor an emptied GUIs/ (the
// way back to the defaults) are touched again.

#include "installation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace e2e;

const fs::path demo = fs::path(SOURCE_DIR) / "tools" / "demo-guis";

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> demoFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(demo)) names.push_back(entry.path().filename().string());
    return names;
}

// A data folder of its own, removed at the end.
class DemoPanels : public ::testing::Test {
protected:
    DemoPanels() {
        std::string pattern = (fs::temp_directory_path() / "ostravana-demo-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
        data = pattern;
    }
    ~DemoPanels() override {
        std::error_code error;
        fs::remove_all(data, error);
    }

    // Runs the script on the folder; its exit status.
    int run() const {
        Program script({(fs::path(SOURCE_DIR) / "tools" / "demo-panels.sh").string(), data.string()});
        return script.finish(seconds(60));
    }

    fs::path data;
};

}  // namespace

TEST_F(DemoPanels, FillAFolderWithoutSettings) {
    const std::vector<std::string> names = demoFiles();
    ASSERT_FALSE(names.empty());
    ASSERT_EQ(run(), 0);
    for (const std::string& name : names) {
        EXPECT_EQ(readText(data / "GUIs" / name), readText(demo / name)) << name;
    }
}

TEST_F(DemoPanels, LeaveTheOperatorsOwnFilesAsTheyAre) {
    const std::vector<std::string> names = demoFiles();
    ASSERT_GE(names.size(), 2u);
    fs::create_directories(data / "GUIs");
    std::ofstream(data / "GUIs" / names[0], std::ios::binary) << "<grid><font_size>33</font_size></grid>\n";
    fs::create_symlink(data / "nowhere.xml", data / "GUIs" / names[1]);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(readText(data / "GUIs" / names[0]), "<grid><font_size>33</font_size></grid>\n");
    EXPECT_TRUE(fs::is_symlink(data / "GUIs" / names[1]));
    EXPECT_FALSE(fs::exists(data / "nowhere.xml")) << "not written through the link";
    for (std::size_t i = 2; i < names.size(); ++i) {
        EXPECT_EQ(readText(data / "GUIs" / names[i]), readText(demo / names[i])) << names[i];
    }
}

TEST_F(DemoPanels, AnEmptiedFolderStaysEmpty) {
    ASSERT_EQ(run(), 0);
    for (const auto& entry : fs::directory_iterator(data / "GUIs")) fs::remove(entry.path());
    ASSERT_EQ(run(), 0);
    EXPECT_TRUE(fs::is_empty(data / "GUIs"));
}
