// The face tracker: search region and detector geometry, set-up failures,
// worker life cycle, and labels over sequences of frames made from real faces.
#include "FaceTracker.h"
#include "tracker_frames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace faceTrackerDetail;
using testing::HasSubstr;
using testing::Not;

// ---------------------------------------------------------------------------
// Search region and detector image

TEST(FaceTrackerSearch, EmptyRegionMeansTheWholeImage) {
    // Only a region with both sides zero is replaced by the whole image, wherever its corner lies;
    // a region with just one zero side is returned as given and left for clampRegion, which turns
    // that side into 1.
    EXPECT_EQ(searchRegion(cv::Rect(0, 0, 0, 0), 640, 480), cv::Rect(0, 0, 640, 480));
    EXPECT_EQ(searchRegion(cv::Rect(5, 7, 0, 0), 640, 480), cv::Rect(0, 0, 640, 480));
    EXPECT_EQ(searchRegion(cv::Rect(10, 20, 0, 50), 640, 480), cv::Rect(10, 20, 0, 50));
    EXPECT_EQ(searchRegion(cv::Rect(10, 20, 300, 200), 640, 480), cv::Rect(10, 20, 300, 200));
}

// One row of the clamping table: a requested region and the rectangle clampRegion must return for
// a 640x480 image.
struct ClampCase {
    cv::Rect_<int> region;
    cv::Rect_<int> clamped;
};

TEST(FaceTrackerSearch, RegionIsClampedToTheImage) {
    // Worked case: {600, 400, 100, 100} keeps its corner and is cut to what fits, 640 - 600 = 40
    // wide and 480 - 400 = 80 high.
    const ClampCase cases[] = {
        {{0, 0, 640, 480}, {0, 0, 640, 480}},
        {{-10, -5, 700, 500}, {0, 0, 640, 480}},
        {{600, 400, 100, 100}, {600, 400, 40, 80}},
        {{10, 20, 0, 50}, {10, 20, 1, 50}},                // a zero side becomes 1
        {{10, 20, 50, -3}, {10, 20, 50, 1}},
        {{700, 500, 10, 10}, {640, 480, 0, 0}},            // past the corner: nothing left to search
    };
    for (const ClampCase& c : cases) {
        // Streaming the requested region names the failing row.
        EXPECT_EQ(clampRegion(c.region, 640, 480), c.clamped) << c.region;
    }
}

TEST(FaceTrackerSearch, DetectorScaleKeepsWithinTheBudget) {
    // 172800 is 480 x 360 pixels. A 640x480 region has 307200 pixels, and sqrt(172800 / 307200) =
    // sqrt(0.5625) = 0.75. The portrait case gives the same factor because only the pixel count
    // matters.
    EXPECT_FLOAT_EQ(detectorScale(cv::Rect(0, 0, 640, 480), 172800), 0.75f);
    EXPECT_FLOAT_EQ(detectorScale(cv::Rect(0, 0, 480, 640), 172800), 0.75f);
    // A region exactly at the budget, or under it, keeps scale 1: regions are never enlarged. A
    // budget of -1 leaves even 1920x1080 unscaled.
    EXPECT_EQ(detectorScale(cv::Rect(0, 0, 480, 360), 172800), 1.0f);
    EXPECT_EQ(detectorScale(cv::Rect(0, 0, 320, 240), 172800), 1.0f);
    EXPECT_EQ(detectorScale(cv::Rect(0, 0, 1920, 1080), -1), 1.0f);
}

// The scene is 640x480, so the full-frame region scaled by 0.75 gives the 480x360 detector image.
TEST(FaceTrackerSearch, FullFrameIsSearchedAt480x360) {
    cv::Mat gray;
    cv::cvtColor(trackerFrames::scene(), gray, cv::COLOR_RGB2GRAY);
    cv::Rect region = clampRegion(searchRegion(cv::Rect(), gray.cols, gray.rows), gray.cols, gray.rows);
    cv::Mat detectorImage;
    makeDetectorImage(gray, region, detectorScale(region, 172800), detectorImage);
    EXPECT_EQ(detectorImage.size(), cv::Size(480, 360));
    EXPECT_EQ(detectorImage.type(), CV_8UC1);
    // Nearest neighbour: every detector pixel is a pixel of the frame.
    EXPECT_EQ(detectorImage.at<uchar>(0, 0), gray.at<uchar>(0, 0));
}

