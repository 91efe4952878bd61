#pragma once
// studentVote: the recognition statistics and the student they point to, the
// one the installation shows. Each recognition turn adds its prediction to the
// statistics (recognitionStats), and every tenth prediction of a label makes
// that label's student the current one. While a student is decided, it is the
// current one and nothing is counted; a frame without a face releases it. A
// reset clears the per-label counts, and facesReset remembers it until a face
// is seen again, so that one absence resets once.
//
// Thread safety: none; the main thread owns it.

#include "recognitionStats.h"

#include <iosfwd>

// What the recognizer said of one face crop.
struct facePrediction {
    int label = 0;
    double distance = 0;                                   // the recognizer's "confidence": smaller is closer
    int personCount = 0;                                   // the labels of the recognizer's model
};

class studentVote {
public:
    void setup(int personCount, std::ostream& out);        // the statistics' look-up table

    // Prints "resetFaces() " and clears the per-label statistics only: the
    // students' figures, the current student and the decision stay until the
    // next recognition turn.
    void resetFaces(std::ostream& out);
    // One recognition turn. The current student is kept inside the students.
    void recordPrediction(const facePrediction& prediction);
    void useDecidedStudent();                              // a face while a student is decided
    void skipFace();                                       // a face too small to cut out: nothing is counted
    void releaseStudent();                                 // a frame without a face

    // The student clamped to the students' range.
    static int insideStudents(int student);

    const recognitionStats& statistics() const { return stats; }
    int getCurrentStudent() const { return currentStudent; }
    float getCurrentStudentConfidence() const { return currentStudentConfidence; }   // its mean distance
    bool getFacesReset() const { return facesReset; }      // reset since the last face

private:
    recognitionStats stats;                                // counts, look-up table and decision
    int currentStudent = 0;
    float currentStudentConfidence = 0;
    bool facesReset = false;
};
