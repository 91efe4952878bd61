// The picked portrait: where the portrait and the two names land on screen,
// and when the name size changes.

#include "appFixture.h"
#include "oneImage.h"
#include "ofTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>

using apptest::CoutCapture;
using apptest::DataFolder;

namespace {

// Left and top start at INT_MAX and right and bottom at -1, so the first matching pixel sets all
// four bounds through min and max, and right stays -1 while nothing matches. The bounds are
// inclusive: left 91 and right 130 give a width of 40, and centreX adds 1 to give the middle of
// the covered span, so left 0 and right 9 give 5.
struct Box {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;   // inclusive pixel bounds
    bool empty() const { return right < 0; }
    int width() const { return right - left + 1; }
    float centreX() const { return (left + right + 1) * 0.5f; }
};

// Bounds of the pixels of the frame drawn so far that match.
Box inkBox(const std::function<bool(const unsigned char*)>& match) {
    // ofTestReadPixels gives what has been drawn so far this frame. The loop steps three bytes per
    // pixel with no row padding, and match gets each pixel's three bytes in turn.
    ofPixels pixels;
    ofTestReadPixels(pixels);
    Box box;
    const unsigned char* p = pixels.getData();
    for (int y = 0; y < static_cast<int>(pixels.getHeight()); ++y) {
        for (int x = 0; x < static_cast<int>(pixels.getWidth()); ++x, p += 3) {
            if (!match(p)) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

// Strong first channel and weak other two, which is the colour block() fills with, with room for
// blending at the edges.
bool red(const unsigned char* p) {
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
}

// All three channels below half, so on the white background only drawn ink matches.
bool dark(const unsigned char* p) {
    return p[0] < 128 && p[1] < 128 && p[2] < 128;
}

class OneImage : public ::testing::Test {
protected:
    // Output is captured around setup() alone, so setupOutput holds only its lines. The three font
    // fields are set before update(), so size 20 is applied as the tests' starting size. The white
    // background makes dark() match only what a test draws.
    void SetUp() override {
        apptest::ensureWindow();
        data.addFonts();
        CoutCapture capture;
        picked.setup();
        setupOutput = capture.text();
        picked.bigFont_y = 100;
        picked.bigFont_lineHeight = 50;
        picked.bigFontSize = 20;
        picked.update();
        picked.setWidth(650);
        picked.setHeight(841);
        picked.setWidthMargin(183);
        picked.setHeightMargin(165);
        ofBackground(255, 255);
    }
    void TearDown() override { ofTestFinishFrame(); }

    // The width of "WWWW" drawn as the first name at the current size.
    int nameWidth() {
        // Clearing first keeps earlier ink from widening the measured box.
        ofBackground(255, 255);
        picked.drawOneBigFont(0, ofVec3f(0, 0, 0), 1, "WWWW", "");
        return inkBox(dark).width();
    }

    DataFolder data;
    oneImage picked;
    std::string setupOutput;
};

// A plain red block stands in for a portrait: only its placement is measured.
ofImage block(int w, int h) {
    ofPixels pixels;
    pixels.allocate(w, h, OF_IMAGE_COLOR);
    unsigned char* p = pixels.getData();
    for (int i = 0; i < w * h; ++i, p += 3) {
        p[0] = 255;
        p[1] = 0;
        p[2] = 0;
    }
    ofImage image;
    image.setFromPixels(pixels);
    image.update();
    return image;
}

}  // namespace

// setup() prints exactly two lines: a notice with the absolute data path, then a closing line.
TEST_F(OneImage, SetupLogsTheDataFolder) {
    EXPECT_EQ(setupOutput, "[notice ] oneImage setup() dataPath " + ofToDataPath(" ", true) + "\n" +
                               "done oneImage::setup\n");
}

// With a width margin of 183 and a height margin of 165, half is 91.5 and 82.5. The portrait lands
// at x 91 and y 300 + 82.5 = 382.5 → 382. At scale 2 the same top-left corner holds and the 40 x
// 60 block covers 80 x 120.
TEST_F(OneImage, PortraitSitsAtHalfTheMarginsInWholePixelsAndScalesFromThere) {
    const struct {
        float scale;
        int width, height;
    } cases[] = {{1, 40, 60}, {2, 80, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        ofBackground(255, 255);
        picked.drawOnePortrait(block(40, 60), 3, ofVec3f(0, 300, 0), c.scale);
        const Box box = inkBox(red);
        EXPECT_EQ(box.left, 91);
        EXPECT_EQ(box.top, 382);
        EXPECT_EQ(box.width(), c.width);
        EXPECT_EQ(box.bottom - box.top + 1, c.height);
    }
}

// An ofImage with no pixels leaves the white background with no dark or red pixel.
TEST_F(OneImage, EmptyPortraitDrawsNothing) {
    picked.drawOnePortrait(ofImage(), 0, ofVec3f(0, 300, 0), 1);
    EXPECT_TRUE(inkBox(dark).empty());
    EXPECT_TRUE(inkBox(red).empty());
}

// The expected centre is half the cell width times the scale: 650 / 2 = 325 at scale 1 and 650 at
// scale 2. The first name's baseline is 300 + bigFont_y 100 = 400 at either scale. The last name
// sits bigFont_lineHeight 50 lower, at 450.
TEST_F(OneImage, NamesAreCentredOnTheScaledCellWidth) {
    const struct {
        float scale;
        float centre;
    } cases[] = {{1, 325}, {2, 650}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        ofBackground(255, 255);
        picked.drawOneBigFont(0, ofVec3f(0, 300, 0), c.scale, "WWWW", "");
        const Box first = inkBox(dark);
        ASSERT_FALSE(first.empty());
        EXPECT_NEAR(first.centreX(), c.centre, 3);
        EXPECT_NEAR(first.bottom, 400, 2) << "baseline at bigFont_y below the position, unscaled";

        ofBackground(255, 255);
        picked.drawOneBigFont(0, ofVec3f(0, 300, 0), c.scale, "", "WWWW");
        const Box last = inkBox(dark);
        ASSERT_FALSE(last.empty());
        EXPECT_NEAR(last.centreX(), c.centre, 3);
        EXPECT_NEAR(last.bottom, 450, 2) << "baseline at bigFont_y + bigFont_lineHeight";
    }
}

// Setting bigFontSize alone leaves the width as it was. After update() the width at 40 is about
// twice the width at 20, within 4 pixels.
TEST_F(OneImage, UpdateAppliesOnlyAChangedFontSize) {
    const int at20 = nameWidth();
    picked.bigFontSize = 40;
    EXPECT_EQ(nameWidth(), at20) << "the size waits for update()";
    picked.update();
    EXPECT_NEAR(nameWidth(), 2 * at20, 4);
}

// A picture without the fixture: update() with bigFontSize 0 changes nothing, so the size set up
// by setup() holds. Applying 22 then halves the width of "WWWW".
TEST(OneImageStart, SizeIs44UntilThePanelGivesAnother) {
    apptest::ensureWindow();
    DataFolder data;
    data.addFonts();
    oneImage picked;
    CoutCapture capture;
    picked.setup();
    picked.setWidth(650);
    picked.bigFont_y = 100;
    picked.update();   // bigFontSize 0: nothing to apply
    ofBackground(255, 255);
    picked.drawOneBigFont(0, ofVec3f(0, 0, 0), 1, "WWWW", "");
    const int at44 = inkBox(dark).width();

    picked.bigFontSize = 22;
    picked.update();
    ofBackground(255, 255);
    picked.drawOneBigFont(0, ofVec3f(0, 0, 0), 1, "WWWW", "");
    EXPECT_NEAR(inkBox(dark).width() * 2, at44, 4);
    ofTestFinishFrame();
}

// The panel keeps a copy of the font size; a change after the picture is gone
// must reach nothing (AddressSanitizer runs show a stale watcher).
TEST(OneImageWatcher, AFontSizeThatOutlivesItsPictureReachesNoPicture) {
    // size takes picked.bigFontSize and outlives it. Setting it after the picture is destroyed
    // must neither crash nor reach the destroyed object, and it must keep the value.
    ofParameter<int> size;
    {
        oneImage picked;
        size = picked.bigFontSize;
    }
    size = 30;
    EXPECT_EQ(size.get(), 30);
}