TEST(FaceTrackerSearch, SmallFrameIsSearchedAtItsOwnSize) {
    cv::Mat gray;
    cv::resize(trackerFrames::scene(), gray, cv::Size(480, 360));
    cv::cvtColor(gray, gray, cv::COLOR_RGB2GRAY);
    cv::Rect region(0, 0, 480, 360);
    float scale = detectorScale(region, 172800);
    cv::Mat detectorImage;
    makeDetectorImage(gray, region, scale, detectorImage);
    // Scale 1 yields a pixel-identical image.
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(cv::norm(detectorImage, gray, cv::NORM_INF), 0.0);
    EXPECT_NE(detectorImage.data, gray.data);                // a copy, not a view
}

TEST(FaceTrackerSearch, PartRegionIsCutOut) {
    cv::Mat gray(480, 640, CV_8UC1);
    cv::randu(gray, 0, 256);
    cv::Mat detectorImage;
    makeDetectorImage(gray, cv::Rect(100, 50, 200, 100), 1.0f, detectorImage);
    EXPECT_EQ(cv::norm(detectorImage, gray(cv::Rect(100, 50, 200, 100)), cv::NORM_INF), 0.0);
    // The 0x0 rectangle that clampRegion gives for a region past the corner produces an empty
    // detector image.
    makeDetectorImage(gray, cv::Rect(640, 480, 0, 0), 1.0f, detectorImage);
    EXPECT_TRUE(detectorImage.empty());
}

TEST(FaceTrackerSearch, DetectionsMapBackToWorkPixels) {
    // The worked case: a 640x480 frame searched at 480x360.
    EXPECT_EQ(toWorkRect(dlib::rectangle(100, 60, 179, 139), cv::Rect(0, 0, 640, 480), 0.75f),
              cv::Rect(133, 80, 106, 106));
    // Unscaled, offset by the region.
    EXPECT_EQ(toWorkRect(dlib::rectangle(100, 60, 179, 139), cv::Rect(10, 20, 480, 360), 1.0f),
              cv::Rect(110, 80, 80, 80));
    // An inverted detection has no size.
    EXPECT_EQ(toWorkRect(dlib::rectangle(100, 60, 90, 139), cv::Rect(0, 0, 640, 480), 1.0f),
              cv::Rect(100, 60, 0, 0));
}

// ---------------------------------------------------------------------------
// Quarter turns

TEST(FaceTrackerRotate, TurnsClockwiseByQuarterTurns) {
    // 2 rows x 3 columns: 1 2 3 / 4 5 6.
    cv::Mat in = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6);
    // An angle and the image rotate_90n must produce from the 2x3 input.
    struct Case {
        int degrees;
        cv::Mat expected;
    };
    // Turning 90 degrees clockwise makes the first column, read bottom to top (4, 1), the first
    // row. An angle and that angle minus 360 give the same result, and 0 and 360 leave the image
    // as it is.
    const Case cases[] = {
        {0, in.clone()},
        {360, in.clone()},
        {90, (cv::Mat_<uchar>(3, 2) << 4, 1, 5, 2, 6, 3)},
        {-270, (cv::Mat_<uchar>(3, 2) << 4, 1, 5, 2, 6, 3)},
        {180, (cv::Mat_<uchar>(2, 3) << 6, 5, 4, 3, 2, 1)},
        {-180, (cv::Mat_<uchar>(2, 3) << 6, 5, 4, 3, 2, 1)},
        {270, (cv::Mat_<uchar>(3, 2) << 3, 6, 2, 5, 1, 4)},
        {-90, (cv::Mat_<uchar>(3, 2) << 3, 6, 2, 5, 1, 4)},
    };
    for (const Case& c : cases) {
        cv::Mat out;
        FaceTracker::rotate_90n(in, out, c.degrees);
        // Sizes are asserted first because cv::norm rejects images of different sizes.
        ASSERT_EQ(out.size(), c.expected.size()) << c.degrees;
        EXPECT_EQ(cv::norm(out, c.expected, cv::NORM_INF), 0.0) << c.degrees;
    }
}

TEST(FaceTrackerRotate, OtherAnglesLeaveTheOutputAlone) {
    cv::Mat in = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6);
    cv::Mat out = (cv::Mat_<uchar>(1, 1) << 9);
    // 45 is no multiple of 90, so the 1x1 output holding 9 must come back untouched.
    FaceTracker::rotate_90n(in, out, 45);
    EXPECT_EQ(out.size(), cv::Size(1, 1));
    EXPECT_EQ(out.at<uchar>(0, 0), 9);
}

