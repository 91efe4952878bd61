// The portrait set: student names, the portrait listing, the small copies,
// the cell positions and the required-portraits rule; the layout of the
// zoomable grid with its wrap-around copies, the overview grid's opacity and
// bars, and both grids drawn into the test window.

#include "appFixture.h"
#include "imageGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Readable failure messages for layouts.
void PrintTo(const gridCell& cell, std::ostream* out) {
    *out << "{" << cell.student << (cell.copy ? "*" : "") << " at " << cell.column << "," << cell.row << "}";
}

using apptest::CoutCapture;
using apptest::DataFolder;

namespace {

// Each test gets its own data folder with the fonts in it and a window, which is needed because
// the small-cell sizes are taken from the window width.
class ImageGrid : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::ensureWindow();
        data.addFonts();
    }

    // A grid set up as the application does it.
    std::unique_ptr<imageGrid> setUpGrid() {
        // Columns and rows are set on the grid before setup, and setup's console output is
        // captured so that tests can look for its messages.
        auto grid = std::make_unique<imageGrid>();
        grid->gridColumns = 8;
        grid->gridRows = 6;
        CoutCapture capture;
        grid->setup(8, 6);
        // Kept in the fixture so a test can check what setup printed after the grid is returned.
        output = capture.text();
        return grid;
    }

    // Returns the text of a std::runtime_error thrown by setup, or an empty string when setup
    // succeeds; any other exception type passes straight through to the test.
    std::string setupError() {
        try {
            setUpGrid();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }

    DataFolder data;
    // Console text written during the last setUpGrid call.
    std::string output;
};

using Names = std::vector<std::pair<std::string, std::string>>;

// Collects first and last names for indices 0 to count - 1, in order, for comparison with a case's
// expected pairs.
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
    // names.txt is rewritten and a new grid is loaded for each case, so no names carry over
    // between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        data.write("names.txt", c.content);
        imageGrid grid;
        CoutCapture capture;
        grid.loadStudentNames();
        EXPECT_EQ(namesOf(grid, static_cast<int>(c.names.size())), c.names);
        // The index just past the file's last name must give an empty first name rather than fail.
        EXPECT_EQ(grid.getFirstName(static_cast<int>(c.names.size())), "") << "no line beyond the file";
    }
}

TEST_F(ImageGrid, NameLinesAreEchoedAsRead) {
    // Blank CRLF lines are skipped without using up an index, so ":Cid" becomes name 1; the echo
    // shows that the carriage returns are stripped and that every echoed line ends in a colon.
    data.write("names.txt", "Ana:Bel\r\n\r\n:Cid\r\n");
    imageGrid grid;
    CoutCapture capture;
    grid.loadStudentNames();
    EXPECT_EQ(capture.text(), "name 0 Ana:Bel:\nname 1 :Cid:\ndone loadStudentNames\n");
}

// With no names.txt only the closing line is printed, and any index, even far beyond the set,
// gives empty names.
TEST_F(ImageGrid, MissingNamesFileGivesEmptyNames) {
    imageGrid grid;
    CoutCapture capture;
    grid.loadStudentNames();
    EXPECT_EQ(capture.text(), "done loadStudentNames\n");
    EXPECT_EQ(grid.getFirstName(0), "");
    EXPECT_EQ(grid.getLastName(42), "");
}

