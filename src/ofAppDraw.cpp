// One drawn frame: the start screen, or the scene (live portrait, grid,
// camera debug view, picked portrait with the information text, per-label
// debug bars), then the panels, the status marks and the rotation warning.
// Everything up to the debug bars is drawn at 0.4 scale when not fullscreen.
// Each step sets the colour and fill it needs; every matrix pushed is popped.

#include "infoText.h"
#include "ofApp.h"
#include "scene.h"

#include <string>

// ---------------------------------------------------------------------------
// The frame

void ofApp::draw() {
    {
        frameTimes::scope timed(timing, frameTimes::draw);
        drawFrame();
    }
    timing.endTurn(ofGetElapsedTimef(), faceInView());
}

void ofApp::drawFrame() {
    ofBackground(255, 255);
    if (startScreenShowing(ofGetElapsedTimef(), startScreenStart, startScreenDuration)) {
        drawPreview([this] { drawStartScreen(); });
        return;                                            // no panels, marks or warning
    }
    drawPreview([this] { drawScene(); });
    if (guiVisible) drawPanels();
    drawStatusMarks();
    if (rotationWarningShown(guiVisible, camRotateAmt, rotateCam)) drawRotationWarning();
}

// Anchored at the window's top-left corner.
void ofApp::drawPreview(const std::function<void()>& step) {
    if (isFullscreen) {
        step();
        return;
    }
    ofScopedMatrix preview;
    ofScale(0.4f, 0.4f, 1);
    step();
}

void ofApp::drawScene() {
    if (liveFaceFound && showLivePortrait) drawLivePortrait();
    drawGrid();
    if (showCamera) drawCameraDebug();
    if (liveFaceFound) drawPickedPortrait();
    if (showCamera) drawLabelBars();
}

// ---------------------------------------------------------------------------
// Start screen: title, version and a shrinking loading bar, then the camera
// picture with the crop and the face box, and a hint on aiming the camera.

void ofApp::drawStartScreen() {
    ofScopedMatrix origin;
    ofTranslate(static_cast<float>(ofGetWidth() / 2), 500, 0);
    ofSetColor(0);
    ofFill();
    drawCentred(startScreenText(language, startTitle), -80);
    drawCentred(startScreenText(language, startVersionLabel) + versionNum, -50);
    const std::string& loading = startScreenText(language, startLoading);
    drawCentred(loading, -20);
    const int hw = static_cast<int>(font.stringWidth(loading)) / 2;
    const int bar = startScreenBarLength(ofGetElapsedTimef() - startScreenStart, startScreenDuration);
    ofDrawRectangle(static_cast<float>(hw + 70), -28, static_cast<float>(-bar), 2);
    const int y4 = static_cast<int>(camImage.getHeight() + 40);
    drawCentred(startScreenText(language, startHint1), y4);
    drawCentred(startScreenText(language, startHint2), y4 + 30);

    ofScopedMatrix picture;
    ofTranslate(-camImage.getWidth() * 0.5f, 0, 0);
    ofSetColor(255);
    camImage.draw(0, 0);
    outline(liveRect, 255, 255);
    if (faceInView()) {
        tracker.draw(0, 0, camWidth, camHeight);
        outline(face.faceRect, 255, 255);
    }
}

void ofApp::drawCentred(const std::string& text, int y) {
    font.drawString(text, static_cast<float>(centredTextX(font.stringWidth(text))), static_cast<float>(y));
}

void ofApp::outline(const ofRectangle& rect, int gray, int alpha) {
    ofSetColor(gray, gray, gray, alpha);
    ofNoFill();
    ofDrawRectangle(rect);
}

// ---------------------------------------------------------------------------
// Live portrait: the crop scaled to its panel size, labels above the face and
// a face box that fades where the face was last seen. A crop of no height
// has no scale from camera to portrait pixels and draws nothing.

