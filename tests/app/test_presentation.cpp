// Viewer presence and the presentation stages with a driven clock: the timers
// and their rounding, the viewer confirmed after half the found duration and
// ended after the lost duration, the stage table and its idle cycle, and the
// easing of zoom and translation; then the application's own turns on a
// camera, with the lines they print.

#include "appFixture.h"
#include "ofApp.h"
#include "presentation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

std::ostream& operator<<(std::ostream& out, const ofVec3f& v) {
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

namespace {

stageSettings defaults() {
    stageSettings s;
    s.defaultZoom_in = 2.43f;
    s.defaultZoom_mid = 0.8125f;
    s.defaultZoom_out = 0.2075f;
    s.zoomIn_oneStep = 0.01f;
    s.zoomMid_oneStep = 0.01f;
    s.zoomOut_oneStep = 0.01f;
    return s;
}

stageGeometry window1920() {
    stageGeometry g;
    g.portraitWidth = 650;
    g.portraitHeight = 841;
    g.windowWidth = 1920;
    g.windowHeight = 1080;
    g.numberOfImages = 43;
    return g;
}

float fixedRandom(float n) {
    return n * 0.5f;                                       // 21.5 of 43: student 21
}

}  // namespace

// ---------------------------------------------------------------------------
// Presence

TEST(ViewerPresence, ConfirmsAfterHalfTheFoundDurationAndEndsAfterTheLostDuration) {
    viewerPresence presence;
    presence.start(10, 5);
    bool present = false;
    // No face until 20 s, then a face every turn.
    for (float t = 10; t < 20; t += 0.1f) present = presence.update(t, false, present, 5, 5).viewerPresent;
    const viewerPresence::result early = presence.update(22.4f, true, present, 5, 5);
    EXPECT_FALSE(early.confirmed) << "2.4 s of a face confirms nothing";
    const viewerPresence::result confirmed = presence.update(22.51f, true, early.viewerPresent, 5, 5);
    EXPECT_TRUE(confirmed.confirmed);
    EXPECT_TRUE(confirmed.viewerPresent);
    // The face goes at 22.51 s; the viewer ends once 5 s have passed.
    const viewerPresence::result stays = presence.update(27.5f, false, true, 5, 5);
    EXPECT_FALSE(stays.ended);
    const viewerPresence::result ended = presence.update(27.61f, false, true, 5, 5);
    EXPECT_TRUE(ended.ended);
    EXPECT_FALSE(ended.viewerPresent);
}

TEST(ViewerPresence, OneTurnWithoutAFaceStartsTheFoundTimeAgain) {
    viewerPresence presence;
    presence.start(0, 5);
    presence.update(10, false, false, 5, 5);
    presence.update(11, true, false, 5, 5);
    presence.update(12, false, false, 5, 5);                // a single turn without the face
    EXPECT_FALSE(presence.update(14.4f, true, false, 5, 5).confirmed);
    EXPECT_TRUE(presence.update(14.6f, true, false, 5, 5).confirmed);
}

TEST(ViewerPresence, TimersAreRoundedToWholeSecondsForThePanel) {
    const struct {
        float lostFor;
        float shown;
    } cases[] = {{4.49f, 4}, {4.5f, 5}, {0.49f, 0}, {1.5f, 2}, {0, 0}};
    for (const auto& c : cases) {
        viewerPresence presence;
        presence.start(100, 0);
        EXPECT_EQ(presence.update(100 + c.lostFor, false, false, 5, 5).faceLostTimeDiff, c.shown) << c.lostFor;
    }
}

TEST(ViewerPresence, AViewerLoadedAsPresentEndsOnTheFirstTurn) {
    viewerPresence presence;
    presence.start(8, 5);                                  // the last face "seen" 5 s before start-up
    EXPECT_TRUE(presence.update(8.02f, false, true, 5, 5).ended);
}

// ---------------------------------------------------------------------------
// Stage machine

TEST(StageMachine, EachStageSetsItsTargetsAsTheTableSays) {
    const struct {
        int stage;
        std::string line;
        float zoomTo, zoomStep, duration;
        ofVec3f offset, centre;
        bool drawExtra;
        int goToID, next;
    } cases[] = {
        {stageZoomedIn, "go to all the way zoomed in; i.e. super big portrait of student", 2.43f, 0.01f, 10,
         {325, 520.5f, 0}, {0, 0, 0}, true, 7, stageMidZoom},
        {stageMidZoom, "", 0.8125f, 0.01f, 5, {325, 420.5f, 0}, {0, 0, 0}, true, 7, stageNewStudent},
        {stageNewStudent, "go to new student", 0.2075f, 0, 5, {325, 420.5f, 0}, {0, 0, 0}, true, 21, stageZoomedIn},
        {stageOverview, "go to overview; i.e see all portraits", 0.2075f, 0.01f, 4, {0, 0, 0}, {960, 540, 0}, false,
         0, stageRunning},
    };
    for (const auto& c : cases) {
        stageMachine machine;
        machine.start(0.2075f);                            // stage 3 keeps the start's zoom target and step
        machine.setNextStage(c.stage);                     // the first turn's time is up: the next stage runs
        const stageMachine::turn t = machine.run(100, c.stage, 7, defaults(), window1920(), fixedRandom);
        EXPECT_EQ(t.ranStage, c.stage);
        EXPECT_EQ(t.zoomStage, stageRunning) << c.stage;
        EXPECT_EQ(t.line, c.line) << c.stage;
        EXPECT_FLOAT_EQ(machine.getZoomTo(), c.zoomTo) << c.stage;
        EXPECT_FLOAT_EQ(machine.getZoomStep(), c.zoomStep) << c.stage;
        EXPECT_FLOAT_EQ(machine.getStageDuration(), c.duration) << c.stage;
        EXPECT_EQ(machine.getGridOffset(), c.offset) << c.stage;
        EXPECT_EQ(machine.getGridCenter(), c.centre) << c.stage;
        EXPECT_EQ(t.drawExtra, c.drawExtra) << c.stage;
        EXPECT_EQ(t.goToID, c.goToID) << c.stage;
        EXPECT_EQ(machine.getNextStage(), c.next) << c.stage;
    }
}

TEST(StageMachine, IdleCycleRunsTenFiveAndFiveSeconds) {
    stageMachine machine;
    machine.start(0.2075f);
    std::vector<std::pair<int, float>> ran;                // stage and time
    int zoomStage = stageRunning;
    int goToID = 0;
    for (int turn = 0; turn <= 60 * 45; ++turn) {          // 45 s at 60 turns a second
        const float now = 5 + turn / 60.0f;
        const stageMachine::turn t = machine.run(now, zoomStage, goToID, defaults(), window1920(), fixedRandom);
        zoomStage = t.zoomStage;
        goToID = t.goToID;
        if (t.ranStage) ran.emplace_back(t.ranStage, now);
    }
    ASSERT_GE(ran.size(), 6u);
    const int expected[] = {stageZoomedIn, stageMidZoom, stageNewStudent, stageZoomedIn, stageMidZoom, stageNewStudent};
    const float gaps[] = {10, 5, 5, 10, 5};
    EXPECT_FLOAT_EQ(ran[0].second, 5) << "the first turn runs stage 1";
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ran[i].first, expected[i]) << i;
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(ran[i + 1].second - ran[i].second, gaps[i], 0.02) << i;
}

