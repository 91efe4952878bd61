// Face tracking in the application: the static-face exclusion step on a
// driven clock, and whole runs on recorded streams of real photos — the face
// is found and followed under one label, and a face that stays still gets its
// eye points excluded and painted white into every later frame.

#include "appFixture.h"
#include "ofApp.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using apptest::AppPtr;

namespace {

// ---------------------------------------------------------------------------
// The exclusion step alone, on an application that was never set up.

class Exclusion : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::ensureWindow();
        app->exclusionDuration = 20.0f;
        app->leftEye = ofVec2f(100, 200);
        app->rightEye = ofVec2f(160, 201);
    }
    void TearDown() override { ofTestUseRealTime(); }

    // One new frame at the given time with the given eye movement.
    void frameAt(double seconds, float movement) {
        ofTestSetTime(seconds);
        app->eyeMovement = movement;
        app->excludeStillEyes();
    }

    AppPtr app = apptest::newApp();
};

TEST_F(Exclusion, StillEyesJoinOnTheFramesOfTheTenthOfASecondAfterTheDuration) {
    frameAt(1000, 5);                                      // the eye moved: still from here
    EXPECT_FLOAT_EQ(app->eyeStillSince, 1000);
    std::vector<int> appendedAt;
    for (int k = 0; k < 40; ++k) {
        const std::size_t before = app->excludedEyePoints.size();
        frameAt(1000 + 19.99 + 0.02 * k, 0.5f);            // 19.99, 20.01, ... 20.77 s still
        if (app->excludedEyePoints.size() != before) {
            EXPECT_EQ(app->excludedEyePoints.size(), before + 2);
            appendedAt.push_back(k);
        }
    }
    EXPECT_EQ(appendedAt, (std::vector<int>{1, 2, 3, 4, 5})) << "20.01 to 20.09 s";
    ASSERT_EQ(app->excludedEyePoints.size(), 10u);
    EXPECT_EQ(app->excludedEyePoints[0], ofVec2f(100, 200)) << "left eye first";
    EXPECT_EQ(app->excludedEyePoints[1], ofVec2f(160, 201));
    EXPECT_FLOAT_EQ(app->eyeStillSince, 1000) << "the still time is not restarted";

    frameAt(1500, 0.9f);
    EXPECT_EQ(app->excludedEyePoints.size(), 10u) << "never again while the eye stays still";
}

TEST_F(Exclusion, MovementOfOnePixelOrNotANumberRestartsTheStillTime) {
    const float restarts[] = {1.0f, 3.0f, std::numeric_limits<float>::quiet_NaN()};
    for (float movement : restarts) {
        SCOPED_TRACE(movement);
        frameAt(2000, 0.f);
        frameAt(2010, movement);
        EXPECT_FLOAT_EQ(app->eyeStillSince, 2010);
        frameAt(2029.95, 0.f);
        EXPECT_TRUE(app->excludedEyePoints.empty()) << "19.95 s after the restart";
        frameAt(2030.05, 0.f);
        EXPECT_EQ(app->excludedEyePoints.size(), 2u);
        app->excludedEyePoints.clear();
    }
}

TEST_F(Exclusion, DurationOfZeroOrLessDoesNothing) {
    for (float duration : {0.0f, -1.0f}) {
        app->exclusionDuration = duration;
        app->eyeStillSince = 7;
        for (double t : {0.0, 0.05, 10.0, 100.0}) {
            frameAt(t, 0.f);
            frameAt(t + 0.01, 8.f);
        }
        EXPECT_TRUE(app->excludedEyePoints.empty());
        EXPECT_FLOAT_EQ(app->eyeStillSince, 7) << "not even the still time changes";
    }
}

