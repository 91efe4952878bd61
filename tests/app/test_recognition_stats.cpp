// The recognition statistics and the student decision, driven by scripted
// predictions without a camera or a recognizer: per-label counts and distance
// sums, the fold onto the 43 students, the current student, the decision, its
// release, the reset, and the label-to-student table.

#include "appFixture.h"
#include "ofApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <sstream>
#include <vector>

namespace {

const int persons = 100;                                   // labels 0..99 have table entries

class RecognitionStats : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::ensureWindow();
        std::ostringstream ignored;
        app->lookUpTable = ofApp::buildLookUpTable(persons, ignored);
        apptest::CoutCapture quiet;
        app->resetFaces();
    }

    // `times` predictions of one label, each at the given distance.
    void predict(int label, double distance, int times = 1) {
        for (int i = 0; i < times; ++i) app->recordPrediction(label, distance, persons);
    }

    int totalPredictions() const {
        return std::accumulate(std::begin(app->predictionCount), std::end(app->predictionCount), 0);
    }

    std::vector<int> gridHits() const {
        return {std::begin(app->grid.studentHitsDisplay), std::end(app->grid.studentHitsDisplay)};
    }
    std::vector<int> hits() const { return {std::begin(app->studentHits), std::end(app->studentHits)}; }

    apptest::AppPtr app = apptest::newApp();
};

}  // namespace

// ---------------------------------------------------------------------------
// The table