TEST(StageMachine, RestsAfterTheOverviewAndAnOperatorStageWaitsForTheTimeToRunOut) {
    stageMachine machine;
    machine.start(0.2075f);
    machine.setNextStage(stageOverview);
    EXPECT_EQ(machine.run(1, stageOverview, 3, defaults(), window1920(), fixedRandom).ranStage, stageOverview);
    for (float t = 2; t < 60; t += 1) {
        const stageMachine::turn rest = machine.run(t, stageRunning, 0, defaults(), window1920(), fixedRandom);
        EXPECT_EQ(rest.ranStage, 0) << t;
        EXPECT_EQ(rest.zoomStage, stageRunning) << t;
    }
    // While stage 1 runs, the panel's 3 runs on the next turn; 0 and 5 do nothing.
    machine.setNextStage(stageZoomedIn);
    machine.run(100, stageZoomedIn, 0, defaults(), window1920(), fixedRandom);
    EXPECT_EQ(machine.run(101, stageNewStudent, 0, defaults(), window1920(), fixedRandom).ranStage, stageNewStudent);
    EXPECT_EQ(machine.run(102, 5, 0, defaults(), window1920(), fixedRandom).ranStage, 0);
}

TEST(StageMachine, EasesZoomAndTranslationAndJumpsAtTheOverviewZoom) {
    stageMachine machine;
    machine.start(0.2075f);
    machine.run(0, stageZoomedIn, 0, defaults(), window1920(), fixedRandom);
    const ofVec3f student0(650, 841, 0);
    machine.ease(student0, 0.2075f, 0.02f);
    EXPECT_FLOAT_EQ(machine.getZoomCurrent(), 0.0243f) << "1 % of the way from 0 to 2.43";
    // The target puts the point 100 units below the cell's middle at the centre.
    const ofVec3f target(-650 - 325, -841 - 520.5f, 0);
    EXPECT_NEAR(machine.getGridTranslation().x, target.x * 0.02f, 1e-3);
    EXPECT_NEAR(machine.getGridTranslation().y, target.y * 0.02f, 1e-3);

    stageMachine overview;
    overview.start(0.2075f);
    overview.run(0, stageOverview, 0, defaults(), window1920(), fixedRandom);
    for (int i = 0; i < 2000; ++i) overview.ease(student0, 0.2075f, 0.02f);
    // At rest the window-centre term is divided by the zoom, and the translation jumps.
    EXPECT_NEAR(overview.getZoomCurrent(), 0.2075f, 1e-5);
    const float z = overview.getZoomCurrent();
    EXPECT_NEAR(overview.getGridTranslation().x, -650 - 960 / z, 1e-2);
    EXPECT_NEAR(overview.getGridTranslation().y, -841 - 540 / z, 1e-2);
}