TEST_F(ImageGrid, ShortNamesFileLeavesLaterStudentsNameless) {
    // 43 portraits but only two names, so students 2 to 42 have empty names after a normal setup.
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
    // One portrait more than the 43 that get loaded, so the extra listed entry must be ignored.
    data.addPortraits(44);
    auto grid = setUpGrid();
    EXPECT_EQ(grid->getNumberOfImages(), 43);
    ASSERT_EQ(grid->images.size(), 43u);
    ASSERT_EQ(grid->smallImages.size(), 43u);

    // Small cells: gridColumns of them span the window width.
    const float s = static_cast<float>(ofGetWidth()) / (650.0f * 8.0f);
    // Small copies are the cell minus its margins, scaled and truncated: (650 - 183) × 0.369 =
    // 172.4 gives 172 and (841 - 165) × 0.369 = 249.6 gives 249 in a 1920-wide window.
    const int smallWidth = static_cast<int>(650 * s - 183 * s);
    const int smallHeight = static_cast<int>(841 * s - 165 * s);
    EXPECT_FLOAT_EQ(grid->getSmallPortraitWidth() * 8, static_cast<float>(ofGetWidth()));
    for (int i = 0; i < 43; ++i) {
        EXPECT_EQ(grid->images[i].getWidth(), 600);
        EXPECT_EQ(grid->smallImages[i].getWidth(), smallWidth);
        EXPECT_EQ(grid->smallImages[i].getHeight(), smallHeight);
    }
    // Setup announces itself on the console; the fixture captured that text.
    EXPECT_NE(output.find("imageGrid::setup \n"), std::string::npos);
}

TEST_F(ImageGrid, FullHdWindowGivesSmallCopiesOf172By249) {
    ofSetFullscreen(true);
    // Skipped unless the full screen is exactly 1920 wide, because every expected number below is
    // worked out for that width.
    if (ofGetWidth() != 1920) GTEST_SKIP() << "screen is " << ofGetWidth() << " wide";
    data.addPortraits(43);
    auto grid = setUpGrid();
    // The window leaves full screen before the checks, so a failing expectation does not leave it
    // enlarged for later tests.
    ofSetFullscreen(false);
    EXPECT_FLOAT_EQ(grid->getSmallPortraitWidth(), 240.0f);
    // 841 × 1920 / 5200 = 310.523; the margins below are 183 and 165 scaled the same way.
    EXPECT_NEAR(grid->getSmallPortraitHeight(), 310.523f, 1e-3);
    EXPECT_NEAR(grid->getSmallWidthMargin(), 67.569f, 1e-3);
    EXPECT_NEAR(grid->getSmallHeightMargin(), 60.923f, 1e-3);
    EXPECT_EQ(grid->smallImages[0].getWidth(), 172);
    EXPECT_EQ(grid->smallImages[0].getHeight(), 249);
}

TEST_F(ImageGrid, UnreadableEntriesLeaveTheirStudentEmpty) {
    // 41 portraits, a folder and a broken file make 43 listed entries; the hidden .DS_Store is not
    // counted.
    data.addPortraits(41);
    std::filesystem::create_directories(data.path("portraits/p05_folder"));
    data.write("portraits/p10_broken.jpg", "not an image");
    data.write("portraits/.DS_Store", "hidden files are not students");
    auto grid = setUpGrid();
    ASSERT_EQ(grid->images.size(), 43u);
    // Sorted listing: p05, p05_folder, p06 ... p10, p10_broken, p11 ...
    EXPECT_TRUE(grid->images[5].isAllocated());
    // Index 6 is the folder, which sorts right after p05; it takes a student's place but loads no
    // image, full or small.
    EXPECT_FALSE(grid->images[6].isAllocated());
    EXPECT_FALSE(grid->smallImages[6].isAllocated());
    // The unreadable p10_broken.jpg sits at index 12, after p00 to p10 and the folder.
    EXPECT_FALSE(grid->images[12].isAllocated());
    EXPECT_FALSE(grid->smallImages[12].isAllocated());
    EXPECT_TRUE(grid->images[13].isAllocated());
    EXPECT_TRUE(grid->smallImages[42].isAllocated());
}

