// Face recognition in the application: the vote on each prediction, and runs
// on a recorded stream of a training person of the test
// data folder's tiny model, whose student collects the hits and is decided
// after more than 100 of them, after which recognition pauses.

#include "appFixture.h"
#include "ofApp.h"
#include "studentVote.h"

#include <gtest/gtest.h>

#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

using apptest::AppPtr;

namespace {

// ---------------------------------------------------------------------------
// The vote, the application's side of a recognition turn: the current
// student, the reset line and flag, the decided path. The counting itself is
// the statistics' (test_recognition_stats.cpp).

class RecognitionTurn : public ::testing::Test {
protected:
    // resetFaces raises facesReset, so each test starts with the flag up and can see a turn clear
    // it.
    void SetUp() override {
        std::ostringstream ignored;
        vote.setup(persons, ignored);
        vote.resetFaces(ignored);
    }
    void predict(int label, double distance, int times = 1) {
        for (int i = 0; i < times; ++i) vote.recordPrediction({label, distance, persons});
    }

    // With 100 persons, labels 0..99 fold onto the students modulo 43, so labels 7, 50 and 93 all
    // belong to student 7.
    static constexpr int persons = 100;
    studentVote vote;
};

TEST_F(RecognitionTurn, TenthPredictionOfALabelMakesItsStudentCurrent) {
    // Nine predictions report nothing, so the current student keeps its initial 0.
    predict(50, 100, 9);
    EXPECT_EQ(vote.getCurrentStudent(), 0);
    EXPECT_FALSE(vote.getFacesReset());
    // On the tenth prediction the sum is 900 + 400 = 1300 over 10, giving 130, and label 50 maps
    // to student 7.
    predict(50, 400);
    EXPECT_EQ(vote.getCurrentStudent(), 7);
    EXPECT_FLOAT_EQ(vote.getCurrentStudentConfidence(), 130) << "the student's mean at that turn";
    // A count of 19 is no multiple of 10, so the stored 130 stays although the label's mean is now
    // 10300 / 19, about 542.
    predict(50, 1000, 9);
    EXPECT_FLOAT_EQ(vote.getCurrentStudentConfidence(), 130) << "kept between tenth predictions";
}

TEST_F(RecognitionTurn, CurrentStudentIsKeptInsideTheStudents) {
    const struct {
        int current, expected;
    } cases[] = {{50, 42}, {-3, 0}, {17, 17}, {42, 42}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(studentVote::insideStudents(c.current), c.expected) << c.current;
    predict(17, 10, 10);
    std::ostringstream ignored;
    vote.resetFaces(ignored);
    // After the reset the label arrays are empty, so fold gives zero hits and no student is
    // reported; 17 stays from the earlier tenth prediction.
    predict(recognitionStats::maxLabels, 10);              // not counted: the rest of the turn still runs
    EXPECT_EQ(vote.getCurrentStudent(), 17);
    EXPECT_FALSE(vote.getFacesReset());
}

TEST_F(RecognitionTurn, DecidedPathChangesNoStatistic) {
    // Student 8's hits reach 101 on the last of these turns, passing the limit of 100.
    predict(8, 250, 101);
    ASSERT_TRUE(vote.statistics().isDecided());
    // The decision stays with student 8, the lowest index above the limit, while the current
    // student moves.
    predict(30, 100, 10);                                  // label 30 made current again
    ASSERT_EQ(vote.getCurrentStudent(), 30);
    std::ostringstream ignored;
    // resetLabels leaves the student arrays, so hits(8) and confidence(8) still hold their
    // pre-reset figures.
    vote.resetFaces(ignored);
    const int hits = vote.statistics().hits(8);
    // useDecidedStudent reads the decision and its confidence without folding, so the hits cannot
    // change.
    vote.useDecidedStudent();
    EXPECT_EQ(vote.getCurrentStudent(), 8);
    EXPECT_FLOAT_EQ(vote.getCurrentStudentConfidence(), 250);
    EXPECT_FALSE(vote.getFacesReset());
    EXPECT_EQ(vote.statistics().hits(8), hits);
    vote.releaseStudent();
    EXPECT_FALSE(vote.statistics().isDecided());
}

TEST_F(RecognitionTurn, FaceTooSmallToCutOutCountsNothingButEndsTheReset) {
    predict(12, 300, 10);
    EXPECT_FALSE(vote.getFacesReset());
    std::ostringstream ignored;
    vote.resetFaces(ignored);
    // skipFace runs no fold, so the student figures from before the reset survive.
    vote.skipFace();
    EXPECT_FALSE(vote.getFacesReset());
    EXPECT_EQ(vote.statistics().hits(12), 10);
    EXPECT_EQ(vote.getCurrentStudent(), 12);
}

TEST_F(RecognitionTurn, ResetPrintsItsLineAndKeepsWhatTheScreenShows) {
    predict(12, 300, 10);
    const float current = vote.getCurrentStudentConfidence();
    std::ostringstream out;
    vote.resetFaces(out);
    EXPECT_EQ(out.str(), "resetFaces() \n");
    EXPECT_TRUE(vote.getFacesReset());
    // The label count is cleared, while hits(12) waits for the next fold.
    EXPECT_EQ(vote.statistics().predictionCounts()[12], 0);
    EXPECT_EQ(vote.statistics().hits(12), 10) << "the overview keeps its counts until the next turn";
    EXPECT_EQ(vote.getCurrentStudent(), 12);
    EXPECT_EQ(vote.getCurrentStudentConfidence(), current);
}

// ---------------------------------------------------------------------------
// Runs on a recorded stream

class RecognitionRun : public apptest::StreamRunTest {
protected:
    void TearDown() override { ofTestUseRealTime(); }

    // A copy of all 43 students' hits, compared whole to catch any change.
    static std::vector<int> studentHits(const ofApp& app) {
        std::vector<int> hits;
        const recognitionStats& stats = app.pickedStudent().statistics();
        for (int s = 0; s < recognitionStats::studentCount; ++s) hits.push_back(stats.hits(s));
        return hits;
    }
    int totalPredictions(const ofApp& app) const {
        const int* counts = app.pickedStudent().statistics().predictionCounts();
        // The sum of every label's count, that is, the predictions counted since the last reset.
        return std::accumulate(counts, counts + recognitionStats::maxLabels, 0);
    }
};

TEST_F(RecognitionRun, KnownPersonIsDecidedAfterMoreThanOneHundredHits) {
    cv::Mat scene = apptest::uprightScene("tree-736885_640.jpg");
    apptest::pasteHead(scene, apptest::knownPerson, {110, 170});
    stream.addFrames(scene, 1);
    stream.use(true);
    AppPtr app = start();
    app->setting<float>("exclusionDuration") = 0.0f;
    const studentVote& vote = app->pickedStudent();
    const recognitionStats& stats = vote.statistics();
    // A model of 3 persons: 3 / 43 truncates to 0, and the table has 3 entries.
    EXPECT_NE(output.find("\nt_cut 0\nlookUpTable.size 3\n"), std::string::npos) << output;

    int faceFrames = 0;
    const int turns = apptest::runTurns(*app, 6000, [&](bool newFrame) {
        // Only turns with a new frame and a found face count, and each such frame must add exactly
        // one prediction.
        if (!newFrame || !app->faceTracker().getFound()) return false;
        ++faceFrames;
        EXPECT_EQ(app->faceCrop().getWidth(), 150);
        EXPECT_EQ(app->faceCrop().getHeight(), 150);
        EXPECT_EQ(totalPredictions(*app), faceFrames) << "one prediction per frame with a face";
        // The run stops on the turn the known student's hits first exceed 100, which is why the
        // count below is exactly 101.
        return stats.isDecided();
    });
    ASSERT_GT(turns, 0) << faceFrames << " frames with a face, hits of the known student "
                        << stats.hits(apptest::knownStudent);
    EXPECT_EQ(stats.decidedStudent(), apptest::knownStudent);
    EXPECT_EQ(stats.hits(apptest::knownStudent), 101);
    EXPECT_EQ(vote.getCurrentStudent(), apptest::knownStudent) << "made current by its tenth predictions";
    EXPECT_GE(stats.predictionCounts()[1], 95) << "the known person's crops all carry label 1";
    EXPECT_FALSE(vote.getFacesReset());

    // Decided: further frames with the face leave the statistics alone.
    const int total = totalPredictions(*app);
    const std::vector<int> hits = studentHits(*app);
    int decidedFrames = 0;
    // Another 15 face frames, during which the application neither predicts nor folds.
    apptest::runTurns(*app, 4000, [&](bool newFrame) {
        if (!newFrame || !app->faceTracker().getFound()) return false;
        EXPECT_TRUE(stats.isDecided());
        EXPECT_EQ(vote.getCurrentStudent(), apptest::knownStudent);
        return ++decidedFrames >= 15;
    });
    EXPECT_EQ(decidedFrames, 15);
    EXPECT_EQ(totalPredictions(*app), total) << "the recognizer is not asked while decided";
    EXPECT_EQ(studentHits(*app), hits);
    app->exit();
}

// The known person until decided, then a frame without a face, then the face
// again. The clock stands still, so the face is never gone long enough for the
// live portrait to clear the statistics.
TEST_F(RecognitionRun, FrameWithoutAFaceReleasesTheDecisionAndTheNextFaceDecidesAgain) {
    // The same scene without and with the pasted head, so only the face differs between the two
    // streams.
    const cv::Mat empty = apptest::uprightScene("tree-736885_640.jpg");
    cv::Mat face = empty.clone();
    apptest::pasteHead(face, apptest::knownPerson, {110, 170});
    stream.addFrames(face, 1);
    apptest::StreamFolder emptyStream;
    emptyStream.addFrames(empty, 1);
    stream.use(true);
    AppPtr app = start();
    app->setting<float>("exclusionDuration") = 0.0f;
    ofTestSetTime(100);
    const recognitionStats& stats = app->pickedStudent().statistics();
    // The run stops only on a new frame, after the turn that decided.
    ASSERT_GT(apptest::runTurns(*app, 6000, [&](bool newFrame) { return newFrame && stats.isDecided(); }), 0);
    EXPECT_EQ(stats.decidedStudent(), apptest::knownStudent);
    const int hits = stats.hits(apptest::knownStudent);
    const int total = totalPredictions(*app);

    auto untilFace = [&](bool wanted) {
        return apptest::runTurns(*app, 4000,
                                 [&](bool newFrame) { return newFrame && app->faceTracker().getFound() == wanted; });
    };
    emptyStream.use(true);
    apptest::restartStream();
    // The run goes on until a new frame in which the tracker finds no face.
    ASSERT_GT(untilFace(false), 0);
    EXPECT_FALSE(stats.isDecided()) << "a frame without a face releases the student";
    // Release clears only the decided flag, so the student's hits are kept.
    EXPECT_EQ(stats.hits(apptest::knownStudent), hits) << "the counts stay";

    stream.use(true);
    apptest::restartStream();
    ASSERT_GT(untilFace(true), 0);
    // The face's single recognition turn adds one hit to the kept total above 100, so decide picks
    // the student again at once.
    EXPECT_TRUE(stats.isDecided()) << "decided again at once on the kept counts";
    EXPECT_EQ(stats.decidedStudent(), apptest::knownStudent);
    // One prediction and one hit more than before the empty frame.
    EXPECT_EQ(totalPredictions(*app), total + 1) << "after one recognition turn";
    EXPECT_EQ(stats.hits(apptest::knownStudent), hits + 1);
    app->exit();
}

}  // namespace
