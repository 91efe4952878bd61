#include "ofApp.h"

// ---------------------------------------------------------------------------
// Start-up, in its fixed order

void ofApp::setup() {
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
    setupTracker();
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