TEST_F(ImageGrid, TooFewPortraitsStopTheSetupNamingTheFolder) {
    const std::string folder = data.path("portraits").string();
    // With no portraits folder at all, the error names the folder's path and says it is missing.
    const std::string missing = setupError();
    EXPECT_NE(missing.find(folder), std::string::npos) << missing;
    EXPECT_NE(missing.find("missing"), std::string::npos) << missing;

    data.addPortraits(42);
    // The hidden file does not count, so 42 real portraits fall one short of the required 43 and
    // the error reports 42.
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
    // Positions stay at zero until a layout has been made.
    EXPECT_EQ(grid->getPortraitPos(7), ofVec3f(0, 0, 0)) << "before the first layout";

    // Laying out the FBO is what fills the portrait positions.
    grid->updateFBO();
    // Student j's corner is ((1 + j % 8) × 650, (1 + j / 8) × 841), one cell in from the border of
    // copies; for 42 that is column 3 and row 6, giving (1950, 5046).
    const std::pair<int, ofVec3f> cells[] = {
        {0, {650, 841, 0}}, {7, {5200, 841, 0}}, {8, {650, 1682, 0}}, {42, {1950, 5046, 0}}};
    for (const auto& [student, corner] : cells) EXPECT_EQ(grid->getPortraitPos(student), corner) << student;
}

TEST_F(ImageGrid, UpdateLaysTheCellsOutAgainWhenTheColumnsChange) {
    data.addPortraits(43);
    auto grid = setUpGrid();
    grid->update();
    EXPECT_EQ(grid->getPortraitPos(8), ofVec3f(650, 1682, 0));
    // With 5 columns student 5 moves to the start of row 2, at (650, 1682), and student 8 moves to
    // column 4 of that row: 8 % 5 = 3, so 4 × 650 = 2600.
    grid->gridColumns = 5;
    grid->update();
    EXPECT_EQ(grid->getPortraitPos(5), ofVec3f(650, 1682, 0));
    EXPECT_EQ(grid->getPortraitPos(8), ofVec3f(2600, 1682, 0));
}

// ---------------------------------------------------------------------------
// Layout of the zoomable grid

namespace {

// The 10 x 8 block of the application's grid: the student in each cell, "*"
// for a wrap-around copy.
const char* const fullBlock[8] = {
    "39* 32* 33* 34* 35* 36* 37* 38* 39* 32*",
    " 7*  0   1   2   3   4   5   6   7   0*",
    "15*  8   9  10  11  12  13  14  15   8*",
    "23* 16  17  18  19  20  21  22  23  16*",
    "31* 24  25  26  27  28  29  30  31  24*",
    "39* 32  33  34  35  36  37  38  39  32*",
    "10* 40  41  42  19* 20* 21* 22* 23* 40*",
    " 7*  0*  1*  2*  3*  4*  5*  6*  7*  0*",
};

// The same block without copies: "-" is an empty cell.
const char* const mainBlock[8] = {
    " -   -   -   -   -   -   -   -   -   - ",
    " -   0   1   2   3   4   5   6   7   - ",
    " -   8   9  10  11  12  13  14  15   - ",
    " -  16  17  18  19  20  21  22  23   - ",
    " -  24  25  26  27  28  29  30  31   - ",
    " -  32  33  34  35  36  37  38  39   - ",
    " -  40  41  42   -   -   -   -   -   - ",
    " -   -   -   -   -   -   -   -   -   - ",
};

// A block written as above, cell by cell: "7*", "0" or "-".
using Block = std::vector<std::vector<std::string>>;

// Splits each row on whitespace, so "39*", "7*" and "-" each become one cell.
Block parseBlock(const char* const (&rows)[8]) {
    Block block;
    for (const char* row : rows) {
        std::istringstream in(row);
        block.emplace_back();
        for (std::string cell; in >> cell;) block.back().push_back(cell);
    }
    return block;
}

// The block a layout fills; a cell given twice reads "twice".
Block blockOf(const std::vector<gridCell>& cells) {
    // A 10 x 8 block of empty cells; .at() throws if a layout names a cell outside it, and that
    // fails the test.
    Block block(8, std::vector<std::string>(10, "-"));
    for (const gridCell& cell : cells) {
        std::string& text = block.at(cell.row).at(cell.column);
        // A second cell at the same place is written as "twice", so a duplicate shows up in the
        // block comparison instead of silently overwriting.
        text = text == "-" ? std::to_string(cell.student) + (cell.copy ? "*" : "") : "twice";
    }
    return block;
}

std::vector<gridCell> mainCellsOf(int columns, int count) {
    std::vector<gridCell> cells;
    // Main cell of student j: column 1 + j % columns and row 1 + j / columns, never a copy.
    for (int j = 0; j < count; ++j) cells.push_back({j, 1 + j % columns, 1 + j / columns, false});
    return cells;
}

}  // namespace

