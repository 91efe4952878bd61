#include "ofApp.h"

#include "scene.h"

#include <iostream>

// ---------------------------------------------------------------------------
// Start-up, in its fixed order. The slowest files, the landmark model, the
// portraits and the stored recognition model, are read on worker threads from
// the start (while the names are printed with their pauses, say) and taken
// over at their own steps, where a read's error is raised. Everything else,
// the kit's and OpenGL's work (textures) included, stays on the main thread.
// When a step fails, leaving setup() waits for the reads still running (the
// futures' destructors) and drops their results: no thread outlives it.

void ofApp::setup() {
    std::future<FaceTrackerModel> landmarkModel = startReadingLandmarkModel();
    std::future<imageGrid::decodedPortraits> portraits = startDecodingPortraits();
    std::future<FaceRecognizer::StoredModel> storedModel = startReadingStoredModel();
    setupVersion();
    setupWindow();
    setupGallery(portraits);
    setupPanels();
    afterPanelsLoaded();
    freezeRotation();
    setupCamera();
    setupFrameSize();
    setupFonts();
    clampLiveZoom();
    grid.updateFBO();
    setupPickedPortraitGeometry();
    setupRecognizer(storedModel);
    setupTracker(landmarkModel);
    vote.resetFaces(std::cout);
    setupLivePortrait();
    setupStages();
    loadInfoText();
    finishStartup();
    timing.openFromEnvironment();
}

// ---------------------------------------------------------------------------
// Main loop. A new camera frame is prepared, with the eye points excluded so
// far painted in, and handed to the tracker. With a face, the oldest face is
// read, cut out and followed by the live portrait; while no student is
// decided its crop is recognised and the prediction goes to the vote.
// Without one, the live portrait eases back and the student is released. The
// still-eye exclusion then looks at the last face found. While the camera
// counts as lost, every turn goes the way of a frame without a face, on the
// last frame. Presence and stages run on every turn.

void ofApp::update() {
    frameTimes::scope timed(timing, frameTimes::update);
    fps = static_cast<int>(ofGetFrameRate());
    applyLivePortraitSize();
    grabber.update();
    const bool newFrame = grabber.isFrameNew();
    watchCamera(newFrame);
    if (newFrame) {
        const cv::Mat frame = prepareCameraFrame(grabber.getPixels(), stillEyes.points());
        if (trackFaces(frame)) {
            face = readFace(face, frame);
            const bool cropped = cropFace(frame, face.faceRect);
            followFace(frame, face.faceRect);
            if (vote.statistics().isDecided()) {
                vote.useDecidedStudent();
            } else if (cropped) {
                frameTimes::scope recognising(timing, frameTimes::recognition);
                vote.recordPrediction(recognizeFace(faceImage));
            } else {
                vote.skipFace();
            }
        } else {
            loseFace(frame);
        }
        stillEyes.newFrame(ofGetElapsedTimef(), face, exclusionDuration);
    } else if (cameraState.isLost()) {
        loseFace(ofxCv::toCv(camImage));                    // the last prepared frame stands in
    }
    frameTimes::scope staged(timing, frameTimes::stages);
    updatePresence(faceInView(), ofGetElapsedTimef());
    updateStages(ofGetElapsedTimef());
}

// A frame without a face, or a turn of a lost camera on its last frame.
void ofApp::loseFace(const cv::Mat& frame) {
    easeLiveCropBack(frame);
    vote.releaseStudent();
}

ofApp::screenState ofApp::screen() const {
    return {startScreenShowing(ofGetElapsedTimef(), startScreenStart, startScreenDuration), guiVisible, isFullscreen};
}

// ---------------------------------------------------------------------------
// Shutdown: a rotation changed while running is kept for the next start;
// the tracker's worker ends before the tracker goes.

void ofApp::exit() {
    if (camRotateAmt != rotateCam) saveGui();
    tracker.waitForThread(true, -1);
}