TEST_F(Exclusion, BeforeTheFirstFaceTheOriginIsExcludedTwicePerFrame) {
    AppPtr fresh = apptest::newApp();                      // eyes, movement and still time all zero
    fresh->exclusionDuration = 20.0f;
    for (double t : {19.9, 20.0}) {
        ofTestSetTime(t);
        fresh->excludeStillEyes();
    }
    EXPECT_TRUE(fresh->excludedEyePoints.empty());
    for (double t : {20.02, 20.06}) {
        ofTestSetTime(t);
        fresh->excludeStillEyes();
    }
    EXPECT_EQ(fresh->excludedEyePoints, std::vector<ofVec2f>(4, ofVec2f(0, 0)));
    ofTestSetTime(20.2);
    fresh->excludeStillEyes();
    EXPECT_EQ(fresh->excludedEyePoints.size(), 4u);
}

// ---------------------------------------------------------------------------
// Whole runs on a recorded stream

// One face's position in the upright frame, and the grey level of the marker
// block in the frame's top-left corner that tells the test which it is.
struct Stage {
    cv::Point at;
    unsigned char marker;
};

class TrackingRun : public apptest::StreamRunTest {
protected:
    void TearDown() override { ofTestUseRealTime(); }
};

unsigned char markerOf(const ofImage& image) {
    return image.getPixels().getData()[(4 * static_cast<std::size_t>(image.getWidth()) + 4) * 3];
}

ofVec2f centre(const ofRectangle& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

struct Sample {
    int stage;
    bool found;
    int label;
    ofRectangle faceRect;
    ofVec2f leftEye, rightEye;
};

TEST_F(TrackingRun, FaceIsFoundAndFollowedUnderOneLabel) {
    const std::vector<Stage> stages = {{{100, 150}, 0}, {{130, 170}, 85}, {{160, 190}, 170}, {{190, 215}, 255}};
    for (const Stage& s : stages) {
        cv::Mat scene = apptest::uprightScene();
        apptest::pasteHead(scene, apptest::knownPerson, s.at);
        scene(cv::Rect(0, 0, 24, 24)).setTo(cv::Scalar::all(s.marker));
        stream.addFrames(scene, 36);
    }
    stream.use(false);
    AppPtr app = start();
    app->exclusionDuration = 0.0f;                         // no dots over the markers

    std::vector<Sample> samples;
    int framesOfLastStage = 0;
    const int turns = apptest::runTurns(*app, 4000, [&](bool newFrame) {
        if (!newFrame) return false;
        const unsigned char marker = markerOf(app->camImage);
        int stage = 0;
        while (stage < 4 && stages[stage].marker != marker) ++stage;
        const bool found = app->tracker.getFound();
        samples.push_back({stage, found, found ? app->tracker.getOldestLabel() : 0, app->faceRect, app->leftEye,
                           app->rightEye});
        framesOfLastStage += stage == 3 ? 1 : 0;
        return framesOfLastStage >= 18;
    });
    ASSERT_GT(turns, 0) << samples.size() << " new frames seen";
    app->exit();

    // Where the face and eyes settle in each stage: the mean of the stage's
    // second half, when the detection has caught up with the jump.
    std::vector<ofVec2f> faceAt(4), eyeAt(4);
    for (int stage = 0; stage < 4; ++stage) {
        std::vector<const Sample*> inStage;
        for (const Sample& s : samples) {
            if (s.stage == stage) inStage.push_back(&s);
        }
        ASSERT_GE(inStage.size(), 12u) << "stage " << stage;
        int found = 0;
        for (std::size_t i = inStage.size() / 2; i < inStage.size(); ++i) {
            const Sample& s = *inStage[i];
            EXPECT_TRUE(s.found) << "stage " << stage << ", frame " << i;
            if (!s.found) continue;
            ++found;
            faceAt[stage] = faceAt[stage] + centre(s.faceRect);
            eyeAt[stage] = eyeAt[stage] + s.leftEye;
            EXPECT_TRUE(s.faceRect.inside(s.leftEye) && s.faceRect.inside(s.rightEye)) << "eyes inside the box";
            EXPECT_GT(s.faceRect.width, 80);
            EXPECT_LT(s.faceRect.width, 200);
        }
        ASSERT_GT(found, 0);
        faceAt[stage] = faceAt[stage] * (1.0f / found);
        eyeAt[stage] = eyeAt[stage] * (1.0f / found);
    }
    // The face sits in the middle of the pasted head; each later stage moved
    // the head, and the box and the eyes moved with it. The detector's box
    // moves in steps of its cell size, the landmarks follow closely.
    EXPECT_NEAR(faceAt[0].x, stages[0].at.x + 120, 20);
    EXPECT_NEAR(faceAt[0].y, stages[0].at.y + 140, 30);
    for (int stage = 1; stage < 4; ++stage) {
        SCOPED_TRACE(stage);
        const ofVec2f moved(stages[stage].at.x - stages[0].at.x, stages[stage].at.y - stages[0].at.y);
        EXPECT_NEAR(faceAt[stage].x - faceAt[0].x, moved.x, 12);
        EXPECT_NEAR(faceAt[stage].y - faceAt[0].y, moved.y, 12);
        EXPECT_NEAR(eyeAt[stage].x - eyeAt[0].x, moved.x, 3);
        EXPECT_NEAR(eyeAt[stage].y - eyeAt[0].y, moved.y, 3);
    }
    int firstFound = -1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].found) {
            if (firstFound < 0) firstFound = static_cast<int>(i);
            EXPECT_EQ(samples[i].label, 1) << "frame " << i << ": the first face keeps its label";
        }
    }
    ASSERT_GE(firstFound, 0);
    EXPECT_EQ(samples[firstFound].stage, 0) << "found while the head is at its first place";
}