TEST_F(ImageGrid, LayoutFillsEveryCellOfTheBlockOnce) {
    const std::vector<gridCell> cells = imageGrid::gridLayout(8, 6, 43, true);
    // 80 is the whole 10 x 8 block, 43 main cells and 37 copies, with no empty cell and no cell
    // filled twice.
    ASSERT_EQ(cells.size(), 80u);
    EXPECT_EQ(blockOf(cells), parseBlock(fullBlock));
    const std::vector<gridCell> mains(cells.begin(), cells.begin() + 43);
    EXPECT_EQ(mains, mainCellsOf(8, 43)) << "main cells come first, row by row";
}

TEST_F(ImageGrid, CopiesFollowInDrawingOrder) {
    const std::vector<gridCell> expected = {
        // Row 1, column 1: left, right, top, bottom, then the two left corners.
        {7, 0, 1, true}, {0, 9, 1, true}, {32, 1, 0, true}, {0, 1, 7, true}, {39, 0, 0, true}, {7, 0, 7, true},
        // Columns 2..8 of row 1: top then bottom; the right-hand corners after column 7.
        {33, 2, 0, true}, {1, 2, 7, true}, {34, 3, 0, true}, {2, 3, 7, true}, {35, 4, 0, true}, {3, 4, 7, true},
        {36, 5, 0, true}, {4, 5, 7, true}, {37, 6, 0, true}, {5, 6, 7, true}, {38, 7, 0, true}, {6, 7, 7, true},
        {32, 9, 0, true}, {0, 9, 7, true}, {39, 8, 0, true}, {7, 8, 7, true},
        // Rows 2..6: left and right borders; row 3 also fills the end of row 6.
        {15, 0, 2, true}, {8, 9, 2, true},
        {23, 0, 3, true}, {16, 9, 3, true},
        {19, 4, 6, true}, {20, 5, 6, true}, {21, 6, 6, true}, {22, 7, 6, true}, {23, 8, 6, true},
        {31, 0, 4, true}, {24, 9, 4, true},
        {39, 0, 5, true}, {32, 9, 5, true},
        {10, 0, 6, true}, {40, 9, 6, true},
    };
    const std::vector<gridCell> cells = imageGrid::gridLayout(8, 6, 43, true);
    // The copies follow the 43 main cells, 37 of them, which fill the rest of the 80 cells.
    ASSERT_EQ(cells.size(), 43u + 37u);
    EXPECT_EQ(std::vector<gridCell>(cells.begin() + 43, cells.end()), expected);
}

TEST_F(ImageGrid, WithoutCopiesOnlyTheMainCellsAreLaidOut) {
    const std::vector<gridCell> cells = imageGrid::gridLayout(8, 6, 43, false);
    EXPECT_EQ(cells, mainCellsOf(8, 43));
    EXPECT_EQ(blockOf(cells), parseBlock(mainBlock));
}

