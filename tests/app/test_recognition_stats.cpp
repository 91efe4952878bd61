// The recognition statistics on their own, driven by scripted predictions
// without a window, a camera or a recognizer: per-label counts and distance
// sums, the fold onto the 43 students, the current-student signal, the
// decision, its release, the reset, and the label-to-student table.

#include "recognitionStats.h"

#include <gtest/gtest.h>

#include <numeric>
#include <sstream>
#include <vector>

namespace {

// With 100 persons the table covers labels 0 to 99, and several labels fold onto one student: 43
// and 86 both land on student 0, 99 lands on 13. The value 100 itself is used in one test as a
// label just past the table.
const int persons = 100;                                   // labels 0..99 have table entries

class RecognitionStats : public ::testing::Test {
protected:
    // Every test gets a new fixture, so each test starts from a freshly set-up object with no
    // predictions.
    void SetUp() override {
        // Setup prints its table diagnostics, such as the t_cut and size lines checked below, to
        // the given stream; a string stream keeps them out of the test output.
        std::ostringstream ignored;
        // Setup builds the label-to-student table, so it has to run before any prediction is
        // recorded.
        stats.setup(persons, ignored);
    }

    // `times` predictions of one label, each at the given distance; the last one's result.
    int predict(int label, double distance, int times = 1) {
        // Starts at -1 so that times = 0 returns the same "no student signalled" value that
        // recordPrediction returns between signals.
        int current = -1;
        // The person count is passed on every call, because recordPrediction decides from it
        // whether a label has a table entry.
        for (int i = 0; i < times; ++i) current = stats.recordPrediction(label, distance, persons);
        return current;
    }

    int totalPredictions() const {
        // The counts are an array of maxLabels ints, one per label; summing all of them shows
        // whether a label was counted anywhere and whether a reset zeroed everything.
        const int* counts = stats.predictionCounts();
        return std::accumulate(counts, counts + recognitionStats::maxLabels, 0);
    }

    std::vector<int> hits() const {
        std::vector<int> all;
        // Collecting every student's hits lets a test compare whole snapshots before and after a
        // step.
        for (int s = 0; s < recognitionStats::studentCount; ++s) all.push_back(stats.hits(s));
        return all;
    }

    recognitionStats stats;
};

}  // namespace

// ---------------------------------------------------------------------------
// The table

TEST(LookUpTable, FoldsLabelsModulo43AndReportsItsSize) {
    // The printed t_cut is the person count divided by 43 with truncation: 100 gives 2, 44 gives
    // 1, and 3 and 0 both give 0.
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
        const std::vector<int> table = recognitionStats::buildLookUpTable(c.persons, out);
        EXPECT_EQ(out.str(), c.output);
        ASSERT_EQ(static_cast<int>(table.size()), c.persons);
        // Each entry is its label modulo 43, so entry 43 is 0 and entry 99 is 13.
        for (int i = 0; i < c.persons; ++i) EXPECT_EQ(table[i], i % 43) << i;
    }
    // A separate object checks that setup stores the same table and answers through its own
    // accessors.
    recognitionStats stats;
    std::ostringstream out;
    stats.setup(100, out);
    EXPECT_EQ(stats.tableSize(), 100);
    EXPECT_EQ(stats.studentOfLabel(43), 0);
    EXPECT_EQ(stats.studentOfLabel(99), 13);
    // With a table of 100 entries, label 143 has no entry and still folds to 143 % 43 = 14.
    EXPECT_EQ(stats.studentOfLabel(143), 143 % 43) << "beyond the table: label modulo 43";
}

// ---------------------------------------------------------------------------
// Counting and folding

TEST_F(RecognitionStats, LabelsOfOneStudentAddHitsAndAverageTheirMeans) {
    predict(5, 900);
    predict(5, 1000);
    predict(5, 1100);
    // Label 48 is 48 % 43 = 5, so it adds to student 5 alongside label 5. Label 5's mean is 3000 /
    // 3 = 1000 and label 48's is 1200.
    predict(48, 1200);
    EXPECT_EQ(stats.predictionCounts()[5], 3);
    EXPECT_FLOAT_EQ(stats.confidenceSum(5), 3000);
    EXPECT_EQ(stats.confidenceCount(5), 3);
    // The hits of student 5 are 3 + 1 = 4. Its confidence averages the two label means to get
    // 1100, not the mean of all four distances, which would be 4200 / 4 = 1050.
    EXPECT_EQ(stats.hits(5), 4);
    EXPECT_FLOAT_EQ(stats.confidence(5), 1100) << "(1000 + 1200) / 2";
    // Student indices outside 0..42 report no hits rather than failing.
    EXPECT_EQ(stats.hits(-1), 0);
    EXPECT_EQ(stats.hits(43), 0);
}