TEST(LookUpTable, FoldsLabelsModulo43AndReportsItsSize) {
    const struct {
        int persons;
        const char* output;
    } cases[] = {
        {100, "t_cut 2\nlookUpTable.size 100\n"},
        {44, "t_cut 1\nlookUpTable.size 44\n"},
        {3, "t_cut 0\nlookUpTable.size 3\n"},
        {0, "t_cut 0\nlookUpTable.size 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.persons);
        std::ostringstream out;
        const std::vector<int> table = ofApp::buildLookUpTable(c.persons, out);
        EXPECT_EQ(out.str(), c.output);
        ASSERT_EQ(static_cast<int>(table.size()), c.persons);
        for (int i = 0; i < c.persons; ++i) EXPECT_EQ(table[i], i % 43) << i;
    }
    std::ostringstream out;
    const std::vector<int> table = ofApp::buildLookUpTable(100, out);
    EXPECT_EQ(table[43], 0);
    EXPECT_EQ(table[99], 13);
}

// ---------------------------------------------------------------------------
// Counting and folding

TEST_F(RecognitionStats, LabelsOfOneStudentAddHitsAndAverageTheirMeans) {
    predict(5, 900);
    predict(5, 1000);
    predict(5, 1100);
    predict(48, 1200);
    EXPECT_EQ(app->predictionCount[5], 3);
    EXPECT_FLOAT_EQ(app->confidenceSum[5], 3000);
    EXPECT_EQ(app->confidenceCount[5], 3);
    EXPECT_EQ(app->studentHits[5], 4);
    EXPECT_FLOAT_EQ(app->studentConfidence[5], 1100) << "(1000 + 1200) / 2";
    EXPECT_EQ(app->studentConfidenceCount[5], 2);
    EXPECT_EQ(gridHits(), hits()) << "the grid gets the hit counts on every recognition turn";
    EXPECT_FALSE(app->facesReset);
}

TEST_F(RecognitionStats, TenthPredictionOfALabelMakesItsStudentCurrent) {
    predict(50, 100, 9);
    EXPECT_EQ(app->currentStudent, 0);
    predict(50, 400);
    EXPECT_EQ(app->currentStudent, 7);
    EXPECT_FLOAT_EQ(app->currentStudentConfidence, 130) << "the student's mean at that turn";

    // Predictions 11 to 19, with other labels in between, change nothing.
    for (int i = 11; i <= 19; ++i) {
        predict(50, 1000);
        predict(3, 10);
        EXPECT_EQ(app->currentStudent, 7) << "prediction " << i;
        EXPECT_FLOAT_EQ(app->currentStudentConfidence, 130) << "prediction " << i;
    }
    EXPECT_GT(app->studentConfidence[7], 130) << "the student's mean moved on meanwhile";
    predict(3, 10);
    EXPECT_EQ(app->currentStudent, 3) << "label 3's tenth prediction";
    EXPECT_FLOAT_EQ(app->currentStudentConfidence, 10);
}

TEST_F(RecognitionStats, MinAndMaxAreTheExtremesOfEveryMeanSinceTheReset) {
    predict(0, 100);
    EXPECT_FLOAT_EQ(app->minConfidence, 100);
    EXPECT_FLOAT_EQ(app->maxConfidence, 100);
    predict(0, 300);                                       // mean 200
    predict(0, 2000);                                      // mean 800
    EXPECT_FLOAT_EQ(app->studentConfidence[0], 800);
    EXPECT_FLOAT_EQ(app->minConfidence, 100) << "an earlier mean, not a current one";
    EXPECT_FLOAT_EQ(app->maxConfidence, 800);
    predict(1, 50);
    EXPECT_FLOAT_EQ(app->minConfidence, 50);
}

TEST_F(RecognitionStats, LabelEqualToThePersonCountIsCountedButNotFolded) {
    predict(persons, 500, 9);
    EXPECT_EQ(app->predictionCount[persons], 9);
    EXPECT_EQ(app->confidenceCount[persons], 9);
    EXPECT_EQ(hits(), std::vector<int>(43, 0)) << "no student gets its hits";
    EXPECT_EQ(app->minConfidence, 1e7f);

    // Its tenth prediction takes the table's rule, label modulo 43, without
    // reading past the table's end.
    predict(persons, 500);
    EXPECT_EQ(app->currentStudent, persons % 43);
    EXPECT_EQ(app->currentStudentConfidence, 0) << "that student has no mean";
}

TEST_F(RecognitionStats, PredictionsOutsideTheTablesAreNotCounted) {
    for (int label : {-1, ofApp::maxLabels, 1 << 30}) {
        SCOPED_TRACE(label);
        apptest::CoutCapture quiet;
        app->resetFaces();
        std::fill(std::begin(app->grid.studentHitsDisplay), std::end(app->grid.studentHitsDisplay), 9);
        predict(label, 100, 10);
        EXPECT_EQ(totalPredictions(), 0);
        EXPECT_EQ(gridHits(), std::vector<int>(43, 0)) << "the rest of the turn still runs";
        EXPECT_FALSE(app->facesReset);
    }
    EXPECT_EQ(app->currentStudent, 0);
}

TEST_F(RecognitionStats, CurrentStudentIsKeptInsideTheStudents) {
    const struct {
        int current, expected;
    } cases[] = {{50, 42}, {-3, 0}, {17, 17}};
    for (const auto& c : cases) {
        app->currentStudent = c.current;
        predict(1, 10);
        EXPECT_EQ(app->currentStudent, c.expected) << c.current;
    }
}

// ---------------------------------------------------------------------------
// Decision

TEST_F(RecognitionStats, FirstStudentAboveOneHundredHitsIsDecided) {
    predict(3, 10, 99);
    predict(46, 10);                                       // student 3 at 100 hits
    EXPECT_EQ(app->studentHits[3], 100);
    EXPECT_FALSE(app->studentDecided) << "exactly 100 is not enough";
    predict(3, 10);
    EXPECT_TRUE(app->studentDecided);
    EXPECT_EQ(app->decidedStudent, 3);
}

TEST_F(RecognitionStats, DecisionTakesTheLowestStudentIndexAboveTheLimit) {
    // Student 3 at 101 hits and student 1 at 149 before this turn's prediction.
    app->predictionCount[3] = 101;
    app->confidenceSum[3] = 101;
    app->confidenceCount[3] = 101;
    app->predictionCount[1] = 149;
    app->confidenceSum[1] = 149;
    app->confidenceCount[1] = 149;
    predict(1, 1);
    EXPECT_EQ(app->studentHits[3], 101);
    EXPECT_EQ(app->studentHits[1], 150);
    EXPECT_TRUE(app->studentDecided);
    EXPECT_EQ(app->decidedStudent, 1);
}

TEST_F(RecognitionStats, DecidedPathChangesNoStatistic) {
    predict(8, 250, 101);
    ASSERT_TRUE(app->studentDecided);
    ASSERT_EQ(app->decidedStudent, 8);
    app->currentStudent = 30;
    app->facesReset = true;
    const std::vector<int> hitsBefore = hits();
    const int total = totalPredictions();
    const float mean = app->studentConfidence[8];

    app->useDecidedStudent();
    EXPECT_EQ(app->currentStudent, 8);
    EXPECT_FLOAT_EQ(app->currentStudentConfidence, mean);
    EXPECT_FALSE(app->facesReset);
    EXPECT_EQ(hits(), hitsBefore);
    EXPECT_EQ(gridHits(), hitsBefore);
    EXPECT_EQ(totalPredictions(), total);
    EXPECT_TRUE(app->studentDecided);
}

TEST_F(RecognitionStats, ReleaseIsFollowedByAnImmediateDecisionOnTheKeptCounts) {
    predict(8, 250, 101);
    ASSERT_TRUE(app->studentDecided);
    app->releaseStudent();
    EXPECT_FALSE(app->studentDecided);
    EXPECT_EQ(app->studentHits[8], 101) << "the counts stay";

    predict(20, 250);                                      // the next face frame
    EXPECT_TRUE(app->studentDecided);
    EXPECT_EQ(app->decidedStudent, 8);
}

// ---------------------------------------------------------------------------
// Reset

TEST_F(RecognitionStats, ResetClearsTheLabelsAndKeepsWhatTheScreenShows) {
    predict(12, 300, 10);
    predict(13, 200, 4);
    ASSERT_EQ(app->currentStudent, 12);
    const std::vector<int> shown = gridHits();
    const std::vector<int> hitsBefore = hits();
    const float current = app->currentStudentConfidence;

    apptest::CoutCapture capture;
    app->resetFaces();
    EXPECT_EQ(capture.text(), "resetFaces() \n");
    EXPECT_TRUE(app->facesReset);
    EXPECT_EQ(totalPredictions(), 0);
    EXPECT_EQ(std::count(std::begin(app->confidenceSum), std::end(app->confidenceSum), 0.0f), ofApp::maxLabels);
    EXPECT_EQ(std::count(std::begin(app->confidenceCount), std::end(app->confidenceCount), 0), ofApp::maxLabels);
    EXPECT_EQ(app->minConfidence, 1e7f);
    EXPECT_EQ(app->maxConfidence, -1.0f);
    EXPECT_EQ(gridHits(), shown) << "the grid keeps the old counts until the next recognition turn";
    EXPECT_EQ(hits(), hitsBefore);
    EXPECT_EQ(app->currentStudent, 12);
    EXPECT_EQ(app->currentStudentConfidence, current);

    predict(13, 200);
    std::vector<int> fresh(43, 0);
    fresh[13] = 1;
    EXPECT_EQ(hits(), fresh) << "the next turn counts afresh";
    EXPECT_EQ(gridHits(), fresh);
    EXPECT_FLOAT_EQ(app->minConfidence, 200);
    EXPECT_FLOAT_EQ(app->maxConfidence, 200);
    EXPECT_FALSE(app->facesReset);
}