TEST_F(ImageGrid, OtherGridSizesNeverNameAStudentOutsideTheSet) {
    const struct {
        int columns, rows, count;
        int mains;
    } cases[] = {
        {8, 6, 5, 5}, {8, 6, 11, 11}, {8, 6, 48, 48}, {8, 6, 60, 48}, {5, 6, 43, 30},
        {3, 2, 6, 6}, {8, 2, 16, 16}, {7, 6, 43, 42}, {1, 1, 1, 1}, {8, 6, 0, 0}, {0, 0, 43, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.columns << " x " << c.rows << " of " << c.count);
        for (bool extra : {false, true}) {
            // For both layout modes the first mains cells must be the plain row-by-row main cells,
            // and every cell, copy or not, must name a student in the set.
            const std::vector<gridCell> cells = imageGrid::gridLayout(c.columns, c.rows, c.count, extra);
            ASSERT_GE(cells.size(), static_cast<std::size_t>(c.mains));
            EXPECT_EQ(std::vector<gridCell>(cells.begin(), cells.begin() + c.mains), mainCellsOf(c.columns, c.mains));
            for (const gridCell& cell : cells) {
                EXPECT_TRUE(cell.student >= 0 && cell.student < c.count) << ::testing::PrintToString(cell);
            }
            // Without copies the layout holds nothing but the main cells.
            if (!extra) {
                EXPECT_EQ(cells.size(), static_cast<std::size_t>(c.mains));
            }
        }
    }
    // Five students: the left border and every copy from rows below are left out.
    const std::vector<gridCell> copies = {{0, 9, 1, true}, {0, 1, 7, true}, {1, 2, 7, true},
                                          {2, 3, 7, true}, {3, 4, 7, true}, {4, 5, 7, true}};
    // With only five students the first row is partly filled, so the layout keeps just the
    // right-hand copy of student 0 and the bottom copies of the first row.
    const std::vector<gridCell> five = imageGrid::gridLayout(8, 6, 5, true);
    EXPECT_EQ(std::vector<gridCell>(five.begin() + 5, five.end()), copies);
}

// ---------------------------------------------------------------------------
// Overview grid: opacity, bar and cell

TEST_F(ImageGrid, HitsSetTheOpacityAndTheBarHeight) {
    const struct {
        int hits;
        int alpha;
        int bar;                                           // for a portrait drawn 249 high
    } cases[] = {
        {0, 100, 1}, {10, 115, 25}, {50, 177, 125}, {99, 253, 246}, {100, 255, 249}, {250, 255, 249}, {-5, 100, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hits);
        EXPECT_EQ(imageGrid::smallAlpha(c.hits), c.alpha);
        EXPECT_EQ(imageGrid::smallBarHeight(c.hits, 249), c.bar);
    }
    // With 50 hits the bar is half the height: (133 + 1) / 2 = 67.
    EXPECT_EQ(imageGrid::smallBarHeight(50, 133), 67) << "(ih + 1) / 2, truncated";
    // A fractional height still gives a whole-pixel bar: 124.5 gives 124.
    EXPECT_EQ(imageGrid::smallBarHeight(100, 124.5f), 124) << "a scaled height truncates";
}

// Cell width is the window width over 8 columns; the height and margins scale 841, 183 and 165 by
// that width over 650; the image sizes are the cell less its margins, truncated.
TEST_F(ImageGrid, SmallCellsSpanTheWindowWidth) {
    const struct {
        float windowWidth;
        float width, height, widthMargin, heightMargin;
        int imageWidth, imageHeight;
    } cases[] = {
        {1920, 240, 310.523f, 67.569f, 60.923f, 172, 249},
        {1024, 128, 165.612f, 36.037f, 32.492f, 91, 133},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowWidth);
        const smallCellSize cell = imageGrid::smallCellFor(c.windowWidth, 8);
        EXPECT_FLOAT_EQ(cell.width, c.width);
        EXPECT_NEAR(cell.height, c.height, 1e-3);
        EXPECT_NEAR(cell.widthMargin, c.widthMargin, 1e-3);
        EXPECT_NEAR(cell.heightMargin, c.heightMargin, 1e-3);
        EXPECT_EQ(cell.imageWidth, c.imageWidth);
        EXPECT_EQ(cell.imageHeight, c.imageHeight);
    }
    // In a full HD window the portrait sits at half the margins, its bar right beside it.
    const smallCellSize hd = imageGrid::smallCellFor(1920, 8);
    EXPECT_NEAR(hd.widthMargin * 0.5f, 33.785f, 1e-3);
    EXPECT_NEAR(hd.heightMargin * 0.5f, 30.462f, 1e-3);
    // The bar starts where the portrait ends, at the left offset plus the image width: 33.785 +
    // 172.
    EXPECT_NEAR(hd.widthMargin * 0.5f + static_cast<float>(hd.imageWidth), 33.785f + 172, 1e-3);
}