TEST(FaceTrackerRotate, TurnsInPlace) {
    cv::Mat image = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6);
    // Input and output are the same Mat, and the result must still match the clockwise turn made
    // into a separate image.
    FaceTracker::rotate_90n(image, image, 90);
    cv::Mat expected = (cv::Mat_<uchar>(3, 2) << 4, 1, 5, 2, 6, 3);
    EXPECT_EQ(cv::norm(image, expected, cv::NORM_INF), 0.0);
}

// ---------------------------------------------------------------------------
// Set-up failures and the worker's life cycle

TEST(FaceTrackerSetup, MissingModelLogsWhereToGetItAndStopsStartUp) {
    // A path that cannot exist. The captured log must give that path and where the model file can
    // be downloaded.
    const std::string path = "/nonexistent/model/shape_predictor_68_face_landmarks.dat";
    FaceTracker tracker;
    // Stderr is captured only around setup, so that only the tracker's log is checked.
    testing::internal::CaptureStderr();
    EXPECT_THROW(tracker.setup(path), std::runtime_error);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("FaceTracker"));
    EXPECT_THAT(err, HasSubstr("shape_predictor_68_face_landmarks.dat data file not found at " + path +
                               ".\n\nPlease download and extract it from "
                               "http://dlib.net/files/shape_predictor_68_face_landmarks.dat.bz2"));
    // A failed setup leaves no worker thread running.
    EXPECT_FALSE(tracker.isThreadRunning());
}

TEST(FaceTrackerSetup, UnreadableModelRaisesDlibsError) {
    // The process id in the name keeps test processes running at once from writing the same file.
    const std::string path = testing::TempDir() + "not_a_shape_predictor_" + std::to_string(::getpid()) + ".dat";
    std::ofstream(path) << "this is not a dlib shape predictor";
    FaceTracker tracker;
    // The file exists but is no model, so the failure comes from dlib's reading, and dlib's own
    // exception type reaches the caller.
    EXPECT_THROW(tracker.setup(path), dlib::serialization_error);
    EXPECT_FALSE(tracker.isThreadRunning());
    std::remove(path.c_str());
}

TEST(FaceTrackerLifeCycle, DestroyingARunningTrackerLogsAndStopsIt) {
    auto tracker = std::make_unique<FaceTracker>();
    tracker->setup(DLIB_LANDMARK_MODEL);
    ASSERT_TRUE(tracker->isThreadRunning());
    testing::internal::CaptureStderr();
    // Destroying the tracker while its worker still runs must log the tagged warning.
    tracker.reset();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("FaceTrackerThreaded"));
    EXPECT_THAT(err, HasSubstr("Tracker was not stopped. You must call the trackers stop() before destroying "
                               "the tracker object."));
}

TEST(FaceTrackerLifeCycle, DestroyingAStoppedTrackerIsSilent) {
    auto tracker = std::make_unique<FaceTracker>();
    tracker->setup(DLIB_LANDMARK_MODEL);
    // The worker is stopped and joined first, so the destructor has nothing to warn about.
    tracker->waitForThread(true, -1);
    EXPECT_FALSE(tracker->isThreadRunning());
    testing::internal::CaptureStderr();
    tracker.reset();
    EXPECT_THAT(testing::internal::GetCapturedStderr(), Not(HasSubstr("Tracker was not stopped")));
}

// Records whether the worker runs when the exit event reaches it.
struct ExitProbe {
    // The tracker whose worker is checked. sawRunning gets one entry per notification, so a
    // one-element vector also shows the listener ran exactly once.
    const FaceTracker* tracker = nullptr;
    std::vector<bool> sawRunning;
    void onExit(ofEventArgs&) { sawRunning.push_back(tracker->isThreadRunning()); }
};

