// The live portrait's crop: the default crop, the padded box around a face,
// one easing step and the region taken from the frame, which is never empty
// or outside the frame; then the crop following a face on a recorded stream
// and easing back once the face is gone.

#include "appFixture.h"
#include "livePortraitCrop.h"
#include "ofApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

std::ostream& operator<<(std::ostream& out, const ofRectangle& r) {
    return out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

void expectRect(const ofRectangle& actual, const ofRectangle& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what << ": " << actual;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what << ": " << actual;
    EXPECT_NEAR(actual.width, expected.width, 1e-3) << what << ": " << actual;
    EXPECT_NEAR(actual.height, expected.height, 1e-3) << what << ": " << actual;
}

}  // namespace

TEST(LivePortraitCrop, DefaultCropIsTheLargestCentredCropOfTheAspect) {
    const struct {
        const char* what;
        int w, h;
        float aspect;
        ofRectangle expected;
    } cases[] = {
        {"square on a turned camera: full width", 480, 640, 1, {0, 80, 480, 480}},
        {"square on an unturned camera: full height", 640, 480, 1, {80, 0, 480, 480}},
        {"344 x 860 on a turned camera", 480, 640, 2.5f, {112, 0, 256, 640}},
        {"the panel default 540 x 540", 480, 640, 1, {0, 80, 480, 480}},
        {"wide portrait", 480, 640, 0.5f, {0, 200, 480, 240}},
    };
    for (const auto& c : cases) expectRect(liveDefaultCrop(c.w, c.h, c.aspect), c.expected, c.what);
}

TEST(LivePortraitCrop, BiggerBoxIsPaddedAndShiftedIntoTheFrame) {
    const struct {
        const char* what;
        ofRectangle face;
        int pad;
        float aspect;
        ofRectangle expected;
    } cases[] = {
        {"inside the frame: unchanged by the checks", {100, 200, 150, 150}, 40, 1, {80, 180, 190, 190}},
        {"above and left of the frame: moved down, then right", {10, 20, 100, 100}, 40, 2, {0, 0, 140, 280}},
        {"taller than the frame: cut to its height, centre kept", {90, 100, 300, 300}, 40, 2.5f, {112, 0, 256, 640}},
        {"below and right of the frame: moved up and left", {420, 600, 100, 100}, 20, 1, {360, 520, 120, 120}},
        {"wider than the frame: not narrowed, left edge below 0", {0, 100, 600, 100}, 0, 0.5f, {-120, 0, 600, 300}},
    };
    for (const auto& c : cases) expectRect(getBiggerBox(c.face, c.pad, c.aspect, 480, 640), c.expected, c.what);
}

TEST(LivePortraitCrop, GrowRectEasesAndClampsEachValue) {
    const struct {
        const char* what;
        ofRectangle current, target;
        float amount;
        ofRectangle expected;
    } cases[] = {
        {"first step from the empty crop", {0, 0, 0, 0}, {80, 180, 190, 190}, 0.1f, {8, 18, 19, 19}},
        {"x clamped at 0, width kept", {0, 0, 100, 100}, {-50, 10, 100, 100}, 0.5f, {0, 5, 100, 100}},
        {"all the way", {10, 10, 10, 10}, {20, 30, 40, 50}, 1, {20, 30, 40, 50}},
        {"no step", {10, 10, 10, 10}, {20, 30, 40, 50}, 0, {10, 10, 10, 10}},
        {"sizes clamped to the frame", {0, 0, 480, 640}, {0, 0, 900, 900}, 1, {0, 0, 480, 640}},
    };
    for (const auto& c : cases) {
        expectRect(growRect(c.current, c.target, c.amount, 480, 640), c.expected, c.what);
    }
}

TEST(LivePortraitCrop, RegionIsWholePixelsInsideTheFrameOrEmpty) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        ofRectangle crop;
        int frameWidth, frameHeight;
        cv::Rect expected;
    } cases[] = {
        {"inside: truncated toward zero", {8.9f, 18.5f, 19.99f, 19.2f}, 480, 640, {8, 18, 19, 19}},
        {"the empty start crop", {0, 0, 0, 0}, 480, 640, {}},
        {"a first step below one pixel", {0.8f, 1.8f, 0.9f, 0.9f}, 480, 640, {}},
        {"wider than the frame: cut at the right edge", {100, 0, 600, 300}, 480, 640, {100, 0, 380, 300}},
        {"left of the frame: cut at the left edge", {-120, 0, 600, 300}, 480, 640, {0, 0, 480, 300}},
        {"a portrait crop on a frame turned to landscape", {112, 0, 256, 640}, 640, 480, {112, 0, 256, 480}},
        {"entirely outside the frame", {500, 700, 50, 50}, 480, 640, {}},
        {"not a number (a live-portrait size of 0 by 0)", {nan, nan, nan, nan}, 480, 640, {}},
        {"infinite", {0, 0, inf, 100}, 480, 640, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(liveCropRegion(c.crop, c.frameWidth, c.frameHeight), c.expected) << c.what;
    }
}

// ---------------------------------------------------------------------------
// On a recorded stream: a face, then an empty scene.

namespace {

class LivePortraitRun : public apptest::StreamRunTest {};

}  // namespace

TEST_F(LivePortraitRun, CropFollowsTheFaceThenEasesBackAndClearsTheStatisticsOnce) {
    cv::Mat withFace = apptest::uprightScene();
    apptest::pasteHead(withFace, apptest::knownPerson, {120, 200});
    stream.addFrames(withFace, 60);
    stream.addFrames(apptest::uprightScene(), 450);        // 15 s: frames may be dropped on a busy machine
    stream.use(false);
    apptest::AppPtr app = start();
    ASSERT_EQ(app->cameraImage().getWidth(), 480);
    ASSERT_EQ(app->cameraImage().getHeight(), 640);
    // The default crop for the portrait's size, as the settings hold it.
    const int w = app->setting<int>("livePortrait_w");
    const int h = app->setting<int>("livePortrait_h");
    const ofRectangle d = liveDefaultCrop(480, 640, static_cast<float>(h) / static_cast<float>(w));

    bool sawFace = false;
    ofRectangle followed;
    int resets = 0;
    apptest::CoutCapture capture;
    apptest::runTurns(*app, 6000, [&](bool newFrame) {
        if (newFrame && app->faceTracker().getFound()) {
            sawFace = true;
            followed = app->liveCrop();
        }
        const ofRectangle& r = app->liveCrop();
        const bool settled = std::fabs(r.x - d.x) < 1 && std::fabs(r.y - d.y) < 1 && std::fabs(r.width - d.width) < 1 &&
                             std::fabs(r.height - d.height) < 1;
        return sawFace && !app->faceTracker().getFound() && settled;
    });
    for (const std::string& line : apptest::splitLines(capture.text())) resets += line == "resetFaces() ";

    ASSERT_TRUE(sawFace);
    // The crop had moved from the empty start toward the padded face box...
    EXPECT_GT(followed.width, 100) << followed;
    EXPECT_GT(followed.x, 40) << followed;
    // ...and once the face was gone it settled on the default crop, the
    // statistics cleared once on the way.
    EXPECT_NEAR(app->liveCrop().width, d.width, 1) << app->liveCrop();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(app->livePortrait().getWidth(), w);
    EXPECT_EQ(app->livePortrait().getHeight(), h);
}
