// The operator's input: the key table, the language step and the double click
// in the bottom-right corner, driven with explicit times; then the
// application's handlers with a driven clock, and what each action saves.

#include "appFixture.h"
#include "operatorInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The actions as one comparable value: Tab, Space, f, g, camera.
std::vector<bool> flags(const keyActions& a) {
    // The order matches the expected vectors in KeyTable: Tab, Space, f, g, camera.
    return {a.restartStartScreen, a.stepLanguage, a.toggleFullscreen, a.toggleGui, a.toggleCamera};
}

}  // namespace

// Keys are character codes: 9 Tab, 32 Space, 102 f, 103 g, and 70 and 71 are the uppercase F and
// G, which do nothing. The camera action needs both Control and Alt, with code 3, 99 or 67. Code 3
// alone or with one modifier does nothing, and a key in the table keeps its own action under
// Control and Alt.
TEST(OperatorInput, KeyTable) {
    struct Case {
        const char* name;
        int key;
        bool control, alt;
        std::vector<bool> expected;                        // Tab, Space, f, g, camera
    };
    const std::vector<Case> cases = {
        {"Tab", 9, false, false, {true, false, false, false, false}},
        {"Space", 32, false, false, {false, true, false, false, false}},
        {"f", 102, false, false, {false, false, true, false, false}},
        {"g", 103, false, false, {false, false, false, true, false}},
        {"Shift+F", 70, false, false, {false, false, false, false, false}},
        {"Shift+G", 71, false, false, {false, false, false, false, false}},
        {"c", 99, false, false, {false, false, false, false, false}},
        {"Return", 13, false, false, {false, false, false, false, false}},
        {"ESC", 27, false, false, {false, false, false, false, false}},
        {"Control+C without Alt", 3, true, false, {false, false, false, false, false}},
        {"code 3 with Alt alone", 3, false, true, {false, false, false, false, false}},
        {"code 3 without modifiers", 3, false, false, {false, false, false, false, false}},
        {"Control+Alt+C", 3, true, true, {false, false, false, false, true}},
        {"c pressed before Control and Alt", 99, true, true, {false, false, false, false, true}},
        {"Shift+C pressed before Control and Alt", 67, true, true, {false, false, false, false, true}},
        {"c with Alt alone", 99, false, true, {false, false, false, false, false}},
        {"c with Control alone", 99, true, false, {false, false, false, false, false}},
        {"Control+Alt+D", 4, true, true, {false, false, false, false, false}},
        // A key of the table keeps its own action while Control and Alt are held.
        {"g with Control and Alt", 103, true, true, {false, false, false, true, false}},
        {"Tab with Control and Alt", 9, true, true, {true, false, false, false, false}},
    };
    // SCOPED_TRACE adds the case name to any failure inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flags(actionsForKey(c.key, c.control, c.alt)), c.expected);
    }
}

// The language steps up by one and goes back to 0 past the maximum: 0 → 1 and 1 → 0 with maximum
// 1. Values outside 0..max, such as 5 or -1, go to 0.
TEST(OperatorInput, LanguageStep) {
    struct Case {
        int language, max, expected;
    };
    const std::vector<Case> cases = {{0, 1, 1}, {1, 1, 0}, {5, 1, 0}, {-1, 1, 0}, {0, 2, 1}, {2, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " with maximum " << c.max);
        EXPECT_EQ(nextLanguage(c.language, c.max), c.expected);
    }
}

namespace {

// Window size for expectReleases. The corner excludes x = W - 200 and y = H - 200, includes W -
// 199 and H - 199, and excludes W and H themselves.
const int W = 1024;
const int H = 768;

// One mouse release: where it happened, its time in milliseconds, and whether release() must
// report a double click for it.
struct Release {
    int x, y;
    uint64_t millis;
    bool toggles;
};

// Runs a sequence of releases through one detector and checks each answer.
void expectReleases(const std::vector<Release>& releases) {
    // One detector serves the whole sequence, so each release is judged against the corner release
    // recorded before it.
    cornerDoubleClick corner;
    for (std::size_t i = 0; i < releases.size(); ++i) {
        const Release& r = releases[i];
        SCOPED_TRACE(testing::Message() << "release " << i << " at (" << r.x << ", " << r.y << "), " << r.millis
                                        << " ms");
        EXPECT_EQ(corner.release(r.x, r.y, W, H, r.millis), r.toggles);
    }
}

}  // namespace

