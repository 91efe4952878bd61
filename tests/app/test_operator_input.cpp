// The operator's input without a window: the key table, the language step and
// the double click in the bottom-right corner, driven with explicit times.

#include "operatorInput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The actions as one comparable value: Tab, Space, f, g, camera.
std::vector<bool> flags(const keyActions& a) {
    return {a.restartStartScreen, a.stepLanguage, a.toggleFullscreen, a.toggleGui, a.toggleCamera};
}

}  // namespace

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flags(actionsForKey(c.key, c.control, c.alt)), c.expected);
    }
}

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

const int W = 1024;
const int H = 768;

struct Release {
    int x, y;
    uint64_t millis;
    bool toggles;
};

// Runs a sequence of releases through one detector and checks each answer.
void expectReleases(const std::vector<Release>& releases) {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") in " << c.w << "x" << c.h);
        cornerDoubleClick corner;
        corner.release(c.x, c.y, c.w, c.h, 1000);
        EXPECT_EQ(corner.release(c.x, c.y, c.w, c.h, 1100), c.inside);
    }
}
