/*
 * Wraps recognitionStats with the student shown on screen. recordPrediction forwards each
 * prediction and adopts the student it reports, while useDecidedStudent takes the decision
 * instead. Every face turn clears the flag that resetFaces sets.
 */
#include "studentVote.h"

#include <algorithm>
#include <ostream>

void studentVote::setup(int personCount, std::ostream& out) { stats.setup(personCount, out); }

void studentVote::resetFaces(std::ostream& out) {
    out << "resetFaces() " << std::endl;
    facesReset = true;
    stats.resetLabels();
}

void studentVote::recordPrediction(const facePrediction& prediction) {
    const int current = stats.recordPrediction(prediction.label, prediction.distance, prediction.personCount);
    if (current >= 0) {
        currentStudent = current;
        currentStudentConfidence = stats.confidence(current);
    }
    // The clamp runs on every turn, also when the statistics returned -1; the confidence changes
    // only with a newly reported student.
    currentStudent = insideStudents(currentStudent);
    facesReset = false;
}

void studentVote::useDecidedStudent() {
    currentStudent = stats.decidedStudent();
    currentStudentConfidence = stats.confidence(currentStudent);
    facesReset = false;
}

void studentVote::skipFace() { facesReset = false; }

void studentVote::releaseStudent() { stats.release(); }

int studentVote::insideStudents(int student) { return std::clamp(student, 0, recognitionStats::studentCount - 1); }