TEST_F(TrackingRun, StillFaceGetsItsEyePointsExcludedAndPaintedWhite) {
    cv::Mat scene = apptest::uprightScene("mountains-615428_640.jpg");
    apptest::pasteHead(scene, apptest::otherPerson, {120, 160});
    stream.addFrames(scene, 1);
    stream.use(true);                                      // the same frame, again and again
    AppPtr app = start();
    app->exclusionDuration = 0.5f;

    // A driven clock that moves on by a thirtieth of a second per new frame,
    // so that the still time counts frames, whatever the machine's speed.
    ofTestSetTime(100);
    int stillFrames = 0;
    ofImage before;
    const int turns = apptest::runTurns(*app, 4000, [&](bool newFrame) {
        if (!newFrame) return false;
        ofTestAdvanceTime(1.0 / 30);
        if (app->tracker.getFound()) stillFrames += app->eyeMovement < 1 ? 1 : -stillFrames;
        if (app->excludedEyePoints.empty()) return false;
        before = app->camImage;
        return true;
    });
    ASSERT_GT(turns, 0) << "no points excluded";
    EXPECT_GE(stillFrames, 15) << "the eyes were still for more than half a second of frames";
    ASSERT_EQ(app->excludedEyePoints.size(), 2u);
    EXPECT_EQ(app->excludedEyePoints[0], app->leftEye);
    EXPECT_EQ(app->excludedEyePoints[1], app->rightEye);
    const std::vector<ofVec2f> points = app->excludedEyePoints;

    auto pixel = [](const ofImage& image, int x, int y) {
        const unsigned char* p =
            image.getPixels().getData() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.getWidth()) + x) * 3;
        return cv::Vec3b(p[0], p[1], p[2]);
    };
    const cv::Vec3b white(255, 255, 255);
    for (const ofVec2f& p : points) {
        EXPECT_NE(pixel(before, static_cast<int>(p.x), static_cast<int>(p.y)), white) << "an eye, not yet masked";
    }
    int newFrames = 0;
    apptest::runTurns(*app, 4000, [&](bool newFrame) {
        if (!newFrame) return false;
        ofTestAdvanceTime(1.0 / 30);
        for (const ofVec2f& p : points) {
            const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
            EXPECT_EQ(pixel(app->camImage, x, y), white) << "frame " << newFrames;
            EXPECT_EQ(pixel(app->camImage, x + 2, y), white);
            EXPECT_EQ(pixel(app->camImage, x, y - 2), white);
        }
        return ++newFrames >= 10;
    });
    EXPECT_EQ(newFrames, 10);
    app->exit();
}

}  // namespace
