// Start-up steps of the application: version, window, gallery, camera,
// working frame size, fonts and the information text.

#include "ofApp.h"

#include "cameraFrame.h"
#include "fonts.h"
#include "infoText.h"

#include <initializer_list>
#include <iostream>
#include <ostream>
#include <utility>

// ---------------------------------------------------------------------------
// Version, window, gallery

void ofApp::setupVersion() {
    versionNum = "v_25";
    ofLog() << "versionNum " << versionNum;
}

void ofApp::setupWindow() {
    ofSetVerticalSync(true);
    ofSetWindowPosition(0, 0);
    ofSetFullscreen(true);
    isFullscreen = true;
    ofEnableAlphaBlending();
}

std::future<imageGrid::decodedPortraits> ofApp::startDecodingPortraits() {
    return std::async(std::launch::async, imageGrid::decodePortraits);
}

// Throws when the portraits are missing: the installation cannot run without
// them. The portraits decoded in the background are taken over, waiting for
// them if need be.
void ofApp::setupGallery(std::future<imageGrid::decodedPortraits>& portraits) {
    grid.gridColumns = 8;
    grid.gridRows = 6;
    grid.setup(8, 6, [&portraits] { return portraits.get(); });
    grid.setStatistics(&vote.statistics());
    pickedPortrait.setup();
}

// ---------------------------------------------------------------------------
// Camera and working frame size

// The rotation as loaded fixes the working frame size for the whole run.
void ofApp::freezeRotation() {
    camRotateAmt = rotateCam;
    camHeight = 480;
    camWidth = 640;
}

// The first listing only wakes the devices up; the second one is used.
void ofApp::setupCamera() {
    ofLog() << "list all devices";
    grabber.listDevices();
    const std::vector<ofVideoDevice> devices = grabber.listDevices();
    ofLog() << "found " << devices.size() << " cameras attached";
    grabber.setDeviceID(chooseCamera(devices, std::cout));
    grabber.setup(640, 480);
}

// A camera turned by one or three quarter turns gives portrait frames.
void ofApp::setupFrameSize() {
    std::cout << "camRotateAmt " << camRotateAmt << std::endl;
    if (camRotateAmt == 1 || camRotateAmt == 3) {
        std::cout << "camera in portrait mode with" << std::endl;
        std::swap(camWidth, camHeight);
    }
    rotatedPixels.allocate(camWidth, camHeight, OF_IMAGE_COLOR);
    camImage.allocate(camWidth, camHeight, OF_IMAGE_COLOR);
}

// ---------------------------------------------------------------------------
// Fonts and live zoom

// Both fonts are sized once, here; a later size change does not reach them.
void ofApp::setupFonts() {
    setupFont(font, regularFontFile, infoText_fontSize);
    setupFont(fontBold, boldFontFile, infoText_fontSize);
    ofLog() << "loaded fonts helveticaCondBoldSmall + etc";
}

void ofApp::clampLiveZoom() {
    liveZoomIn = ofClamp(liveZoomIn, 0, 1);
    liveZoomOut = ofClamp(liveZoomOut, 0, 1);
}

void ofApp::setupPickedPortraitGeometry() {
    pickedPortrait.setWidth(grid.getPortraitWidth());
    pickedPortrait.setHeight(grid.getPortraitHeight());
    pickedPortrait.setWidthMargin(grid.getPortraitWidthMargin());
    pickedPortrait.setHeightMargin(grid.getPortraitHeightMargin());
}

// ---------------------------------------------------------------------------
// Information text

void ofApp::loadInfoText() {
    std::cout << "load info text" << std::endl;
    infoTextLines = readInfoText("infoText.txt", std::cout);
}

// ---------------------------------------------------------------------------
// Timers and start state, after all loading: the start screen counts from here.

void ofApp::finishStartup() {
    presence.start(ofGetElapsedTimef(), faceLostDuration);
    vote.releaseStudent();
    face = trackedFace();                                  // the first face moves from the origin
    startScreenDuration = 10;
    startScreenStart = ofGetElapsedTimef();
}