// ---------------------------------------------------------------------------
// Drawing into the test window

namespace {

// Channels held as int so differences in near() can go negative.
struct Rgb {
    int r, g, b;
};

// Float coordinates are truncated to a pixel, and the channel count comes from the buffer rather
// than being fixed at 3.
Rgb pixelAt(const ofPixels& pixels, float x, float y) {
    const unsigned char* p = pixels.getData() + (static_cast<std::size_t>(y) * pixels.getWidth() +
                                                 static_cast<std::size_t>(x)) * pixels.getNumChannels();
    return {p[0], p[1], p[2]};
}

// Allows 2 levels per channel for rounding in blending and scaling.
bool near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

std::string text(const Rgb& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// A plain block stands in for a portrait.
ofImage block(int w, int h, const Rgb& colour) {
    ofPixels pixels;
    pixels.allocate(w, h, OF_IMAGE_COLOR);
    unsigned char* p = pixels.getData();
    for (int i = 0; i < w * h; ++i, p += 3) {
        p[0] = static_cast<unsigned char>(colour.r);
        p[1] = static_cast<unsigned char>(colour.g);
        p[2] = static_cast<unsigned char>(colour.b);
    }
    ofImage image;
    image.setFromPixels(pixels);
    image.update();
    return image;
}

// Student n's block colour; its red component tells the student back.
Rgb studentColour(int n) {
    // Student 42 gets (220, 45, 128); blue is always 128, which marks a student block.
    return {10 + 5 * n, 255 - 5 * n, 128};
}

// Turns a colour back into its student: red 60 gives (60 - 10) / 5 = 10; black is an empty cell,
// and anything else is shown as "?" with its colour.
std::string studentIn(const Rgb& c) {
    if (c.r == 0 && c.g == 0 && c.b == 0) return "-";
    if (c.b != 128 || (c.r - 10) % 5 != 0) return "?" + text(c);
    return std::to_string((c.r - 10) / 5);
}

// A new frame cleared to the gray level, with what draw() adds to it.
ofPixels drawnFrame(int background, const std::function<void()>& draw) {
    // Ends the previous frame, clears to the given grey and turns on alpha blending; the push and
    // pop keep draw()'s transforms from reaching later frames.
    ofTestFinishFrame();
    ofBackground(background);
    ofEnableAlphaBlending();
    ofPushMatrix();
    draw();
    ofPopMatrix();
    ofPixels pixels;
    ofTestReadPixels(pixels);
    return pixels;
}

bool samePixels(const ofPixels& a, const ofPixels& b) {
    // Equal only if the sizes match and every byte is the same.
    return a.size() == b.size() && std::equal(a.getData(), a.getData() + a.size(), b.getData());
}

}  // namespace

TEST_F(ImageGrid, ZoomableGridShowsEachCellsStudent) {
    data.addPortraits(43);
    auto grid = setUpGrid();
    // Each portrait becomes a solid block of its student's colour, 200 x 300, so a sampled pixel
    // names the student drawn there.
    for (int n = 0; n < 43; ++n) grid->images[n] = block(200, 300, studentColour(n));
    const struct {
        bool extra;
        const char* const (&expected)[8];
    } cases[] = {{true, fullBlock}, {false, mainBlock}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        grid->setDrawExtra(c.extra);
        // The whole block at a tenth of its size; each cell read at its portrait's centre.
        const ofPixels frame = drawnFrame(0, [&] {
            ofScale(0.1f, 0.1f);
            grid->draw(0, 0);
        });
        Block shown(8, std::vector<std::string>(10));
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 10; ++column) {
                // The portrait's centre is the cell corner plus half the margin plus half the
                // block: column 1 is sampled at (650 + 91.5 + 100) × 0.1 = 84.15.
                shown[row][column] = studentIn(pixelAt(frame, (column * 650 + 91.5f + 100) * 0.1f,
                                                       (row * 841 + 82.5f + 150) * 0.1f));
            }
        }
        Block expected = parseBlock(c.expected);
        // A copy is drawn just like its student, so the "*" marks are dropped before comparing.
        for (auto& row : expected) {
            for (auto& cell : row) {
                if (cell.back() == '*') cell.pop_back();
            }
        }
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(grid->getPortraitPos(42), ofVec3f(1950, 5046, 0));

