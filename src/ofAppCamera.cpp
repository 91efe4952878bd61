// The camera steps of a turn: the new frame is turned, mirrored or flipped and
// masked at the excluded eye points, handed to the face tracker, and the
// oldest face's eyes and box are read back. Also the tracker's start-up.

#include "FaceInput.h"
#include "cameraFrame.h"
#include "ofApp.h"

// ---------------------------------------------------------------------------
// Start-up

std::future<FaceTrackerModel> ofApp::startReadingLandmarkModel() {
    return std::async(std::launch::async, FaceTrackerModel::load,
                      ofToDataPath("model/shape_predictor_68_face_landmarks.dat", true));
}

// Hands the landmark model to the tracker and starts the detector thread. A
// missing model is reported by the tracker, an unreadable one by get().
void ofApp::setupTracker(std::future<FaceTrackerModel>& landmarkModel) {
    tracker.setup(landmarkModel.get());
}

// ---------------------------------------------------------------------------
// One turn

// The camera image holds the prepared frame for the drawing; the returned
// header over its pixels is what the rest of the turn reads.
cv::Mat ofApp::prepareCameraFrame(const ofPixels& capture, const std::vector<ofVec2f>& excludedPoints) {
    frameTimes::scope timed(timing, frameTimes::prepare);
    prepareFrame(capture, rotateCam, mirror, flip, excludedPoints, rotatedPixels);
    ofxCv::copy(ofxCv::toCv(rotatedPixels), camImage);
    camImage.update();
    return ofxCv::toCv(camImage);
}

bool ofApp::trackFaces(const cv::Mat& frame) {
    frameTimes::scope timed(timing, frameTimes::tracking);
    tracker.update(frame, cv::Rect());
    return tracker.getFound();
}

// ---------------------------------------------------------------------------
// The oldest face

trackedFace ofApp::readFace(const trackedFace& previous, const cv::Mat& frame) const {
    const int label = tracker.getOldestLabel();
    return nextFace(previous, ofVec2f(tracker.getLeftEye(label).getCentroid2D()),
                    ofVec2f(tracker.getRightEye(label).getCentroid2D()),
                    faceInputClip(tracker.getBoundingBox(label), static_cast<float>(frame.cols),
                                  static_cast<float>(frame.rows)));
}
