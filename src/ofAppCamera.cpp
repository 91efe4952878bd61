// The camera steps of a turn: the new frame is turned, mirrored or flipped and
// masked at the excluded eye points, handed to the face tracker, and the
// oldest face's eyes and box are read back. Also the tracker's start-up.

#include "FaceInput.h"
#include "ofApp.h"

#include <opencv2/imgproc.hpp>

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
// Frame preparation

int ofApp::flipCode(bool mirrorFrame, bool flipFrame) {
    if (mirrorFrame && flipFrame) return -1;               // both: a half turn
    return mirrorFrame ? 0 : 1;                            // upside down, or left and right swapped
}

// The turn is the only copy; flipping and the dots work in place on a header
// over the turned pixels.
void ofApp::prepareFrame(const ofPixels& capture, int quarterTurns, bool mirrorFrame, bool flipFrame,
                         const std::vector<ofVec2f>& excludedPoints, ofPixels& rotated) {
    capture.rotate90To(rotated, quarterTurns);
    cv::Mat frame = ofxCv::toCv(rotated);
    if (mirrorFrame || flipFrame) ofxCv::flip(frame, frame, flipCode(mirrorFrame, flipFrame));
    const cv::Scalar white = ofxCv::toCv(ofColor(255, 255));
    for (const ofVec2f& point : excludedPoints) {
        const cv::Point centre(static_cast<int>(point.x), static_cast<int>(point.y));
        cv::circle(frame, centre, 2, white, -1, 8, 0);
    }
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
