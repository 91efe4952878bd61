#include "presentation.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Presence

void viewerPresence::start(float now, float faceLostDuration) {
    lastFaceSeenTime = now - faceLostDuration;
}

// The comparisons use the exact timers; only the values handed back for the
// panel (and for the next turn's live-crop check) are rounded.
viewerPresence::result viewerPresence::update(float now, bool found, bool viewerPresent, float faceFoundDuration,
                                              float faceLostDuration) {
    result r;
    const float lostFor = now - lastFaceSeenTime;
    const float foundFor = now - lastNoFaceTime;
    r.viewerPresent = viewerPresent;
    if (found) {
        lastFaceSeenTime = now;
        if (foundFor > faceFoundDuration * 0.5f && !r.viewerPresent) {
            r.viewerPresent = true;
            r.confirmed = true;
        }
    } else {
        lastNoFaceTime = now;
    }
    if (lostFor > faceLostDuration && r.viewerPresent) {
        r.viewerPresent = false;
        r.ended = true;
    }
    r.faceLostTimeDiff = std::roundf(lostFor);
    r.faceFoundTimeDiff = std::roundf(foundFor);
    return r;
}

// ---------------------------------------------------------------------------
// The stage table

namespace {
enum class aim { keep, random, first };                    // what a stage does to "goToID"

struct stageRow {
    int stage;
    const char* line;                                      // printed when the stage runs; nullptr for none
    float stageSettings::*zoomTo;                          // nullptr: the zoom target stays
    float stageSettings::*zoomStep;
    float duration;                                        // seconds
    bool offsetToCellMiddle;                               // the offset is half a cell, else none
    float offsetExtraY;                                    // added below the cell's middle
    bool centreOnWindow;                                   // the window-centre term, else none
    bool drawExtra;
    aim goTo;
    int next;
};

const stageRow stageTable[] = {
    {stageZoomedIn, "go to all the way zoomed in; i.e. super big portrait of student", &stageSettings::defaultZoom_in,
     &stageSettings::zoomIn_oneStep, 10, true, 100, false, true, aim::keep, stageMidZoom},
    {stageMidZoom, nullptr, &stageSettings::defaultZoom_mid, &stageSettings::zoomMid_oneStep, 5, true, 0, false, true,
     aim::keep, stageNewStudent},
    {stageNewStudent, "go to new student", nullptr, nullptr, 5, true, 0, false, true, aim::random, stageZoomedIn},
    {stageOverview, "go to overview; i.e see all portraits", &stageSettings::defaultZoom_out,
     &stageSettings::zoomOut_oneStep, 4, false, 0, true, false, aim::first, stageRunning},
};
}  // namespace

// ---------------------------------------------------------------------------
// The machine

void stageMachine::start(float defaultZoom_out) {
    nextStage = stageZoomedIn;
    zoomTo = defaultZoom_out;
}

void stageMachine::setNextStage(int stage) {
    nextStage = stage;
}

// The stages are tested in table order against the value as it stands, and
// each action sets the stage back to running, so at most one runs per turn.
stageMachine::turn stageMachine::run(float now, int zoomStage, int goToID, const stageSettings& settings,
                                     const stageGeometry& geometry, const std::function<float(float)>& random) {
    turn t;
    t.zoomStage = zoomStage;
    t.goToID = goToID;
    if (now - stageStartTime > stageDuration) t.zoomStage = nextStage;
    for (const stageRow& row : stageTable) {
        if (t.zoomStage == row.stage) runStage(row.stage, now, t, settings, geometry, random);
    }
    return t;
}

void stageMachine::runStage(int stage, float now, turn& t, const stageSettings& settings,
                            const stageGeometry& geometry, const std::function<float(float)>& random) {
    const stageRow& row = stageTable[stage - stageZoomedIn];
    stageStartTime = now;
    if (row.line) t.line = row.line;
    if (row.zoomTo) zoomTo = settings.*row.zoomTo;
    if (row.zoomStep) zoomStep = settings.*row.zoomStep;
    stageDuration = row.duration;
    const float pw = geometry.portraitWidth, ph = geometry.portraitHeight;
    gridOffset = row.offsetToCellMiddle ? ofVec3f(pw / 2, ph / 2 + row.offsetExtraY, 0) : ofVec3f(0, 0, 0);
    gridCenter = row.centreOnWindow ? ofVec3f(geometry.windowWidth / 2, geometry.windowHeight / 2, 0)
                                    : ofVec3f(0, 0, 0);
    t.drawExtra = row.drawExtra;
    if (row.goTo == aim::random) t.goToID = static_cast<int>(random(static_cast<float>(geometry.numberOfImages)));
    if (row.goTo == aim::first) t.goToID = 0;
    nextStage = row.next;
    t.ranStage = stage;
    t.zoomStage = stageRunning;
}

void stageMachine::ease(const ofVec3f& aimedCorner, float defaultZoom_out, float grid_tweenStepping) {
    zoomCurrent = zoomCurrent - (zoomCurrent - zoomTo) * zoomStep;
    const float z = zoomCurrent;
    const ofVec3f c = z == 0 ? gridCenter : ofVec3f(gridCenter.x / z, gridCenter.y / z, gridCenter.z / z);
    const ofVec3f target(-aimedCorner.x - gridOffset.x - c.x, -aimedCorner.y - gridOffset.y - c.y,
                         -gridOffset.z - c.z);
    if (zoomTo == defaultZoom_out) {
        gridTranslation = target;
    } else {
        gridTranslation = gridTranslation - (gridTranslation - target) * grid_tweenStepping;
    }
}
