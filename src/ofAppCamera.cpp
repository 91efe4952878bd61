// The camera steps of a turn: the camera is watched for a silence that makes
// it lost; the new frame is turned, mirrored or flipped and masked at the
// excluded eye points, handed to the face tracker, and the oldest face's eyes
// and box are read back. Also the tracker's start-up.

#include "FaceInput.h"
#include "cameraFrame.h"
#include "ofApp.h"

#include <chrono>
#include <iostream>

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

// The camera's silence is measured on the clock the frames come by, the
// steady clock: the program's own clock may be driven (tests move it on
// faster than frames come) and must not make a working camera look lost.
void ofApp::watchCamera(bool newFrame) {
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const cameraWatch::result r = cameraState.update(now, newFrame);
    if (!r.line.empty()) std::cout << r.line << std::endl;
}

// The tracker repeats its last answer until a new frame comes: from a lost
// camera, that face is no longer there.
bool ofApp::faceInView() const {
    return tracker.getFound() && !cameraState.isLost();
}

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