TEST(FaceTrackerLifeCycle, ExitEventStopsTheWorkerAfterTheApplication) {
    // The count is taken before the tracker registers, so the final check shows that the only
    // listeners left are the two probes.
    const std::size_t listenersBefore = ofEvents().exit.size();
    FaceTracker tracker;
    tracker.setup(DLIB_LANDMARK_MODEL);
    ExitProbe app{&tracker, {}};
    ExitProbe later{&tracker, {}};
    // Lower priorities are notified first: the application order runs before the tracker's 200,
    // and 300 runs after it.
    ofAddListener(ofEvents().exit, &app, &ExitProbe::onExit, OF_EVENT_ORDER_APP);
    ofAddListener(ofEvents().exit, &later, &ExitProbe::onExit, 300);

    ofEventArgs args;
    ofEvents().exit.notify(args);
    EXPECT_EQ(app.sawRunning, std::vector<bool>{true});     // the application's exit comes first
    EXPECT_EQ(later.sawRunning, std::vector<bool>{false});  // the tracker stopped its worker at 200
    EXPECT_EQ(ofEvents().exit.size(), listenersBefore + 2); // and removed its own listener

    // Each removal uses the same object, method and priority as its addition, so the shared exit
    // event keeps no listener to probes that go out of scope.
    ofRemoveListener(ofEvents().exit, &app, &ExitProbe::onExit, OF_EVENT_ORDER_APP);
    ofRemoveListener(ofEvents().exit, &later, &ExitProbe::onExit, 300);
}

// ---------------------------------------------------------------------------
// Labels over frames of real faces, with the threaded tracker

class FaceTrackerLabels : public testing::Test {
protected:
    // Each test starts with a running worker, and TearDown stops it, so no destructor warning
    // appears in the captured logs.
    void SetUp() override { tracker.setup(DLIB_LANDMARK_MODEL); }
    void TearDown() override { tracker.waitForThread(true, -1); }

    // Feeds the frame until the oldest face sits at `at`, and returns its label.
    int settleOldestAt(const cv::Mat& frame, cv::Point at) {
        // EXPECT, not ASSERT, because gtest's ASSERT cannot be used in a function returning a
        // value. After a failed wait, the current oldest label is still returned, and the caller's
        // check then fails too.
        EXPECT_GT(trackerFrames::feedUntilOldestNear(tracker, frame, at), 0) << "no face found near " << at;
        return tracker.getOldestLabel();
    }
    int settleNoFace(const cv::Mat& frame) {
        // Waits until an update leaves the tracker holding no face.
        int updates = trackerFrames::feedUntil(tracker, frame, [&] { return !tracker.getFound(); });
        EXPECT_GT(updates, 0) << "the face never went away";
        return updates;
    }

    FaceTracker tracker;
    cv::Mat background = trackerFrames::scene();
    cv::Mat faceA = trackerFrames::londonFace("001");
    cv::Mat faceB = trackerFrames::londonFace("002");
    // The faces are 240 wide, so left covers x 40 to 280 and right covers x 380 to 620. Both fit
    // in 640 without overlapping.
    const cv::Point left{40, 120};
    const cv::Point right{380, 120};
    // The zero rectangle that getBoundingBox gives, as these tests expect, for a label the tracker
    // does not hold.
    const ofRectangle none{0, 0, 0, 0};
};

TEST_F(FaceTrackerLabels, FirstUpdateComesBeforeAnyDetection) {
    // The worker has not yet answered, so the first update reports no face. The oldest label is
    // then INT_MAX, the value used when there is no face.
    EXPECT_FALSE(tracker.update(trackerFrames::compose(background, {{faceA, left}}), cv::Rect()));
    EXPECT_FALSE(tracker.getFound());
    EXPECT_EQ(tracker.getOldestLabel(), INT_MAX);
}

TEST_F(FaceTrackerLabels, FaceThatStaysKeepsLabelOne) {
    EXPECT_EQ(settleOldestAt(trackerFrames::compose(background, {{faceA, left}}), left), 1);
    // Moves from detection to detection keep the label, up to a jump of 120 pixels.
    for (cv::Point at : {cv::Point(60, 130), cv::Point(90, 140), cv::Point(110, 130), cv::Point(230, 130)}) {
        // The steps are 20, 30, 20 and finally 120 pixels (x 110 to 230), the largest jump that
        // still keeps label 1.
        EXPECT_EQ(settleOldestAt(trackerFrames::compose(background, {{faceA, at}}), at), 1);
        // Once settled, an update with the face returns true, and no second label has appeared.
        EXPECT_TRUE(tracker.update(trackerFrames::compose(background, {{faceA, at}}), cv::Rect()));
        EXPECT_EQ(tracker.getBoundingBox(2), none);
    }
}