TEST_F(RecognitionStats, TenthPredictionOfALabelSignalsItsStudent) {
    // Nine predictions of label 50 signal nothing; the tenth returns 50 % 43 = 7. The student's
    // mean at that point is (9 × 100 + 400) / 10 = 130.
    EXPECT_EQ(predict(50, 100, 9), -1);
    EXPECT_EQ(predict(50, 400), 7) << "label 50 belongs to student 7";
    EXPECT_FLOAT_EQ(stats.confidence(7), 130) << "the student's mean at that turn";
    // Predictions 11 to 19 of label 50 signal nothing. Each label keeps its own count, so nine
    // predictions of label 3 interleaved with them stay silent until label 3's own tenth.
    for (int i = 11; i <= 19; ++i) {
        EXPECT_EQ(predict(50, 1000), -1) << "prediction " << i;
        EXPECT_EQ(predict(3, 10), -1);
    }
    EXPECT_EQ(predict(3, 10), 3) << "label 3's tenth prediction";
    EXPECT_EQ(predict(50, 10), 7) << "label 50's twentieth";
}

TEST_F(RecognitionStats, MinAndMaxAreTheExtremesOfEveryMeanSinceTheReset) {
    // The first mean, 100, sets both extremes. Later means of label 0 are 200 and then 800, so the
    // maximum moves while the minimum stays at the earlier 100.
    predict(0, 100);
    EXPECT_FLOAT_EQ(stats.minConfidence(), 100);
    EXPECT_FLOAT_EQ(stats.maxConfidence(), 100);
    predict(0, 300);                                       // mean 200
    predict(0, 2000);                                      // mean 800
    EXPECT_FLOAT_EQ(stats.confidence(0), 800);
    EXPECT_FLOAT_EQ(stats.minConfidence(), 100) << "an earlier mean, not a current one";
    EXPECT_FLOAT_EQ(stats.maxConfidence(), 800);
    predict(1, 50);
    EXPECT_FLOAT_EQ(stats.minConfidence(), 50);
}

TEST_F(RecognitionStats, LabelEqualToThePersonCountIsCountedButNotFolded) {
    // Label 100 has a slot in the count arrays but no table entry, so its predictions are stored
    // without being folded onto any student.
    predict(persons, 500, 9);
    EXPECT_EQ(stats.predictionCounts()[persons], 9);
    EXPECT_EQ(stats.confidenceCount(persons), 9);
    EXPECT_EQ(hits(), std::vector<int>(43, 0)) << "no student gets its hits";
    // 1e7 is the minimum's value after a reset, as the reset test checks; the nine means at 500
    // never reached it.
    EXPECT_EQ(stats.minConfidence(), 1e7f);
    // Its tenth prediction takes the table's rule, label modulo 43, without
    // reading past the table's end.
    EXPECT_EQ(predict(persons, 500), persons % 43);
    EXPECT_EQ(stats.confidence(persons % 43), 0) << "that student has no mean";
}

// Three counted predictions of label 4 form the baseline; none of the out-of-range labels below
// may add to it.
TEST_F(RecognitionStats, PredictionsOutsideTheTablesAreNotCounted) {
    predict(4, 100, 3);
    for (int label : {-1, recognitionStats::maxLabels, 1 << 30}) {
        SCOPED_TRACE(label);
        // A label below 0, at maxLabels, or far beyond it is neither counted nor signalled, even
        // after ten predictions.
        EXPECT_EQ(predict(label, 100, 10), -1);
        EXPECT_EQ(totalPredictions(), 3);
        // Student 4's hits stay at 3 after each rejected label, so the fold still runs on the
        // counted labels.
        EXPECT_EQ(stats.hits(4), 3) << "the fold still runs";
        // Sum and count accessors return 0 for labels outside the arrays instead of reading them.
        EXPECT_EQ(stats.confidenceSum(label), 0);
        EXPECT_EQ(stats.confidenceCount(label), 0);
    }
}