void ofApp::drawLivePortrait() {
    if (!(liveRect.getHeight() > 0)) return;
    ofScopedMatrix placed;
    ofTranslate(static_cast<float>(livePortrait_x), static_cast<float>(livePortrait_y), 0);
    ofSetColor(255, 255, 255, 255);
    livePortraitImage.draw(0, 0, static_cast<float>(livePortrait_w), static_cast<float>(livePortrait_h));
    const float s = livePortraitImage.getHeight() / liveRect.getHeight();
    const bool found = faceInView();
    if (found) drawLiveLabels(s);
    ofScale(s, s, 1);
    ofTranslate(-liveRect.x, -liveRect.y, 0);
    const float faceAlpha = faceBoxAlpha(found, ofGetElapsedTimef() - presence.getLastFaceSeenTime(), faceLostZoomWait);
    if (found) {
        outline(face.faceRect, 200, 255);
        tracker.draw(0, 0, camWidth, camHeight);
        ofTranslate(-0.2f, -0.2f, 0);
        outline(face.faceRect, 255, static_cast<int>(faceAlpha));
        tracker.draw(0, 0, camWidth, camHeight);
    } else {
        ofScopedStyle style;
        outline(face.faceRect, 200, static_cast<int>(faceAlpha));
        ofTranslate(-0.2f, -0.2f, 0);
        outline(face.faceRect, 255, static_cast<int>(faceAlpha));
    }
}

// Drawn twice, grey one pixel to the right first, as a drop shadow.
void ofApp::drawLiveLabels(float s) {
    liveLabels labels;
    if (!liveLabelsFor(language, labels)) return;
    const float dx = (face.faceRect.x - liveRect.x) * s;
    const float dy = (face.faceRect.y - liveRect.y) * s;
    const std::string line1 = labels.prediction + std::to_string(vote.getCurrentStudent());
    const std::string line2 = labels.confidence + ofToString(recognizer.getConfidence());
    ofSetColor(200, 200, 200, 255);
    ofDrawBitmapString(line1, dx + 1, dy - 20);
    ofDrawBitmapString(line2, dx + 1, dy - 5);
    ofSetColor(255, 255, 255, 255);
    ofDrawBitmapString(line1, dx, dy - 20);
    ofDrawBitmapString(line2, dx, dy - 5);
}

// ---------------------------------------------------------------------------
// Grid: the overview while a viewer is present, else the zoomed grid with the
// grid point p drawn at the window centre + zoom * (p + translation).

void ofApp::drawGrid() {
    frameTimes::scope timed(timing, frameTimes::grid);
    ofScopedMatrix placed;
    if (liveFaceFound) {
        ofTranslate(0, static_cast<float>(smallGrid_y), 0);
        grid.drawSmall(0, 0);
        return;
    }
    const float zoom = stages.getZoomCurrent();
    const ofVec3f translation = stages.getGridTranslation();
    ofTranslate(static_cast<float>(ofGetWidth() / 2), static_cast<float>(ofGetHeight() / 2), 0);
    ofScale(zoom, zoom, 1);
    ofTranslate(translation.x, translation.y, 0);
    ofSetColor(255);
    grid.draw(0, 0);
}

// ---------------------------------------------------------------------------
// Camera debug view: the prepared frame with landmarks, crop and face box, the
// predicted person beside the box, and the face crop below the frame.

void ofApp::drawCameraDebug() {
    ofScopedMatrix view;
    ofSetColor(255);
    camImage.draw(0, 0);
    tracker.draw(0, 0, camWidth, camHeight);
    outline(liveRect, 255, 255);
    if (faceInView()) {
        outline(face.faceRect, 255, 255);
        const int prediction = recognizer.getPrediction();
        if (prediction > 0) {
            recognizer.drawImageOfPerson(prediction, ofVec3f(face.faceRect.x - 50, face.faceRect.y - 50, 0), 50, 50);
            ofSetColor(255);
            ofDrawBitmapString("prediction # " + std::to_string(prediction), face.faceRect.x, face.faceRect.y - 70);
            ofDrawBitmapString("confidence # " + ofToString(recognizer.getConfidence()), face.faceRect.x,
                               face.faceRect.y - 50);
        }
    }
    ofSetColor(255);
    faceImage.draw(0, static_cast<float>(camHeight));
}

// ---------------------------------------------------------------------------
// Picked portrait, its names and the information text

