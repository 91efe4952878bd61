#pragma once
// The decisions behind one drawn frame, as functions of their inputs: the
// start screen's texts, timing and loading bar, the live portrait's labels
// and fading face box, the debug thumbnails' places and the rotation warning.

#include "ofGeometry.h"

#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Start screen
enum startScreenRole { startTitle, startVersionLabel, startLoading, startHint1, startHint2, startRoleCount };

// The text of a role in a language (0 Spanish, 1 English); any other value,
// which only an edited settings file can hold, shows the Spanish texts.
const std::string& startScreenText(int language, int role);
bool startScreenShowing(float now, float start, float duration);   // elapsed time below the duration
int startScreenBarLength(float elapsed, float duration);   // 60 pixels shrinking to 0, truncated
int centredTextX(float width);                             // -(int(width) / 2)

// ---------------------------------------------------------------------------
// Live portrait
struct liveLabels {
    std::string prediction;                                // followed by the current student
    std::string confidence;                                // followed by the recognizer's distance
};
// The label texts of a language; false for a language without labels.
bool liveLabelsFor(int language, liveLabels& labels);
// The face box's opacity: opaque while a face is found, then falling linearly
// to 0 over the wait and on below it.
float faceBoxAlpha(bool found, float sinceLastFace, float faceLostZoomWait);

// ---------------------------------------------------------------------------
// Debug view
struct thumbnailPlace {
    int label;
    float x, y;
};
// One 50 x 50 thumbnail per label with predictions, eleven to a row.
std::vector<thumbnailPlace> thumbnailPlaces(const int* predictionCount, int labels);

// ---------------------------------------------------------------------------
// Panels: a rotation changed by an odd number of quarter turns since start-up
// needs a restart, said while the panels are open.
bool rotationWarningShown(bool guiVisible, int camRotateAmt, int rotateCam);