TEST(OperatorInput, CornerDoubleClick) {
    struct Case {
        const char* name;
        std::vector<Release> releases;
    };
    // A corner release toggles when it comes under 250 ms after the last recorded corner release,
    // and each corner release becomes the new reference. So after 5000 and 5250, 5499 is 249 ms
    // after 5250 and toggles. Releases outside the corner neither toggle nor record. A recorded
    // time of 0 counts as no release yet. A clock behind the reference, 4900 after 5000, does not
    // toggle.
    const std::vector<Case> cases = {
        {"first release after start-up only records", {{1000, 700, 5000, false}}},
        {"249 ms apart toggles", {{1000, 700, 5000, false}, {1000, 700, 5249, true}}},
        {"250 ms apart does not, and becomes the reference",
         {{1000, 700, 5000, false}, {1000, 700, 5250, false}, {1000, 700, 5499, true}}},
        {"three releases within 249 ms toggle twice",
         {{1000, 700, 5000, false}, {1000, 700, 5200, true}, {1000, 700, 5400, true}}},
        {"a release outside between two corner releases",
         {{1000, 700, 5000, false}, {10, 10, 5100, false}, {1000, 700, 5200, true}}},
        {"releases outside never toggle or record",
         {{10, 10, 5000, false}, {10, 10, 5100, false}, {1000, 700, 5200, false}}},
        {"left edge is outside", {{1000, 700, 5000, false}, {W - 200, 700, 5100, false}, {W - 199, 700, 5200, true}}},
        {"top edge is outside", {{1000, 700, 5000, false}, {1000, H - 200, 5100, false}, {1000, H - 199, 5200, true}}},
        {"right and bottom edges are outside",
         {{1000, 700, 5000, false}, {W, 700, 5100, false}, {1000, H, 5150, false}, {W - 1, H - 1, 5200, true}}},
        {"same millisecond", {{1000, 700, 5000, false}, {1000, 700, 5000, true}}},
        {"a release at time 0 counts as none yet", {{1000, 700, 0, false}, {1000, 700, 100, false}}},
        {"the clock behind the last release wraps and does not toggle",
         {{1000, 700, 5000, false}, {1000, 700, 4900, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectReleases(c.releases);
    }
}

// The corner follows the window's size at each release.
TEST(OperatorInput, CornerFollowsTheWindowSize) {
    struct Case {
        int x, y, w, h;
        bool inside;
    };
    const std::vector<Case> cases = {
        {1000, 700, 1024, 768, true}, {1000, 700, 1920, 1080, false}, {1900, 1000, 1920, 1080, true},
        {100, 100, 200, 200, true},   {1, 1, 200, 200, true},           {0, 1, 200, 200, false},
        {1, 0, 200, 200, false},
    };
    // The first release records and the second comes 100 ms later, so the answer depends only on
    // whether the point is in the corner. (1000, 700) is in 1024 x 768 but not in 1920 x 1080,
    // where x must exceed 1720.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") in " << c.w << "x" << c.h);
        cornerDoubleClick corner;
        corner.release(c.x, c.y, c.w, c.h, 1000);
        EXPECT_EQ(corner.release(c.x, c.y, c.w, c.h, 1100), c.inside);
    }
}

// ---------------------------------------------------------------------------
// The application's handlers

namespace {

// SetUp adds the startup files before any test starts the application. TearDown puts back the
// modifiers and the real clock that tests drive through ofTestSetModifiers and ofTestSetTime.
class OperatorInputApp : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        data.addStartupFiles();
    }
    void TearDown() override {
        ofTestSetModifiers(false, false, false);
        ofTestUseRealTime();
    }

    // The names are sorted so a test can compare exactly which panel files were written.
    std::vector<std::string> savedFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(data.path("GUIs"))) {
            files.push_back(entry.path().filename().string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
};

}  // namespace

// A language of 5 loaded from the info-text file is outside the range, so Space steps it to 0,
// then to 1. Only that panel's file is written, and it holds the new value.
TEST_F(OperatorInputApp, SpaceStepsALoadedOutOfRangeLanguageToZeroAndSavesTheInfoTextPanelOnly) {
    data.write("GUIs/gui_infoText.xml", "<info_text><language>5</language></info_text>\n");
    apptest::AppPtr app = start();
    ASSERT_EQ(app->setting<int>("language").get(), 5);
    app->keyReleased(' ');
    EXPECT_EQ(app->setting<int>("language").get(), 0);
    app->keyReleased(' ');
    EXPECT_EQ(app->setting<int>("language").get(), 1);
    EXPECT_EQ(savedFiles(), std::vector<std::string>{"gui_infoText.xml"});
    EXPECT_NE(data.read("GUIs/gui_infoText.xml").find("<language>1</language>"), std::string::npos);
}

// At 500 s the start screen is off. After Tab it is on at 500 and 529.99 and off at 530.01, 30 s
// later. 'F', which Shift+F produces, leaves fullscreen on, and neither key writes a file.
TEST_F(OperatorInputApp, TabRestartsTheStartScreenForThirtySeconds) {
    apptest::AppPtr app = start();
    ofTestSetTime(500);
    EXPECT_FALSE(app->screen().startScreen) << "long after start-up";
    app->keyReleased(OF_KEY_TAB);
    EXPECT_EQ(apptest::startScreenAt(*app, {500, 529.99, 530.01}), (std::vector<bool>{true, true, false}));
    app->keyReleased('F');                                 // Shift+F does nothing
    EXPECT_TRUE(app->screen().fullscreen);
    EXPECT_TRUE(savedFiles().empty());
}

// Opening with g leaves the camera view off and writes nothing. Closing with g writes all 8 panel
// files.
TEST_F(OperatorInputApp, GOpensThePanelsAndClosingSavesAllOfThemWithTheCameraViewUntouched) {
    apptest::AppPtr app = start();
    app->keyReleased('g');
    EXPECT_TRUE(app->screen().panels);
    EXPECT_FALSE(app->setting<bool>("showCamera").get());
    EXPECT_TRUE(savedFiles().empty());
    app->keyReleased('g');
    EXPECT_FALSE(app->screen().panels);
    EXPECT_EQ(savedFiles().size(), 8u);
}

// Code 3 with Control alone leaves the camera view off. With Control and Alt each press flips it,
// and no file is written.
TEST_F(OperatorInputApp, ControlAltCSwitchesTheCameraViewAndSavesNothing) {
    apptest::AppPtr app = start();
    ofTestSetModifiers(true, false, false);
    app->keyReleased(3);
    EXPECT_FALSE(app->setting<bool>("showCamera").get()) << "Control+C alone";
    ofTestSetModifiers(true, true, false);
    app->keyReleased(3);
    EXPECT_TRUE(app->setting<bool>("showCamera").get());
    app->keyReleased(3);
    EXPECT_FALSE(app->setting<bool>("showCamera").get());
    EXPECT_TRUE(savedFiles().empty());
}

// ofTestSetTime takes seconds, so 100 and 100.249 are 249 ms apart. That is a double click, and it
// opens the panels with the camera view on and writes nothing.
TEST_F(OperatorInputApp, CornerDoubleClickOpensWithTheCameraViewAndClosingSavesBeforeItGoesOff) {
    apptest::AppPtr app = start();
    const int x = ofGetWidth() - 100, y = ofGetHeight() - 100;
    ofTestSetTime(100);
    app->mouseReleased(x, y, 0);
    ofTestSetTime(100.249);
    app->mouseReleased(x, y, 0);
    EXPECT_TRUE(app->screen().panels);
    EXPECT_TRUE(app->setting<bool>("showCamera").get());
    EXPECT_TRUE(savedFiles().empty());
    ofTestSetTime(101);
    // At x = width - 200 the release is outside the corner, so it records nothing. The next
    // release at 101 becomes the reference.
    app->mouseReleased(ofGetWidth() - 200, y, 0);          // on the left edge: outside
    app->mouseReleased(x, y, 0);
    ofTestSetTime(101.25);
    // 101.25 is 250 ms after 101, so it does not toggle but becomes the new reference. The release
    // at 101.3 is then 50 ms later and toggles.
    app->mouseReleased(x, y, 0);                           // 250 ms: no double click
    EXPECT_TRUE(app->screen().panels);
    ofTestSetTime(101.3);
    app->mouseReleased(x, y, 2);                           // any button
    EXPECT_FALSE(app->screen().panels);
    EXPECT_FALSE(app->setting<bool>("showCamera").get());
    // The tracking file still holds showCamera 1, so the panels were written before the camera
    // view was turned off.
    ASSERT_EQ(savedFiles().size(), 8u);
    EXPECT_NE(data.read("GUIs/gui_tracking.xml").find("<showCamera>1</showCamera>"), std::string::npos)
        << "saved with the camera view still on";
}