        const ofPixels moved = drawnFrame(0, [&] {
            ofScale(0.1f, 0.1f);
            grid->draw(100, 200);
        });
        // A frame drawn with different arguments must equal the first frame byte for byte.
        EXPECT_TRUE(samePixels(moved, frame)) << "the arguments do not move the grid";
    }
}

TEST_F(ImageGrid, CopiesCarryTheNamesOfTheStudentTheyCopy) {
    data.addPortraits(43);
    data.write("names.txt", "Ana:Bel\n");
    auto grid = setUpGrid();
    // Name placement values are set on the grid before drawing, so the names are drawn above the
    // portrait.
    grid->font_y = 40;
    grid->font_lineHeight = 30;
    // Light grey portraits, so that any pixel darker than 128 in every channel has to be name ink.
    for (ofImage& image : grid->images) image = block(467, 676, {200, 200, 200});   // no dark portrait ink
    for (bool extra : {true, false}) {
        SCOPED_TRACE(extra);
        grid->setDrawExtra(extra);
        // Cell (9, 1), the copy of student 0 right of student 7, at the window's corner.
        const ofPixels frame = drawnFrame(255, [&] {
            // Moves cell (9, 1) to the window's top-left corner, so x and y below are counted
            // within that cell.
            ofTranslate(-9 * 650.0f, -841.0f);
            grid->draw(0, 0);
        });
        // Dark ink above the portrait, which starts 82.5 down.
        int left = 650, right = -1;
        // Only the top 80 rows are searched, which are above the portrait's top edge at 82.5.
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 650; ++x) {
                const Rgb p = pixelAt(frame, static_cast<float>(x), static_cast<float>(y));
                if (p.r >= 128 || p.g >= 128 || p.b >= 128) continue;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (!extra) {
            EXPECT_EQ(right, -1) << "no copy, no names";
            continue;
        }
        ASSERT_GE(right, 0) << "the copy's names are drawn";
        // The middle of the ink's span should be 325, half of the 650-wide cell.
        EXPECT_NEAR((left + right + 1) * 0.5f, 325, 3) << "centred in the cell";
    }
}

