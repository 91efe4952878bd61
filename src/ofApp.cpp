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
    loadInfoText();
    finishStartup();
}

// ---------------------------------------------------------------------------
// Main loop

void ofApp::update() {
    fps = static_cast<int>(ofGetFrameRate());
    updateCamera();
    grid.update();
    pickedPortrait.update();
}

void ofApp::draw() {
    ofBackground(255, 255);
}

// ---------------------------------------------------------------------------
// Shutdown: a rotation changed while running is kept for the next start;
// the tracker's worker ends before the tracker goes.

void ofApp::exit() {
    if (camRotateAmt != rotateCam) saveGui();
    tracker.waitForThread(true, -1);
}

// ---------------------------------------------------------------------------
// Input

// The press handlers do nothing: every action happens on release.
void ofApp::keyPressed(int) {}

void ofApp::keyReleased(int) {}

void ofApp::mousePressed(int, int, int) {}

void ofApp::mouseReleased(int, int, int) {}