// ---------------------------------------------------------------------------
// Decision

TEST_F(RecognitionStats, FirstStudentAboveOneHundredHitsIsDecided) {
    predict(3, 10, 99);
    // Label 46 is 46 % 43 = 3, so 99 + 1 puts student 3 at exactly 100 hits.
    predict(46, 10);                                       // student 3 at 100 hits
    EXPECT_EQ(stats.hits(3), 100);
    EXPECT_FALSE(stats.isDecided()) << "exactly 100 is not enough";
    // The 101st hit crosses the limit: a decision needs strictly more than 100.
    predict(3, 10);
    EXPECT_TRUE(stats.isDecided());
    EXPECT_EQ(stats.decidedStudent(), 3);
}

TEST_F(RecognitionStats, DecisionTakesTheLowestStudentIndexAboveTheLimit) {
    // Student 3 is decided first at 101 hits.
    predict(3, 1, 101);
    ASSERT_EQ(stats.decidedStudent(), 3);
    predict(1, 1, 150);
    EXPECT_EQ(stats.hits(3), 101);
    EXPECT_EQ(stats.hits(1), 150);
    EXPECT_TRUE(stats.isDecided());
    // Once student 1 passes the limit with 150 hits, the decision moves to it, because index 1 is
    // lower than 3. Neither being first nor having more hits matters, only the lower index.
    EXPECT_EQ(stats.decidedStudent(), 1);
}

TEST_F(RecognitionStats, ReleaseIsFollowedByAnImmediateDecisionOnTheKeptCounts) {
    predict(8, 250, 101);
    ASSERT_TRUE(stats.isDecided());
    // Release only clears the decided flag; the hit counts of student 8 stay at 101.
    stats.release();
    EXPECT_FALSE(stats.isDecided());
    EXPECT_EQ(stats.hits(8), 101) << "the counts stay";

    // Any next prediction, here of label 20 for student 20, re-decides on the kept counts, so
    // student 8 is chosen again at once.
    predict(20, 250);                                      // the next face frame
    EXPECT_TRUE(stats.isDecided());
    EXPECT_EQ(stats.decidedStudent(), 8);
}

// ---------------------------------------------------------------------------
// Reset

TEST_F(RecognitionStats, ResetClearsTheLabelsAndKeepsTheStudentsUntilTheNextTurn) {
    // Labels 12 and 13 give students 12 and 13 some hits, and 101 predictions of label 8 decide
    // student 8 before the reset.
    predict(12, 300, 10);
    predict(13, 200, 4);
    predict(8, 250, 101);
    const std::vector<int> hitsBefore = hits();
    const float mean = stats.confidence(12);

    stats.resetLabels();
    EXPECT_EQ(totalPredictions(), 0);
    for (int label = 0; label < recognitionStats::maxLabels; ++label) {
        ASSERT_EQ(stats.confidenceSum(label), 0.0f) << label;
        ASSERT_EQ(stats.confidenceCount(label), 0) << label;
    }
    EXPECT_EQ(stats.minConfidence(), 1e7f);
    // -1 is the maximum's starting value, paired with 1e7 for the minimum, so the first mean after
    // a reset sets both.
    EXPECT_EQ(stats.maxConfidence(), -1.0f);
    EXPECT_EQ(hits(), hitsBefore) << "what the overview shows stays until the next recognition turn";
    EXPECT_EQ(stats.confidence(12), mean);
    EXPECT_TRUE(stats.isDecided()) << "the decision is released by a frame without a face, not by the reset";

    // The first prediction after the reset refolds from the cleared label counts. Only student 13
    // keeps a hit, and the extremes restart at that prediction's mean of 200.
    predict(13, 200);
    std::vector<int> fresh(43, 0);
    fresh[13] = 1;
    EXPECT_EQ(hits(), fresh) << "the next turn counts afresh";
    EXPECT_FLOAT_EQ(stats.minConfidence(), 200);
    EXPECT_FLOAT_EQ(stats.maxConfidence(), 200);
}
