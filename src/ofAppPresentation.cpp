// Viewer presence and the presentation stages, wired to the settings: the
// presence timers confirm or end the viewer, the stage machine runs the idle
// cycle or the overview, and the grid's zoom and translation ease toward the
// stage's targets every turn.

#include "ofApp.h"

#include <iostream>

// ---------------------------------------------------------------------------
// Start-up

// Stage 1 runs on the first turn: its time (zero) is already up.
void ofApp::setupStages() {
    goToID = 0;
    stages.start(defaultZoom_out);
    zoomStage = stageRunning;
}

// ---------------------------------------------------------------------------
// One turn

void ofApp::updatePresence(bool found, float now) {
    const viewerPresence::result r = presence.update(now, found, liveFaceFound, faceFoundDuration, faceLostDuration);
    if (r.confirmed) {
        liveFaceFound = true;
        zoomStage = stageOverview;
        stages.setNextStage(stageOverview);
        std::cout << "zoomStage " << zoomStage.get() << std::endl;
    }
    if (r.ended) {
        liveFaceFound = false;
        zoomStage = stageMidZoom;
        stages.setNextStage(stageMidZoom);
    }
    faceLostTimeDiff = r.faceLostTimeDiff;
    faceFoundTimeDiff = r.faceFoundTimeDiff;
}

stageSettings ofApp::currentStageSettings() const {
    stageSettings s;
    s.defaultZoom_in = defaultZoom_in;
    s.defaultZoom_mid = defaultZoom_mid;
    s.defaultZoom_out = defaultZoom_out;
    s.zoomIn_oneStep = zoomIn_oneStep;
    s.zoomMid_oneStep = zoomMid_oneStep;
    s.zoomOut_oneStep = zoomOut_oneStep;
    return s;
}

void ofApp::updateStages(float now) {
    stageGeometry geometry;
    geometry.portraitWidth = static_cast<float>(grid.getPortraitWidth());
    geometry.portraitHeight = static_cast<float>(grid.getPortraitHeight());
    geometry.windowWidth = static_cast<float>(ofGetWidth());
    geometry.windowHeight = static_cast<float>(ofGetHeight());
    geometry.numberOfImages = grid.getNumberOfImages();
    const stageMachine::turn t = stages.run(now, zoomStage, goToID, currentStageSettings(), geometry,
                                            [](float n) { return ofRandom(n); });
    if (t.ranStage != 0) {
        if (!t.line.empty()) std::cout << t.line << std::endl;
        grid.setDrawExtra(t.drawExtra);
    }
    if (t.zoomStage != zoomStage) zoomStage = t.zoomStage;
    if (t.goToID != goToID) goToID = t.goToID;
    stages.ease(grid.getPortraitPos(goToID), defaultZoom_out, grid_tweenStepping);
    grid.update();
    pickedPortrait.update();
}
