// The camera half of a turn: the new frame is turned, mirrored or flipped and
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
// One turn

void ofApp::updateCamera() {
    grabber.update();
    if (!grabber.isFrameNew()) return;
    prepareCameraFrame();
    if (tracker.getFound()) {
        readFace();
        bool cropped = false;
        {
            frameTimes::scope timed(timing, frameTimes::crop);
            cropped = cropFace();
            followFace();
        }
        if (vote.statistics().isDecided()) {
            vote.useDecidedStudent();
        } else if (cropped) {
            frameTimes::scope timed(timing, frameTimes::recognition);
            vote.recordPrediction(recognizeFace());
        } else {
            vote.skipFace();
        }
    } else {
        frameTimes::scope timed(timing, frameTimes::crop);
        easeLiveCropBack();
        vote.releaseStudent();
    }
    stillEyes.newFrame(ofGetElapsedTimef(), face, exclusionDuration);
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

void ofApp::prepareCameraFrame() {
    {
        frameTimes::scope timed(timing, frameTimes::prepare);
        prepareFrame(grabber.getPixels(), rotateCam, mirror, flip, stillEyes.points(), rotatedPixels);
        ofxCv::copy(ofxCv::toCv(rotatedPixels), camImage);
        camImage.update();
    }
    frameTimes::scope timed(timing, frameTimes::tracking);
    tracker.update(ofxCv::toCv(camImage), cv::Rect());
}

// ---------------------------------------------------------------------------
// The oldest face

void ofApp::readFace() {
    const int label = tracker.getOldestLabel();
    face = nextFace(face, ofVec2f(tracker.getLeftEye(label).getCentroid2D()),
                    ofVec2f(tracker.getRightEye(label).getCentroid2D()),
                    faceInputClip(tracker.getBoundingBox(label), camImage.getWidth(), camImage.getHeight()));
}
