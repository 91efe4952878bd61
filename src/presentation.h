#pragma once
// What the display is doing: the viewer's presence and the stage machine that
// moves the portrait grid's camera. Both take the clock as an argument and
// return what changed, so the application wires them to its settings and
// tests drive them with a clock of their own.
//
// Thread safety: none; both run on the main thread only.

#include "ofGeometry.h"

#include <functional>
#include <string>

// ---------------------------------------------------------------------------
// Presence: two timers, how long a face has been there without a break and how
// long none has been seen. A viewer is confirmed after half of the found
// duration of unbroken presence and ended after the full lost duration.
class viewerPresence {
public:
    struct result {
        float faceLostTimeDiff = 0;                        // rounded to whole seconds, as the panel shows it
        float faceFoundTimeDiff = 0;
        bool viewerPresent = false;                        // the viewer state after this turn
        bool confirmed = false;                            // confirmed this turn
        bool ended = false;                                // ended this turn (checked after the confirmation)
    };

    // The last face counts as seen faceLostDuration ago, so a viewer loaded as
    // present from the settings ends on the first turn.
    void start(float now, float faceLostDuration);
    result update(float now, bool found, bool viewerPresent, float faceFoundDuration, float faceLostDuration);
    float getLastFaceSeenTime() const { return lastFaceSeenTime; }

private:
    float lastFaceSeenTime = 0;
    float lastNoFaceTime = 0;
};

// ---------------------------------------------------------------------------
// Stages of the presentation, the values of "zoomStage".
enum zoomStages {
    stageRunning = -1,                                     // a stage is in progress, or the machine rests
    stageZoomedIn = 1,                                     // all the way in on the aimed student
    stageMidZoom = 2,
    stageNewStudent = 3,                                   // aim at a random student
    stageOverview = 4,                                     // zoom out to see every portrait
};

// The settings the stages read, as they stand this turn.
struct stageSettings {
    float defaultZoom_in = 0, defaultZoom_mid = 0, defaultZoom_out = 0;
    float zoomIn_oneStep = 0, zoomMid_oneStep = 0, zoomOut_oneStep = 0;
};

// The grid and window sizes a stage action needs.
struct stageGeometry {
    float portraitWidth = 0, portraitHeight = 0;           // a full-size cell
    float windowWidth = 0, windowHeight = 0;
    int numberOfImages = 0;
};

// The stage machine: an idle cycle of zoomed in (10 s), mid zoom (5 s) and a
// new student (5 s); the overview once a viewer is confirmed, then rest. It
// also eases the zoom and the grid translation toward the stage's targets.
class stageMachine {
public:
    struct turn {
        int zoomStage = stageRunning;                      // the value to write back to "zoomStage"
        int goToID = 0;                                    // the value to write back to "goToID"
        int ranStage = 0;                                  // the stage whose action ran, 0 for none
        std::string line;                                  // the line the action prints, empty for none
        bool drawExtra = false;                            // the action's wrap-around copies; only when one ran
    };

    void start(float defaultZoom_out);                     // stage 1 next; aims at the overview zoom
    void setNextStage(int stage);                          // a viewer confirmed or ended

    // Takes the next stage when the current one's time is up, then runs at
    // most one stage action. random(n) gives a uniform float in [0, n).
    turn run(float now, int zoomStage, int goToID, const stageSettings& settings, const stageGeometry& geometry,
             const std::function<float(float)>& random);

    // Moves the zoom and the translation a fraction of the way toward their
    // targets; aimedCorner is the aimed portrait's cell corner in grid units.
    // The translation jumps while the zoom target is the overview's zoom.
    void ease(const ofVec3f& aimedCorner, float defaultZoom_out, float grid_tweenStepping);

    int getNextStage() const { return nextStage; }
    float getZoomTo() const { return zoomTo; }
    float getZoomCurrent() const { return zoomCurrent; }
    float getZoomStep() const { return zoomStep; }
    float getStageDuration() const { return stageDuration; }
    ofVec3f getGridTranslation() const { return gridTranslation; }
    ofVec3f getGridOffset() const { return gridOffset; }
    ofVec3f getGridCenter() const { return gridCenter; }

private:
    void runStage(int stage, float now, turn& t, const stageSettings& settings, const stageGeometry& geometry,
                  const std::function<float(float)>& random);

    int nextStage = 0;
    float zoomTo = 0;
    float zoomCurrent = 0;
    float stageStartTime = 0;                              // zero, with the duration: the first turn runs stage 1
    float stageDuration = 0;
    float zoomStep = 0;
    ofVec3f gridTranslation;
    ofVec3f gridOffset;
    ofVec3f gridCenter;
};
