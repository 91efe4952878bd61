// The portrait set: student names, the portrait listing, the small copies,
// the cell positions and the required-portraits rule.

#include "appFixture.h"
#include "imageGrid.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using apptest::CoutCapture;
using apptest::DataFolder;

namespace {

class ImageGrid : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::ensureWindow();
        data.addFonts();
    }

    // A grid set up as the application does it.
    std::unique_ptr<imageGrid> setUpGrid() {
        auto grid = std::make_unique<imageGrid>();
        grid->gridColumns = 8;
        grid->gridRows = 6;
        CoutCapture capture;
        grid->setup(8, 6);
        output = capture.text();
        return grid;
    }

    std::string setupError() {
        try {
            setUpGrid();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }

    DataFolder data;
    std::string output;
};

using Names = std::vector<std::pair<std::string, std::string>>;

Names namesOf(const imageGrid& grid, int count) {
    Names names;
    for (int i = 0; i < count; ++i) names.emplace_back(grid.getFirstName(i), grid.getLastName(i));
    return names;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names

TEST_F(ImageGrid, NamesFileLinesSplitAtTheFirstColon) {
    const struct {
        const char* what;
        const char* content;
        Names names;
    } cases[] = {
        {"one colon", "Ana:Bel\n", {{"Ana", "Bel"}}},
        {"no colon", "Ana\n", {{"Ana", ""}}},
        {"trailing colon", "Ana:\n", {{"Ana", ""}}},
        {"leading colon", ":Bel\n", {{"", "Bel"}}},
        {"two colons: the rest is ignored", "Ana:Bel:Cid\n", {{"Ana", "Bel"}}},
        {"spaces are kept", " Ana : Bel \n", {{" Ana ", " Bel "}}},
        {"names of several words", "Mary Ann:van der Berg\n", {{"Mary Ann", "van der Berg"}}},
        {"CRLF line ends", "Ana:Bel\r\nCid:Dos\r\n", {{"Ana", "Bel"}, {"Cid", "Dos"}}},
        {"no final line end", "Ana:Bel\nCid:Dos", {{"Ana", "Bel"}, {"Cid", "Dos"}}},
        {"blank lines are skipped", "A:1\n\nB:2\n\n\nC:3\n", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
        {"UTF-8", "José:Núñez\n", {{"José", "Núñez"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        data.write("names.txt", c.content);
        imageGrid grid;
        CoutCapture capture;
        grid.loadStudentNames();
        EXPECT_EQ(namesOf(grid, static_cast<int>(c.names.size())), c.names);
        EXPECT_EQ(grid.getFirstName(static_cast<int>(c.names.size())), "") << "no line beyond the file";
    }
}

TEST_F(ImageGrid, NameLinesAreEchoedAsRead) {
    data.write("names.txt", "Ana:Bel\r\n\r\n:Cid\r\n");
    imageGrid grid;
    CoutCapture capture;
    grid.loadStudentNames();
    EXPECT_EQ(capture.text(), "name 0 Ana:Bel:\nname 1 :Cid:\ndone loadStudentNames\n");
}

TEST_F(ImageGrid, MissingNamesFileGivesEmptyNames) {
    imageGrid grid;
    CoutCapture capture;
    grid.loadStudentNames();
    EXPECT_EQ(capture.text(), "done loadStudentNames\n");
    EXPECT_EQ(grid.getFirstName(0), "");
    EXPECT_EQ(grid.getLastName(42), "");
}

TEST_F(ImageGrid, ShortNamesFileLeavesLaterStudentsNameless) {
    data.addPortraits(43);
    data.write("names.txt", "Ana:Bel\nCid:Dos\n");
    auto grid = setUpGrid();
    EXPECT_EQ(grid->getFirstName(1), "Cid");
    EXPECT_EQ(grid->getFirstName(2), "");
    EXPECT_EQ(grid->getLastName(42), "");
}

// ---------------------------------------------------------------------------
// Portraits

TEST_F(ImageGrid, LoadsTheFirst43ListedPortraitsWithSmallCopies) {
    data.addPortraits(44);
    auto grid = setUpGrid();
    EXPECT_EQ(grid->getNumberOfImages(), 43);
    ASSERT_EQ(grid->images.size(), 43u);
    ASSERT_EQ(grid->smallImages.size(), 43u);

    // Small cells: gridColumns of them span the window width.
    const float s = static_cast<float>(ofGetWidth()) / (650.0f * 8.0f);
    const int smallWidth = static_cast<int>(650 * s - 183 * s);
    const int smallHeight = static_cast<int>(841 * s - 165 * s);
    EXPECT_FLOAT_EQ(grid->getSmallPortraitWidth() * 8, static_cast<float>(ofGetWidth()));
    for (int i = 0; i < 43; ++i) {
        EXPECT_EQ(grid->images[i].getWidth(), 600);
        EXPECT_EQ(grid->smallImages[i].getWidth(), smallWidth);
        EXPECT_EQ(grid->smallImages[i].getHeight(), smallHeight);
    }
    for (int hits : grid->studentHitsDisplay) EXPECT_EQ(hits, 0);
    EXPECT_NE(output.find("imageGrid::setup \n"), std::string::npos);
}

TEST_F(ImageGrid, FullHdWindowGivesSmallCopiesOf172By249) {
    ofSetFullscreen(true);
    if (ofGetWidth() != 1920) GTEST_SKIP() << "screen is " << ofGetWidth() << " wide";
    data.addPortraits(43);
    auto grid = setUpGrid();
    ofSetFullscreen(false);
    EXPECT_FLOAT_EQ(grid->getSmallPortraitWidth(), 240.0f);
    EXPECT_NEAR(grid->getSmallPortraitHeight(), 310.523f, 1e-3);
    EXPECT_NEAR(grid->getSmallWidthMargin(), 67.569f, 1e-3);
    EXPECT_NEAR(grid->getSmallHeightMargin(), 60.923f, 1e-3);
    EXPECT_EQ(grid->smallImages[0].getWidth(), 172);
    EXPECT_EQ(grid->smallImages[0].getHeight(), 249);
}

TEST_F(ImageGrid, UnreadableEntriesLeaveTheirStudentEmpty) {
    data.addPortraits(41);
    std::filesystem::create_directories(data.path("portraits/p05_folder"));
    data.write("portraits/p10_broken.jpg", "not an image");
    data.write("portraits/.DS_Store", "hidden files are not students");
    auto grid = setUpGrid();
    ASSERT_EQ(grid->images.size(), 43u);
    // Sorted listing: p05, p05_folder, p06 ... p10, p10_broken, p11 ...
    EXPECT_TRUE(grid->images[5].isAllocated());
    EXPECT_FALSE(grid->images[6].isAllocated());
    EXPECT_FALSE(grid->smallImages[6].isAllocated());
    EXPECT_FALSE(grid->images[12].isAllocated());
    EXPECT_FALSE(grid->smallImages[12].isAllocated());
    EXPECT_TRUE(grid->images[13].isAllocated());
    EXPECT_TRUE(grid->smallImages[42].isAllocated());
}

TEST_F(ImageGrid, TooFewPortraitsStopTheSetupNamingTheFolder) {
    const std::string folder = data.path("portraits").string();
    const std::string missing = setupError();
    EXPECT_NE(missing.find(folder), std::string::npos) << missing;
    EXPECT_NE(missing.find("missing"), std::string::npos) << missing;

    data.addPortraits(42);
    data.write("portraits/.hidden.jpg", "");
    const std::string tooFew = setupError();
    EXPECT_NE(tooFew.find(folder), std::string::npos) << tooFew;
    EXPECT_NE(tooFew.find("holds 42 entries"), std::string::npos) << tooFew;
}

// ---------------------------------------------------------------------------
// Geometry

TEST_F(ImageGrid, CellGeometryAndPositions) {
    data.addPortraits(43);
    auto grid = setUpGrid();
    EXPECT_EQ(grid->getPortraitWidth(), 650);
    EXPECT_EQ(grid->getPortraitHeight(), 841);
    EXPECT_EQ(grid->getPortraitWidthMargin(), 183);
    EXPECT_EQ(grid->getPortraitHeightMargin(), 165);
    EXPECT_EQ(grid->getPortraitPos(7), ofVec3f(0, 0, 0)) << "before the first layout";

    grid->updateFBO();
    const std::pair<int, ofVec3f> cells[] = {
        {0, {650, 841, 0}}, {7, {5200, 841, 0}}, {8, {650, 1682, 0}}, {42, {1950, 5046, 0}}};
    for (const auto& [student, corner] : cells) EXPECT_EQ(grid->getPortraitPos(student), corner) << student;
}

TEST_F(ImageGrid, UpdateLaysTheCellsOutAgainWhenTheColumnsChange) {
    data.addPortraits(43);
    auto grid = setUpGrid();
    grid->update();
    EXPECT_EQ(grid->getPortraitPos(8), ofVec3f(650, 1682, 0));
    grid->gridColumns = 5;
    grid->update();
    EXPECT_EQ(grid->getPortraitPos(5), ofVec3f(650, 1682, 0));
    EXPECT_EQ(grid->getPortraitPos(8), ofVec3f(2600, 1682, 0));
}
