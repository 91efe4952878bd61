/*
 * Tallies predictions per label and rebuilds the per-student figures from those tallies on every
 * recorded prediction. recordPrediction adds to the label arrays. fold then zeroes and refills the
 * student arrays from the labels below the person count, and decide scans the resulting hits, so
 * fold must run before decide. setup fills the look-up table; without it, studentOfLabel falls
 * back to the modulo. resetLabels clears only the label side, so the student figures stay until
 * the next fold.
 */
#include "recognitionStats.h"

#include <algorithm>
#include <iterator>
#include <ostream>

std::vector<int> recognitionStats::buildLookUpTable(int personCount, std::ostream& out) {
    // t_cut is an integer division before the cast: 3 persons give 3 / 43 = 0, printed as "t_cut
    // 0".
    out << "t_cut " << static_cast<float>(personCount / studentCount) << std::endl;
    std::vector<int> table;
    for (int i = 0, student = 0; i < personCount; ++i) {
        table.push_back(student);
        // The counter wraps at 43, so entry i is i modulo 43: with 100 persons, labels 43 and 86
        // both map to student 0. A person count of zero or less gives an empty table.
        student = student + 1 < studentCount ? student + 1 : 0;
    }
    out << "lookUpTable.size " << table.size() << std::endl;
    return table;
}

void recognitionStats::setup(int personCount, std::ostream& out) { lookUpTable = buildLookUpTable(personCount, out); }

int recognitionStats::recordPrediction(int prediction, double distance, int personCount) {
    const bool counted = prediction >= 0 && prediction < maxLabels;
    if (counted) {
        predictionCount[prediction] += 1;
        labelDistanceSum[prediction] =
            static_cast<float>(static_cast<double>(labelDistanceSum[prediction]) + distance);
        labelDistanceCount[prediction] += 1;
    }
    // Fold and decide run even when the prediction was not counted, so every turn rebuilds the
    // students.
    fold(personCount);
    decide();
    // Only the 10th, 20th and later multiples of ten of a label's counted predictions report its
    // student; with 100 persons, label 50 reports student 7 on its tenth.
    return counted && predictionCount[prediction] % 10 == 0 ? studentOfLabel(prediction) : -1;
}

void recognitionStats::resetLabels() {
    // The student arrays and the decision are left alone here; the next fold rebuilds the
    // students.
    minMean = 1e7f;
    maxMean = -1;
    std::fill(std::begin(predictionCount), std::end(predictionCount), 0);
    std::fill(std::begin(labelDistanceSum), std::end(labelDistanceSum), 0.0f);
    std::fill(std::begin(labelDistanceCount), std::end(labelDistanceCount), 0);
}

int recognitionStats::studentOfLabel(int label) const {
    if (label >= 0 && label < static_cast<int>(lookUpTable.size())) return lookUpTable[label];
    // Beyond the table, the modulo gives the same mapping the table holds.
    return label % studentCount;
}

int recognitionStats::hits(int student) const {
    return student >= 0 && student < studentCount ? studentHits[student] : 0;
}

float recognitionStats::confidence(int student) const {
    return student >= 0 && student < studentCount ? studentConfidence[student] : 0.0f;
}

float recognitionStats::confidenceSum(int label) const {
    return label >= 0 && label < maxLabels ? labelDistanceSum[label] : 0.0f;
}

int recognitionStats::confidenceCount(int label) const {
    return label >= 0 && label < maxLabels ? labelDistanceCount[label] : 0;
}

// Labels from the person count on are counted per label but belong to no
// student. The extremes only ever widen until the next reset.
void recognitionStats::fold(int personCount) {
    std::fill(std::begin(studentHits), std::end(studentHits), 0);
    std::fill(std::begin(studentConfidence), std::end(studentConfidence), 0.0f);
    std::fill(std::begin(studentConfidenceCount), std::end(studentConfidenceCount), 0);
    // Labels at or above the person count are skipped even when they were counted.
    const int labels = std::min(personCount, maxLabels);
    for (int i = 0; i < labels; ++i) {
        if (predictionCount[i] <= 0) continue;
        const int student = studentOfLabel(i);
        studentHits[student] += predictionCount[i];
        // The label's own mean comes first; its distance count rises together with its prediction
        // count, so it is at least 1 here. Label 8 at mean 250 and label 51 at mean 150 give
        // student 8 a sum of 400 over two labels, and so 200.
        studentConfidence[student] += labelDistanceSum[i] / labelDistanceCount[i];
        studentConfidenceCount[student] += 1;
    }
    for (int s = 0; s < studentCount; ++s) {
        if (studentConfidenceCount[s] <= 0) continue;
        studentConfidence[s] /= studentConfidenceCount[s];
        // Folded means from before a reset still count here, so the extremes only widen.
        minMean = std::min(minMean, studentConfidence[s]);
        maxMean = std::max(maxMean, studentConfidence[s]);
    }
}

// The lowest student index above the limit; an earlier decision stays when none is.
void recognitionStats::decide() {
    for (int s = 0; s < studentCount; ++s) {
        // The test is strict, so the 101st hit decides. Each call rewrites the decision with the
        // lowest such index; nothing here clears decided, release does.
        if (studentHits[s] > decisionHits) {
            decided = true;
            decision = s;
            return;
        }
    }
}
