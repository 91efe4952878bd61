// Face crop and recognition: each new frame with a face is cut out at the face
// box and scaled to the recognizer's size; while no student is decided the
// gray crop is recognised and the prediction goes to the vote (studentVote).
// Once a student is decided, recognition pauses until a frame without a face.

#include "ofApp.h"

#include "FaceInput.h"

#include <iostream>

namespace {
constexpr int trainingFaces = 500;                         // training images and stored model of the recognizer
const char* const trainingFolder = "Pemdrix_rot+crop";
}  // namespace

// ---------------------------------------------------------------------------
// Start-up

std::future<FaceRecognizer::StoredModel> ofApp::startReadingStoredModel() {
    return std::async(std::launch::async, FaceRecognizer::readStoredModel, trainingFaces,
                      std::string(trainingFolder));
}

// Loads the training images and takes the stored model read in the background
// over, waiting for it if need be, then sizes the face crop.
void ofApp::setupRecognizer(std::future<FaceRecognizer::StoredModel>& storedModel) {
    recognizer.setup(trainingFaces, true, trainingFolder, [&storedModel] { return storedModel.get(); });
    vote.setup(recognizer.getUniquePersonCount(), std::cout);
    faceImage.allocate(static_cast<int>(recognizer.getImageWidth()), static_cast<int>(recognizer.getImageHeight()),
                       OF_IMAGE_COLOR);
}

// ---------------------------------------------------------------------------
// Face crop and recognition

// The crop is a header over the frame; a box empty in whole pixels leaves
// faceImage as it was. FaceInput holds the recipe that the stored
// model's training images were cut with.
bool ofApp::cropFace(const cv::Mat& frame, const ofRectangle& faceRect) {
    frameTimes::scope timed(timing, frameTimes::crop);
    cv::Mat crop;
    if (!faceInputScale(frame, faceRect, faceImage, crop)) return false;
    faceImage.update();
    return true;
}

// The crop's pixels are RGB, converted as if BGR: the weights of red and blue
// are swapped, as in the stored model's training images.
// The recognizer's "confidence" is a distance: smaller is closer.
facePrediction ofApp::recognizeFace(ofImage& face) {
    faceInputGray(face, grayFace);
    recognizer.update(grayFace);
    return {recognizer.getPrediction(), recognizer.getConfidence(), recognizer.getUniquePersonCount()};
}