TEST_F(ImageGrid, OverviewShowsHitsAsOpacityAndRisingBars) {
    data.addPortraits(43);
    auto grid = setUpGrid();
    const Rgb blue{0, 0, 255}, white{255, 255, 255}, barRed{160, 0, 0};
    const int iw = static_cast<int>(grid->smallImages[0].getWidth());
    // The size of a small copy as set up, used for the replacement blocks and for the expected bar
    // heights.
    const int ih = static_cast<int>(grid->smallImages[0].getHeight());
    // Half of each margin is the portrait's offset inside its small cell.
    const float offsetX = grid->getSmallWidthMargin() * 0.5f;
    const float offsetY = grid->getSmallHeightMargin() * 0.5f;
    const struct {
        int student;
        int hits;
    } cases[] = {{0, 100}, {1, 0}, {2, 50}, {9, 250}};
    recognitionStats stats;
    std::ostringstream ignored;
    // The statistics are set up for the full student count, and their console output is discarded.
    stats.setup(recognitionStats::studentCount, ignored);
    for (const auto& c : cases) {
        grid->smallImages[c.student] = block(iw, ih, blue);
        // Each prediction counts as one hit for the student, so student 9 ends up with 250 hits
        // and its opacity and bar are capped.
        for (int i = 0; i < c.hits; ++i) stats.recordPrediction(c.student, 1.0, recognitionStats::studentCount);
    }
    grid->setStatistics(&stats);
    const auto drawOverview = [&](float x, float y) {
        return drawnFrame(255, [&] { grid->drawSmall(x, y); });
    };
    const ofPixels frame = drawOverview(0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.student);
        // The small cell of student n is at column n % 8 and row n / 8, each a whole small
        // portrait width or height apart.
        const float left = static_cast<float>(c.student % 8) * grid->getSmallPortraitWidth() + offsetX;
        const float top = static_cast<float>(c.student / 8) * grid->getSmallPortraitHeight() + offsetY;
        // The blue portrait over white at the hit-count opacity.
        const int alpha = imageGrid::smallAlpha(c.hits);
        // Blue drawn over white at opacity a gives red and green of 255 - a and blue of 255.
        const Rgb faded{255 - alpha, 255 - alpha, 255};
        const Rgb portrait = pixelAt(frame, left + iw * 0.5f, top + ih * 0.5f);
        EXPECT_TRUE(near(portrait, faded)) << text(portrait) << " for alpha " << alpha;
        EXPECT_TRUE(near(pixelAt(frame, left - 2, top + ih * 0.5f), white)) << "nothing left of the portrait";
        // The bar: 3 wide at the portrait's right edge, rising from its bottom.
        const float barX = left + iw + 1.5f;
        const float barTop = top + ih - imageGrid::smallBarHeight(c.hits, ih);
        EXPECT_TRUE(near(pixelAt(frame, barX, top + ih - 0.5f), barRed)) << "bar bottom";
        EXPECT_TRUE(near(pixelAt(frame, barX, barTop + 0.5f), barRed)) << "bar top";
        // Above the bar is checked only when that point is still inside the cell; at 100 hits and
        // above the bar reaches the top.
        if (barTop - 1.5f > top) {
            EXPECT_TRUE(near(pixelAt(frame, barX, barTop - 1.5f), white)) << "above the bar";
        }
        // 4.5 past the portrait's edge is beyond the 3-wide bar and should be white.
        EXPECT_TRUE(near(pixelAt(frame, left + iw + 4.5f, top + ih - 0.5f), white)) << "the bar is 3 wide";
    }
    // The overview, too, ignores its position arguments.
    EXPECT_TRUE(samePixels(drawOverview(100, 200), frame)) << "the arguments do not move the grid";
}

// The panels keep copies of the grid's settings; a change after the grid is
// gone must reach nothing (AddressSanitizer runs show a stale watcher).
TEST(ImageGridWatchers, ASettingThatOutlivesItsGridReachesNoGrid) {
    ofParameter<int> columns;
    ofParameter<int> nameSize;
    {
        // The grid exists only in this block; its destructor runs before the parameters are set
        // below.
        imageGrid grid;
        columns = grid.gridColumns;
        nameSize = grid.font_size;
    }
    columns = 5;
    nameSize = 30;
    // The value check is minor; the test fails when a set above reaches the destroyed grid, which
    // an AddressSanitizer run reports.
    EXPECT_EQ(columns.get(), 5);
}