TEST_F(FaceTrackerLabels, FaceThatJumpsFarGetsANewLabel) {
    EXPECT_EQ(settleOldestAt(trackerFrames::compose(background, {{faceA, left}}), left), 1);
    // About 230 pixels away: beyond the distance that keeps a label.
    const cv::Point jumped{270, 120};
    // From x 40 to 270 is 230 pixels, so the face gets label 2 and label 1 is dropped.
    EXPECT_EQ(settleOldestAt(trackerFrames::compose(background, {{faceA, jumped}}), jumped), 2);
    EXPECT_EQ(tracker.getBoundingBox(1), none);
}

TEST_F(FaceTrackerLabels, SecondFaceGetsLabelTwoAndTheFirstStaysOldest) {
    EXPECT_EQ(settleOldestAt(trackerFrames::compose(background, {{faceA, left}}), left), 1);

    cv::Mat both = trackerFrames::compose(background, {{faceA, left}, {faceB, right}});
    // The wait is on label 2's box because the oldest label stays 1 throughout.
    ASSERT_GT(trackerFrames::feedUntil(tracker, both,
                                       [&] {
                                           return trackerFrames::boxNear(tracker.getBoundingBox(2),
                                                                         trackerFrames::faceCentre(right));
                                       }),
              0);
    EXPECT_EQ(tracker.getOldestLabel(), 1);
    EXPECT_TRUE(trackerFrames::boxNear(tracker.getBoundingBox(1), trackerFrames::faceCentre(left)));

    // When the first face leaves, the second is the oldest.
    EXPECT_EQ(settleOldestAt(trackerFrames::compose(background, {{faceB, right}}), right), 2);
}

TEST_F(FaceTrackerLabels, FaceBackSoonNearbyKeepsItsLabelButBackFarAwayGetsANewOne) {
    cv::Mat atLeft = trackerFrames::compose(background, {{faceA, left}});
    EXPECT_EQ(settleOldestAt(atLeft, left), 1);

    // Gone for a detection or two: the tracker still holds the face.
    settleNoFace(background);
    // With no face found, the oldest label reads INT_MAX, yet label 1 comes back below.
    EXPECT_EQ(tracker.getOldestLabel(), INT_MAX);
    EXPECT_EQ(settleOldestAt(atLeft, left), 1);

    // Gone for a while, then back at the other side.
    settleNoFace(background);
    // A hundred empty updates, each followed by a pause for the worker, keep the face away long
    // enough for the tracker to drop it. Every update reports no face.
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(tracker.update(background, cv::Rect()));
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    // About 349 pixels from left (340 across, 80 down), beyond the distance that keeps a label.
    const cv::Point far{380, 200};
    EXPECT_EQ(settleOldestAt(trackerFrames::compose(background, {{faceA, far}}), far), 2);
}

TEST_F(FaceTrackerLabels, SearchRegionFindsTheFaceInsideIt) {
    cv::Mat frame = trackerFrames::compose(background, {{faceA, right}});
    // The region is the right half, x 320 to 640, which holds the face at x 380 to 620. The
    // default limit on updates applies.
    ASSERT_GT(trackerFrames::feedUntil(tracker, frame, [&] { return tracker.getFound(); }, cv::Rect(320, 0, 320, 480)),
              0);
    EXPECT_TRUE(trackerFrames::boxNear(tracker.getBoundingBox(tracker.getOldestLabel()),
                                       trackerFrames::faceCentre(right)));
}

// Gray and RGBA frames are tracked like RGB ones.
class FaceTrackerPixelFormats : public FaceTrackerLabels, public testing::WithParamInterface<int> {};

TEST_P(FaceTrackerPixelFormats, FindsTheFace) {
    cv::Mat frame;
    // The parameter is a cvtColor code, turning the RGB composition into a 1-channel or 4-channel
    // frame.
    cv::cvtColor(trackerFrames::compose(background, {{faceA, left}}), frame, GetParam());
    EXPECT_EQ(settleOldestAt(frame, left), 1);
    // The 68-point landmark scheme puts 6 points around each eye.
    EXPECT_EQ(tracker.getLeftEye(1).size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Formats, FaceTrackerPixelFormats, testing::Values(cv::COLOR_RGB2GRAY, cv::COLOR_RGB2RGBA),
                         [](const testing::TestParamInfo<int>& info) {
                             // Names the instances "gray" and "rgba" instead of their parameter
                             // index.
                             return std::string(info.param == cv::COLOR_RGB2GRAY ? "gray" : "rgba");
                         });

}  // namespace
