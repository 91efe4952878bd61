// Face crop, recognition statistics and the student decision: each new frame
// with a face is cut out at the face box and scaled to the recognizer's size;
// while no student is decided the gray crop is recognised and the predicted
// label feeds per-label counts and distance sums, which are folded onto the
// students. The first student above 100 hits is decided and recognition
// pauses until a frame without a face.

#include "ofApp.h"

#include "FaceInput.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <ostream>

namespace {
constexpr int studentCount = imageGrid::studentCount;
constexpr int decisionHits = 100;                          // more than this decides a student
constexpr int trainingFaces = 500;                         // training images and stored model of the recognizer
const char* const trainingFolder = "Pemdrix_rot+crop";
}  // namespace

// ---------------------------------------------------------------------------
// Start-up

std::vector<int> ofApp::buildLookUpTable(int personCount, std::ostream& out) {
    out << "t_cut " << static_cast<float>(personCount / studentCount) << std::endl;
    std::vector<int> table;
    for (int i = 0, student = 0; i < personCount; ++i) {
        table.push_back(student);
        student = student + 1 < studentCount ? student + 1 : 0;
    }
    out << "lookUpTable.size " << table.size() << std::endl;
    return table;
}

std::future<FaceRecognizer::StoredModel> ofApp::startReadingStoredModel() {
    return std::async(std::launch::async, FaceRecognizer::readStoredModel, trainingFaces,
                      std::string(trainingFolder));
}

// Loads the training images and takes the stored model read in the background
// over, waiting for it if need be, then sizes the face crop.
void ofApp::setupRecognizer(std::future<FaceRecognizer::StoredModel>& storedModel) {
    recognizer.setup(trainingFaces, true, trainingFolder, [&storedModel] { return storedModel.get(); });
    lookUpTable = buildLookUpTable(recognizer.getUniquePersonCount(), std::cout);
    faceImage.allocate(static_cast<int>(recognizer.getImageWidth()), static_cast<int>(recognizer.getImageHeight()),
                       OF_IMAGE_COLOR);
}

// ---------------------------------------------------------------------------
// Statistics

// Clears the per-label tables only: the students' figures, the grid's counts,
// the current student and the decision stay until the next recognition turn.
void ofApp::resetFaces() {
    std::cout << "resetFaces() " << std::endl;
    facesReset = true;
    minConfidence = 1e7f;
    maxConfidence = -1;
    std::fill(std::begin(predictionCount), std::end(predictionCount), 0);
    std::fill(std::begin(confidenceSum), std::end(confidenceSum), 0.0f);
    std::fill(std::begin(confidenceCount), std::end(confidenceCount), 0);
}

int ofApp::studentOfLabel(int label) const {
    if (label >= 0 && label < static_cast<int>(lookUpTable.size())) return lookUpTable[label];
    return label % studentCount;
}

// A prediction outside the tables is not counted; the rest of the turn runs.
void ofApp::recordPrediction(int prediction, double distance, int personCount) {
    const bool counted = prediction >= 0 && prediction < maxLabels;
    if (counted) {
        predictionCount[prediction] += 1;
        confidenceSum[prediction] = static_cast<float>(static_cast<double>(confidenceSum[prediction]) + distance);
        confidenceCount[prediction] += 1;
    }
    foldLabelsIntoStudents(personCount);
    // Every tenth prediction of a label makes its student the current one.
    if (counted && predictionCount[prediction] % 10 == 0) {
        currentStudent = studentOfLabel(prediction);
        currentStudentConfidence = studentConfidence[currentStudent];
    }
    currentStudent = static_cast<int>(ofClamp(static_cast<float>(currentStudent), 0, studentCount - 1));
    std::copy(std::begin(studentHits), std::end(studentHits), grid.studentHitsDisplay);
    decideStudent();
    facesReset = false;
}

// Hits are summed over a student's labels; the student's distance is the mean
// of its labels' mean distances. Labels from the person count on are counted
// per label but belong to no student.
void ofApp::foldLabelsIntoStudents(int personCount) {
    std::fill(std::begin(studentHits), std::end(studentHits), 0);
    std::fill(std::begin(studentConfidence), std::end(studentConfidence), 0.0f);
    std::fill(std::begin(studentConfidenceCount), std::end(studentConfidenceCount), 0);
    const int labels = std::min(personCount, maxLabels);
    for (int i = 0; i < labels; ++i) {
        if (predictionCount[i] <= 0) continue;
        const int student = studentOfLabel(i);
        studentHits[student] += predictionCount[i];
        studentConfidence[student] += confidenceSum[i] / confidenceCount[i];
        studentConfidenceCount[student] += 1;
    }
    for (int s = 0; s < studentCount; ++s) {
        if (studentConfidenceCount[s] <= 0) continue;
        studentConfidence[s] /= studentConfidenceCount[s];
        if (studentConfidence[s] < minConfidence) minConfidence = studentConfidence[s];
        if (studentConfidence[s] > maxConfidence) maxConfidence = studentConfidence[s];
    }
}

void ofApp::decideStudent() {
    for (int s = 0; s < studentCount; ++s) {
        if (studentHits[s] > decisionHits) {
            studentDecided = true;
            decidedStudent = s;
            return;
        }
    }
}

void ofApp::useDecidedStudent() {
    currentStudent = decidedStudent;
    currentStudentConfidence = studentConfidence[decidedStudent];
    facesReset = false;
}

void ofApp::releaseStudent() {
    studentDecided = false;
}

// ---------------------------------------------------------------------------
// Face crop and recognition

// The crop is a header over the camera image; a box empty in whole pixels
// leaves faceImage as it was. FaceInput holds the recipe that the stored
// model's training images were cut with.
bool ofApp::cropFace() {
    if (!faceInputScale(ofxCv::toCv(camImage), faceRect, faceImage, faceCropMat)) return false;
    faceImage.update();
    return true;
}

// The crop's pixels are RGB, converted as if BGR: the weights of red and blue
// are swapped, as in the stored model's training images.
void ofApp::recognizeFace() {
    faceInputGray(faceImage, grayFace);
    recognizer.update(grayFace);
    recordPrediction(recognizer.getPrediction(), recognizer.getConfidence(), recognizer.getUniquePersonCount());
}
