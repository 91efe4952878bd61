// Face tracking in the application: the eye movement and the static-face
// exclusion on a clock of the test's own, and whole runs on recorded streams of real photos — the face
// is found and followed under one label, and a face that stays still gets its
// eye points excluded and painted white into every later frame.

#include "appFixture.h"
#include "ofApp.h"
#include "stillEyes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using apptest::AppPtr;

namespace {

// ---------------------------------------------------------------------------
// The face and the exclusion alone, on a clock of the test's own

TEST(TrackedFace, EyeMovementIsTheLeftEyesDistanceFromThePreviousFace) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        ofVec2f previous, left;
        float movement;
    } cases[] = {
        {"from the origin before the first face", {0, 0}, {3, 4}, 5},
        {"still", {100, 200}, {100, 200}, 0},
        {"half a pixel down", {100, 200}, {100, 200.5f}, 0.5f},
        {"one pixel up", {100, 200}, {100, 199}, 1},
        {"back to the left", {130, 200}, {100, 200}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        trackedFace previous;
        previous.leftEye = c.previous;
        previous.rightEye = {7, 7};
        const trackedFace face = nextFace(previous, c.left, {160, 201}, {10, 20, 30, 40});
        EXPECT_FLOAT_EQ(face.eyeMovement, c.movement);
        EXPECT_EQ(face.leftEye, c.left);
        EXPECT_EQ(face.rightEye, ofVec2f(160, 201)) << "the right eye does not count";
        EXPECT_EQ(face.faceRect, ofRectangle(10, 20, 30, 40));
    }
    trackedFace lost;
    lost.leftEye = {nan, nan};
    EXPECT_TRUE(std::isnan(nextFace(lost, {1, 1}, {2, 2}, {}).eyeMovement)) << "from an eye that is not a number";
}

class Exclusion : public ::testing::Test {
protected:
    void SetUp() override {
        face.leftEye = ofVec2f(100, 200);
        face.rightEye = ofVec2f(160, 201);
    }

    // One new frame at the given time with the given eye movement.
    void frameAt(double seconds, float movement) {
        face.eyeMovement = movement;
        exclusion.newFrame(static_cast<float>(seconds), face, duration);
    }

    stillEyeExclusion exclusion;
    trackedFace face;
    float duration = 20.0f;
};

TEST_F(Exclusion, StillEyesJoinOnTheFramesOfTheTenthOfASecondAfterTheDuration) {
    frameAt(1000, 5);                                      // the eye moved: still from here
    EXPECT_FLOAT_EQ(exclusion.stillSince(), 1000);
    std::vector<int> appendedAt;
    for (int k = 0; k < 40; ++k) {
        const std::size_t before = exclusion.points().size();
        frameAt(1000 + 19.99 + 0.02 * k, 0.5f);            // 19.99, 20.01, ... 20.77 s still
        if (exclusion.points().size() != before) {
            EXPECT_EQ(exclusion.points().size(), before + 2);
            appendedAt.push_back(k);
        }
    }
    EXPECT_EQ(appendedAt, (std::vector<int>{1, 2, 3, 4, 5})) << "20.01 to 20.09 s";
    ASSERT_EQ(exclusion.points().size(), 10u);
    EXPECT_EQ(exclusion.points()[0], ofVec2f(100, 200)) << "left eye first";
    EXPECT_EQ(exclusion.points()[1], ofVec2f(160, 201));
    EXPECT_FLOAT_EQ(exclusion.stillSince(), 1000) << "the still time is not restarted";

    frameAt(1500, 0.9f);
    EXPECT_EQ(exclusion.points().size(), 10u) << "never again while the eye stays still";
}

