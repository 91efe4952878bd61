// The live portrait's crop: the default crop, the padded box around a face,
// one easing step and the region taken from the frame, which is never empty
// or outside the frame; the portrait's sides as they are used and the crop
// kept a finite rectangle; then the crop following a face on a recorded stream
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

void expectRect(const ofRectangle& actual, const ofRectangle& expected, const std::string& what,
                double tolerance = 1e-3) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what << ": " << actual;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what << ": " << actual;
    EXPECT_NEAR(actual.width, expected.width, tolerance) << what << ": " << actual;
    EXPECT_NEAR(actual.height, expected.height, tolerance) << what << ": " << actual;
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

TEST(LivePortraitCrop, SideIsKeptWithinOneAndTheSlidersMaximum) {
    const struct {
        int value, maximum, expected;
    } cases[] = {
        {540, 1920, 540}, {1, 1080, 1}, {1080, 1080, 1080},                 // inside: as it is
        {0, 1920, 1}, {-100, 1080, 1},                                      // below: 1
        {1000000, 1920, 1920}, {2147483647, 1080, 1080},                    // above: the maximum
        {5, 0, 1},                                                          // a maximum below 1: 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(livePortraitSide(c.value, c.maximum), c.expected) << c.value << " up to " << c.maximum;
    }
}

TEST(LivePortraitCrop, CropThatIsNotAFiniteRectangleGivesWayToTheDefault) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const ofRectangle defaultCrop(0, 80, 480, 480);
    const struct {
        const char* what;
        ofRectangle crop, expected;
    } cases[] = {
        {"finite: kept", {8, 18, 19, 19}, {8, 18, 19, 19}},
        {"empty but finite: kept", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"all nan", {nan, nan, nan, nan}, defaultCrop},
        {"one nan", {10, nan, 100, 100}, defaultCrop},
        {"an infinite height", {0, 0, 100, inf}, defaultCrop},
        {"a negative infinity", {-inf, 0, 100, 100}, defaultCrop},
    };
    for (const auto& c : cases) expectRect(keptLiveCrop(c.crop, defaultCrop), c.expected, c.what);
}

// The size step and the frames with a face, as the application runs them: the
// portrait's sizes are 0 x 0 for one frame, then 540 x 540. The crop stays a
// finite rectangle on every frame and settles on the padded face box. A crop
// that was nan already (as a size of 0 x 0 used to leave it) comes back
// through the default crop and follows the face too.
TEST(LivePortraitCrop, SizeOfZeroForOneFrameThenTheCropFollowsTheFaceAgain) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int camWidth = 480, camHeight = 640, maxW = 1920, maxH = 1080;
    const ofRectangle face(100, 200, 150, 150);
    const ofRectangle box = getBiggerBox(face, 40, 1, camWidth, camHeight);   // (80, 180, 190, 190)
    const struct {
        const char* what;
        ofRectangle start;
        int firstW, firstH;
    } cases[] = {
        {"0 x 0 for one frame", {60, 150, 200, 200}, 0, 0},
        {"a crop that is nan already", {nan, nan, nan, nan}, 540, 540},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ofRectangle crop = c.start;
        for (int frame = 0; frame < 120; ++frame) {
            const int w = livePortraitSide(frame == 0 ? c.firstW : 540, maxW);
            const int h = livePortraitSide(frame == 0 ? c.firstH : 540, maxH);
            const float aspect = static_cast<float>(h) / static_cast<float>(w);
            const ofRectangle defaultCrop = liveDefaultCrop(camWidth, camHeight, aspect);
            const ofRectangle target = getBiggerBox(face, 40, aspect, camWidth, camHeight);
            crop = keptLiveCrop(growRect(crop, target, 0.1f, camWidth, camHeight), defaultCrop);
            ASSERT_TRUE(std::isfinite(crop.x) && std::isfinite(crop.y) && std::isfinite(crop.width) &&
                        std::isfinite(crop.height))
                << "frame " << frame << ": " << crop;
            EXPECT_FALSE(liveCropRegion(crop, camWidth, camHeight).empty()) << "frame " << frame << ": " << crop;
        }
        expectRect(crop, box, "after 120 frames", 0.01);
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

// The portrait's size set to 0 x 0 for one camera frame while the crop
// follows a face, then back to 540 x 540: the crop stays finite, follows the
// face again, and once the face is gone it eases back and the statistics are
// cleared once, as before. One line names each setting when it is taken in.
TEST_F(LivePortraitRun, SizeOfZeroForOneFrameLeavesTheCropFollowingAndTheResetOnce) {
    cv::Mat withFace = apptest::uprightScene();
    apptest::pasteHead(withFace, apptest::knownPerson, {120, 200});
    stream.addFrames(withFace, 90);
    stream.addFrames(apptest::uprightScene(), 450);
    stream.use(false);
    apptest::AppPtr app = start();
    ofParameter<int>& w = app->setting<int>("livePortrait_w");
    ofParameter<int>& h = app->setting<int>("livePortrait_h");
    w = 540;
    h = 540;
    const ofRectangle d = liveDefaultCrop(480, 640, 1);

    enum { following, zeroSize, sizeBack } phase = following;
    int faceFrames = 0;
    ofRectangle followed;
    bool finite = true;
    apptest::CoutCapture capture;
    testing::internal::CaptureStderr();
    apptest::runTurns(*app, 6000, [&](bool newFrame) {
        const ofRectangle& r = app->liveCrop();
        const bool found = app->faceTracker().getFound();
        finite = finite && std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
                 std::isfinite(r.height);
        if (phase == following && r.width > 100) {         // 0 x 0 from the next turn on
            phase = zeroSize;
            w = 0;
            h = 0;
        } else if (phase == zeroSize && newFrame && found) {   // a frame with the face was cut at that size
            phase = sizeBack;
            w = 540;
            h = 540;
        } else if (phase == sizeBack && newFrame && found) {
            ++faceFrames;
            followed = r;
        }
        const bool settled = std::fabs(r.x - d.x) < 1 && std::fabs(r.y - d.y) < 1 && std::fabs(r.width - d.width) < 1 &&
                             std::fabs(r.height - d.height) < 1;
        return faceFrames > 0 && !found && settled;
    });
    const std::string errors = testing::internal::GetCapturedStderr();
    int resets = 0;
    for (const std::string& line : apptest::splitLines(capture.text())) resets += line == "resetFaces() ";

    ASSERT_EQ(phase, sizeBack) << "the crop never followed the face";
    EXPECT_TRUE(finite);
    ASSERT_GT(faceFrames, 0) << "no face after the size came back";
    EXPECT_GT(followed.width, 100) << followed;
    EXPECT_GT(followed.x, 40) << followed;
    EXPECT_NEAR(app->liveCrop().width, d.width, 1) << app->liveCrop();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(app->livePortrait().getWidth(), 540);
    EXPECT_EQ(app->livePortrait().getHeight(), 540);
    EXPECT_NE(errors.find("[warning] \"livePortrait_w\" 0 is outside 1.." + std::to_string(w.getMax()) +
                          "; the live portrait uses 1\n"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("[warning] \"livePortrait_h\" 0 is outside 1.." + std::to_string(h.getMax()) +
                          "; the live portrait uses 1\n"),
              std::string::npos)
        << errors;
}