void ofApp::drawPickedPortrait() {
    const ofVec3f pos(static_cast<float>(pickedPortrait_x), static_cast<float>(pickedPortrait_y), 0);
    const float scale = pickedP_scaler;
    static const ofImage none;
    const int currentStudent = vote.getCurrentStudent();
    const bool known = currentStudent >= 0 && currentStudent < static_cast<int>(grid.images.size());
    pickedPortrait.drawOnePortrait(known ? grid.images[currentStudent] : none, currentStudent, pos, scale);
    pickedPortrait.drawOneBigFont(currentStudent, pos, scale, grid.getFirstName(currentStudent),
                                  grid.getLastName(currentStudent));
    ofScopedStyle style;
    drawInfoText(language);
}

void ofApp::drawInfoText(int lang) {
    ofSetColor(0);
    ofFill();
    const recognitionStats& stats = vote.statistics();
    const int currentStudent = vote.getCurrentStudent();
    infoTextValues v;
    v.x = infoText_x;
    v.y = infoText_y;
    v.lineHeight = infoText_lineHeight;
    v.currentStudentConfidence = vote.getCurrentStudentConfidence();
    v.minConfidence = stats.minConfidence();
    v.maxConfidence = stats.maxConfidence();
    v.studentDecided = stats.isDecided();
    v.firstName = grid.getFirstName(currentStudent);
    v.lastName = grid.getLastName(currentStudent);
    const auto boldWidth = [this](const std::string& text) { return fontBold.stringWidth(text); };
    for (const infoSegment& segment : layoutInfoText(infoTextLines, lang, v, boldWidth)) {
        (segment.bold ? fontBold : font).drawString(segment.text, segment.x, segment.y);
    }
}

// ---------------------------------------------------------------------------
// Per-label debug bars and thumbnails: predictions stand up from H - 100,
// the normalised distance sum hangs down from H - 40.

void ofApp::drawLabelBars() {
    const recognitionStats& stats = vote.statistics();
    const int W = ofGetWidth();
    const int H = ofGetHeight();
    ofNoFill();
    const int n = std::min(recognizer.getUniquePersonCount(), recognitionStats::maxLabels);
    if (n > 0) {
        const float bw = static_cast<float>(W) / static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            const float x = static_cast<float>(i) * bw;
            ofSetColor(0);
            ofDrawRectangle(x, static_cast<float>(H - 100), bw, static_cast<float>(-stats.predictionCounts()[i]));
            const float sum = ofNormalize(stats.confidenceSum(i), stats.minConfidence(), stats.maxConfidence());
            ofDrawRectangle(x, static_cast<float>(H - 40), bw, 40 * sum);
            ofSetColor(255);
            recognizer.drawImageOfPerson(i, x, static_cast<float>(H - 80), bw, bw);
        }
    }
    ofSetColor(255);
    ofScopedMatrix thumbnails;
    ofTranslate(640, 0, 0);
    for (const thumbnailPlace& place : thumbnailPlaces(stats.predictionCounts(), std::max(n, 0))) {
        recognizer.drawImageOfPerson(place.label, place.x, place.y, 50, 50);
    }
}

// ---------------------------------------------------------------------------
// At full size: panels, status marks, rotation warning

void ofApp::drawPanels() {
    ofxPanel* const panels[] = {&guiMain,         &usbCam,  &guiLivePortrait, &guiTracking,
                                &guiPickedPortrait, &guiGrid, &guiGridMovement, &guiInfoText};
    for (ofxPanel* panel : panels) panel->draw();
    ofSetColor(0);
    ofDrawBitmapString("used method " + recognizer.getMethodName() + " with " +
                           std::to_string(recognizer.getUniquePersonCount()) + " people",
                       10, static_cast<float>(ofGetHeight() - 155));
}

void ofApp::drawStatusMarks() {
    const float y = static_cast<float>(ofGetHeight() - 5);
    ofSetColor(0);
    ofFill();
    if (faceInView()) ofDrawRectangle(0, y, 5, 5);
    if (vote.statistics().isDecided()) ofDrawRectangle(15, y, 5, 5);
}

void ofApp::drawRotationWarning() {
    const float H2 = static_cast<float>(ofGetHeight() / 2);
    ofSetColor(255, 0, 0);
    ofFill();
    fontBold.drawString("You selected a new camera rotation value.", 40, H2);
    fontBold.drawString("Pleas exit the software and restart it, only then will the new setting take effect.", 40,
                        H2 + 30);
}
