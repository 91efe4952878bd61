// The camera taken as lost: after more than a second without a new frame the
// watch says so once, and once again when frames come back; then the
// application on a recorded stream that ends with a decided viewer in view.

#include "appFixture.h"
#include "cameraWatch.h"
#include "ofApp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string lostLine = "camera lost: no new frame for more than 1 s";
const std::string backLine = "camera back: new frames arrive";

}  // namespace

// ---------------------------------------------------------------------------
// The watch, with a clock of its own

TEST(CameraWatch, LostAfterMoreThanOneSecondWithoutAFrameAndBackWithTheNext) {
    const struct {
        double now;
        bool newFrame;
        bool lost;
        std::string line;
    } turns[] = {
        {0.0, false, false, ""},                           // no frame yet: nothing to lose
        {50.0, false, false, ""},                          // a camera that never delivered is not lost
        {100.0, true, false, ""},
        {100.5, false, false, ""},
        {101.0, false, false, ""},                         // a second exactly: not yet
        {101.01, false, true, lostLine},
        {101.5, false, true, ""},                          // one line per loss
        {500.0, false, true, ""},
        {500.01, true, false, backLine},
        {500.02, true, false, ""},
        {501.0, false, false, ""},
        {501.02, true, false, ""},                         // a frame just in time
        {502.03, false, true, lostLine},                   // lost again: a line again
        {502.04, true, false, backLine},
    };
    cameraWatch watch;
    for (const auto& t : turns) {
        const cameraWatch::result r = watch.update(t.now, t.newFrame);
        EXPECT_EQ(r.lost, t.lost) << "at " << t.now;
        EXPECT_EQ(watch.isLost(), t.lost) << "at " << t.now;
        EXPECT_EQ(r.line, t.line) << "at " << t.now;
    }
}

TEST(CameraWatch, FramesUpToASecondApartNeverMakeItLost) {
    for (const double interval : {1.0 / 30, 0.2, 0.99}) {
        cameraWatch watch;
        for (int turn = 0; turn < 2000; ++turn) {
            const double now = 10 + turn * (1.0 / 120);    // a turn every 1/120 s
            const bool newFrame = turn % static_cast<int>(interval * 120) == 0;
            const cameraWatch::result r = watch.update(now, newFrame);
            ASSERT_FALSE(r.lost) << "a frame every " << interval << " s, turn " << turn;
            ASSERT_EQ(r.line, "");
        }
    }
}

// ---------------------------------------------------------------------------
// The application on a stream that ends with a face in view: the camera is
// taken as lost, and the turns go the way of frames without a face.

namespace {

class CameraLostRun : public apptest::StreamRunTest {
protected:
    void TearDown() override { ofTestUseRealTime(); }

    // Turns until `done` after a new frame, the program's clock moving on by a
    // thirtieth of a second per new frame, as a camera's would.
    int framesUntil(ofApp& app, const std::function<bool()>& done) {
        return apptest::runTurns(app, 6000, [&](bool newFrame) {
            if (!newFrame) return false;
            ofTestAdvanceTime(1.0 / 30);
            return done();
        });
    }

    // Turns every 1/30 s of the program's clock from `from` to `to`; the
    // lines printed, each with its time.
    static std::vector<std::pair<float, std::string>> run(ofApp& app, float from, float to) {
        std::vector<std::pair<float, std::string>> printed;
        for (float t = from; t < to; t += 1.0f / 30) {
            ofTestSetTime(t);
            apptest::CoutCapture capture;
            app.update();
            for (const std::string& line : apptest::splitLines(capture.text())) printed.emplace_back(t, line);
        }
        return printed;
    }
};

}  // namespace

// A viewer confirmed and the student decided; the stream's last frame still
// shows the face. A second later the camera counts as lost: the student is
// released, the viewer ends after "faceLostDuration", the live portrait eases
// back, the statistics are cleared once and the idle cycle comes back. When
// frames come again, the camera is back.
TEST_F(CameraLostRun, StreamEndingWithAFaceInViewReleasesTheViewer) {
    cv::Mat scene = apptest::uprightScene("tree-736885_640.jpg");
    apptest::pasteHead(scene, apptest::knownPerson, {110, 170});
    stream.addFrames(scene, 1);
    apptest::StreamFolder lastFrame;
    lastFrame.addFrames(scene, 1);
    stream.use(true);
    apptest::AppPtr app = start();
    app->setting<float>("exclusionDuration") = 0.0f;
    const recognitionStats& stats = app->pickedStudent().statistics();
    ofTestSetTime(100);
    ASSERT_GT(framesUntil(*app, [&] { return stats.isDecided(); }), 0);
    ASSERT_TRUE(app->setting<bool>("liveFaceFound").get()) << "confirmed before decided";

    // One frame more, and then nothing.
    lastFrame.use(false);
    apptest::restartStream();
    ASSERT_GT(framesUntil(*app, [&] { return app->faceTracker().getFound(); }), 0);
    const float frozen = ofGetElapsedTimef();
    {
        apptest::CoutCapture capture;
        auto lost = [&](bool) { return capture.text().find(lostLine) != std::string::npos; };
        ASSERT_GT(apptest::runTurns(*app, 6000, lost), 0);
        EXPECT_EQ(capture.text(), lostLine + "\n");
    }
    EXPECT_FALSE(stats.isDecided()) << "the student is released";
    EXPECT_TRUE(app->faceTracker().getFound()) << "the tracker still holds its last face";
    const ofRectangle followed = app->liveCrop();

    const auto printed = run(*app, frozen + 1.0f / 30, frozen + 10.3f);
    EXPECT_FALSE(app->setting<bool>("liveFaceFound").get()) << "the viewer ended";
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0].second, "resetFaces() ") << "the live portrait eased back and cleared the statistics once";
    EXPECT_NEAR(printed[0].first - frozen, 1.5, 0.1f) << "once the rounded lost time is above \"faceLostZoomWait\"";
    EXPECT_EQ(printed[1].second, "go to new student");
    EXPECT_NEAR(printed[1].first - frozen, 10, 0.1f) << "the viewer ended after 5 s, a new student 5 s later";
    EXPECT_NE(app->liveCrop(), followed) << "the live portrait eased back";

    stream.use(true);
    apptest::restartStream();
    apptest::CoutCapture capture;
    ASSERT_GT(framesUntil(*app, [] { return true; }), 0);
    EXPECT_EQ(capture.text(), backLine + "\n");
    app->exit();
}
