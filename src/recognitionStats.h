#pragma once
// recognitionStats: the running tally of what the recognizer said about the
// faces in front of the camera. Every prediction adds to its label's count
// and distance sum; the labels fold onto the 43 students through the look-up
// table (label i belongs to student i modulo 43): a student's hits are its
// labels' counts summed, its distance the mean of its labels' mean distances.
// The first student above 100 hits is decided; the decision holds until the
// face goes, and the counts until the next reset.
//
// Thread safety: none; the main thread owns it.

#include <iosfwd>
#include <vector>

class recognitionStats {
public:
    static constexpr int studentCount = 43;
    static constexpr int maxLabels = 2319;                 // labels beyond this are not counted
    static constexpr int decisionHits = 100;               // more than this decides a student

    // Prints "t_cut" and "lookUpTable.size" around building the table: entry i = i modulo 43.
    static std::vector<int> buildLookUpTable(int personCount, std::ostream& out);
    void setup(int personCount, std::ostream& out);        // the table for a model of personCount labels

    // One recognition turn: counts the prediction (one outside 0..maxLabels-1
    // is not counted), folds the labels of 0..personCount-1 onto the students
    // and decides. Returns the student that every tenth prediction of a label
    // makes current, or -1.
    int recordPrediction(int prediction, double distance, int personCount);
    void resetLabels();                                    // clears the labels and the extremes; students and decision stay
    void release() { decided = false; }                    // the face went: the next turn decides again

    // The students
    bool isDecided() const { return decided; }
    int decidedStudent() const { return decision; }
    int studentOfLabel(int label) const;                   // the table's entry; label modulo 43 beyond it
    int hits(int student) const;                           // 0 outside the students
    float confidence(int student) const;                   // the student's mean distance; 0 outside
    float minConfidence() const { return minMean; }        // extremes of every student mean since the reset
    float maxConfidence() const { return maxMean; }

    // The labels
    const int* predictionCounts() const { return predictionCount; }   // maxLabels entries
    float confidenceSum(int label) const;                  // 0 outside the labels
    int confidenceCount(int label) const;
    int tableSize() const { return static_cast<int>(lookUpTable.size()); }

private:
    void fold(int personCount);
    void decide();

    std::vector<int> lookUpTable;
    int predictionCount[maxLabels] = {};
    float labelDistanceSum[maxLabels] = {};
    int labelDistanceCount[maxLabels] = {};
    int studentHits[studentCount] = {};
    float studentConfidence[studentCount] = {};
    int studentConfidenceCount[studentCount] = {};
    float minMean = 1e7f;
    float maxMean = -1;
    bool decided = false;
    int decision = 0;
};