TEST_F(Exclusion, MovementOfOnePixelOrNotANumberRestartsTheStillTime) {
    const float restarts[] = {1.0f, 3.0f, std::numeric_limits<float>::quiet_NaN()};
    for (float movement : restarts) {
        SCOPED_TRACE(movement);
        exclusion = stillEyeExclusion();
        frameAt(2000, 0.f);
        frameAt(2010, movement);
        EXPECT_FLOAT_EQ(exclusion.stillSince(), 2010);
        frameAt(2029.95, 0.f);
        EXPECT_TRUE(exclusion.points().empty()) << "19.95 s after the restart";
        frameAt(2030.05, 0.f);
        EXPECT_EQ(exclusion.points().size(), 2u);
    }
}

TEST_F(Exclusion, DurationOfZeroOrLessDoesNothing) {
    for (float d : {0.0f, -1.0f}) {
        duration = d;
        for (double t : {0.0, 0.05, 10.0, 100.0}) {
            frameAt(t, 0.f);
            frameAt(t + 0.01, 8.f);
        }
        EXPECT_TRUE(exclusion.points().empty());
        EXPECT_FLOAT_EQ(exclusion.stillSince(), 0) << "not even the still time changes";
    }
}

TEST_F(Exclusion, BeforeTheFirstFaceTheOriginIsExcludedTwicePerFrame) {
    stillEyeExclusion fresh;                               // still since zero
    const trackedFace none;                                // eyes and movement all zero
    for (double t : {19.9, 20.0}) fresh.newFrame(static_cast<float>(t), none, 20);
    EXPECT_TRUE(fresh.points().empty());
    for (double t : {20.02, 20.06}) fresh.newFrame(static_cast<float>(t), none, 20);
    EXPECT_EQ(fresh.points(), std::vector<ofVec2f>(4, ofVec2f(0, 0)));
    fresh.newFrame(20.2f, none, 20);
    EXPECT_EQ(fresh.points().size(), 4u);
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
    app->setting<float>("exclusionDuration") = 0.0f;       // no dots over the markers

    std::vector<Sample> samples;
    int framesOfLastStage = 0;
    const int turns = apptest::runTurns(*app, 4000, [&](bool newFrame) {
        if (!newFrame) return false;
        const unsigned char marker = markerOf(app->cameraImage());
        int stage = 0;
        while (stage < 4 && stages[stage].marker != marker) ++stage;
        const bool found = app->faceTracker().getFound();
        samples.push_back({stage, found, found ? app->faceTracker().getOldestLabel() : 0, app->lastFace().faceRect,
                           app->lastFace().leftEye, app->lastFace().rightEye});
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
    app->setting<float>("exclusionDuration") = 0.5f;

    // A driven clock that moves on by a thirtieth of a second per new frame,
    // so that the still time counts frames, whatever the machine's speed.
    ofTestSetTime(100);
    int stillFrames = 0;
    ofImage before;
    const int turns = apptest::runTurns(*app, 4000, [&](bool newFrame) {
        if (!newFrame) return false;
        ofTestAdvanceTime(1.0 / 30);
        if (app->faceTracker().getFound()) stillFrames += app->lastFace().eyeMovement < 1 ? 1 : -stillFrames;
        if (app->eyeExclusion().points().empty()) return false;
        before = app->cameraImage();
        return true;
    });
    ASSERT_GT(turns, 0) << "no points excluded";
    EXPECT_GE(stillFrames, 15) << "the eyes were still for more than half a second of frames";
    ASSERT_EQ(app->eyeExclusion().points().size(), 2u);
    EXPECT_EQ(app->eyeExclusion().points()[0], app->lastFace().leftEye);
    EXPECT_EQ(app->eyeExclusion().points()[1], app->lastFace().rightEye);
    const std::vector<ofVec2f> points = app->eyeExclusion().points();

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
            EXPECT_EQ(pixel(app->cameraImage(), x, y), white) << "frame " << newFrames;
            EXPECT_EQ(pixel(app->cameraImage(), x + 2, y), white);
            EXPECT_EQ(pixel(app->cameraImage(), x, y - 2), white);
        }
        return ++newFrames >= 10;
    });
    EXPECT_EQ(newFrames, 10);
    app->exit();
}

}  // namespace
