#include "ofApp.h"

// ---------------------------------------------------------------------------
// Start-up, in its fixed order. The landmark model, the slowest file to read,
// is read on a worker thread from the start and taken over at the tracker's
// step. Everything else, the kit's and OpenGL's work included, stays on the
// main thread. When an earlier step fails, leaving setup() waits for the read
// to end (the future's destructor) and drops its result: no thread outlives it.

void ofApp::setup() {
    std::future<FaceTrackerModel> landmarkModel =
        std::async(std::launch::async, FaceTrackerModel::load,
                   ofToDataPath("model/shape_predictor_68_face_landmarks.dat"));
    setupVersion();
    setupWindow();
    setupGallery();
    setupPanels();
    afterPanelsLoaded();
    freezeRotation();
    setupCamera();
    setupFrameSize();
    setupFonts();
    clampLiveZoom();
    grid.updateFBO();
    setupPickedPortraitGeometry();
    setupRecognizer();
    setupTracker(landmarkModel);
    facesReset = false;
    resetFaces();
    setupLivePortrait();
    setupStages();
    loadInfoText();
    finishStartup();
    timing.openFromEnvironment();
}

// ---------------------------------------------------------------------------
// Main loop

void ofApp::update() {
    frameTimes::scope timed(timing, frameTimes::update);
    fps = static_cast<int>(ofGetFrameRate());
    applyLivePortraitSize();
    updateCamera();
    frameTimes::scope staged(timing, frameTimes::stages);
    updatePresence(tracker.getFound(), ofGetElapsedTimef());
    updateStages(ofGetElapsedTimef());
}

// ---------------------------------------------------------------------------
// Shutdown: a rotation changed while running is kept for the next start;
// the tracker's worker ends before the tracker goes.

void ofApp::exit() {
    if (camRotateAmt != rotateCam) saveGui();
    tracker.waitForThread(true, -1);
}