// ---------------------------------------------------------------------------
// The application's turns with a driven clock, on a camera that shows a face
// or an empty scene: presence and stages with the lines they print.

namespace {

class PresentationTimeline : public apptest::StreamRunTest {
protected:
    void SetUp() override {
        StreamRunTest::SetUp();
        cv::Mat scene = apptest::uprightScene("tree-736885_640.jpg");
        empty.addFrames(scene, 1);
        apptest::pasteHead(scene, apptest::knownPerson, {110, 170});
        stream.addFrames(scene, 1);
        empty.use(true);
        app = start();
        app->setting<float>("exclusionDuration") = 0.0f;
    }
    void TearDown() override { ofTestUseRealTime(); }

    // From now on the camera shows the face, or the empty scene; the clock
    // stands still until the tracker has seen the change, and nothing prints.
    void show(bool face) {
        (face ? stream : empty).use(true);
        apptest::restartStream();
        apptest::CoutCapture capture;
        const int turns = apptest::runTurns(
            *app, 4000, [&](bool newFrame) { return newFrame && app->faceTracker().getFound() == face; });
        ASSERT_GT(turns, 0) << (face ? "the face was not found" : "the face stayed");
        EXPECT_EQ(capture.text(), "");
    }

    // Turns every 1/30 s from `from` to `to`; the lines printed, each with its
    // time, but for the live portrait's reset of the statistics.
    std::vector<std::pair<float, std::string>> run(float from, float to) {
        std::vector<std::pair<float, std::string>> printed;
        for (float t = from; t < to; t += 1.0f / 30) {
            ofTestSetTime(t);
            apptest::CoutCapture capture;
            app->update();
            for (const std::string& line : apptest::splitLines(capture.text())) {
                if (line != "resetFaces() ") printed.emplace_back(t, line);
            }
        }
        return printed;
    }

    apptest::StreamFolder empty;
    apptest::AppPtr app;
};

}  // namespace

TEST_F(PresentationTimeline, ViewerConfirmedAfterTwoAndAHalfSecondsAndReleasedToTheIdleCycle) {
    const float t0 = ofGetElapsedTimef();
    const auto first = run(t0, t0 + 0.01f);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].second, "go to all the way zoomed in; i.e. super big portrait of student");

    // No face for a second, then a face: nothing at 2.4 s, the overview just after 2.5 s.
    EXPECT_TRUE(run(t0 + 1.0f / 30, t0 + 1).empty());
    show(true);
    const float face = ofGetElapsedTimef();
    const auto early = run(face + 1.0f / 30, face + 2.4f);
    EXPECT_TRUE(early.empty()) << early.front().second;
    const auto confirmed = run(face + 2.4f, face + 2.6f);
    ASSERT_EQ(confirmed.size(), 2u);
    EXPECT_EQ(confirmed[0].second, "zoomStage 4");
    EXPECT_EQ(confirmed[1].second, "go to overview; i.e see all portraits");
    EXPECT_TRUE(app->setting<bool>("liveFaceFound").get());
    EXPECT_EQ(app->setting<int>("goToID").get(), 0);

    // The face goes; 5 s later the viewer ends and stage 2 runs without a
    // line, and 5 s after that a new student is picked.
    show(false);
    const float gone = ofGetElapsedTimef() + 1.0f / 30;
    const auto afterwards = run(gone, gone + 10.3f);
    EXPECT_FALSE(app->setting<bool>("liveFaceFound").get());
    ASSERT_EQ(afterwards.size(), 1u);
    EXPECT_EQ(afterwards[0].second, "go to new student");
    EXPECT_NEAR(afterwards[0].first - gone, 10, 0.1f);
    EXPECT_EQ(app->setting<float>("faceLostTimeDiff").get(), 10) << "rounded";
}
