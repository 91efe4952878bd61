/*
 * Turns the inputs of one drawn frame into what it shows: texts picked by language from a two-row
 * table, elapsed times mapped onto a bar length and an alpha, packed debug thumbnail slots and a
 * rotation parity check. None of them keeps state; the caller passes the clock and the settings.
 */
#include "scene.h"

#include "ofUtils.h"

namespace {
const std::string startTexts[2][startRoleCount] = {
    {"Ostravana", "versión ", "cargando", "Favor mover la cámara en ángulo",
     "para alinear al espectador con la pantalla."},
    {"Ostravane", "version ", "loading", "Please angle the camera so that viewers", "are in line with the display."},
};
constexpr float thumbnailSize = 50;
constexpr float thumbnailRowEnd = 500;                     // past this x a new row begins
}  // namespace

const std::string& startScreenText(int language, int role) {
    // Any value other than 1 selects row 0.
    const int row = language == 1 ? 1 : 0;
    return startTexts[row][role];
}

bool startScreenShowing(float now, float start, float duration) {
    return now - start < duration;
}

int startScreenBarLength(float elapsed, float duration) {
    // ofMap is unclamped here: an elapsed time of 0 gives 60 and half the duration gives 30; past
    // the duration the result turns negative.
    return static_cast<int>(ofMap(elapsed, 0, duration, 60, 0, false));
}

int centredTextX(float width) {
    // A width of 101.7 truncates to 101, then 101 / 2 = 50, giving -50.
    return -(static_cast<int>(width) / 2);
}

bool liveLabelsFor(int language, liveLabels& labels) {
    if (language == 0) {
        labels = {"prediccion # ", "confianza # "};
        return true;
    }
    if (language == 1) {
        labels = {"prediction # ", "confidence # "};
        return true;
    }
    return false;
}

float faceBoxAlpha(bool found, float sinceLastFace, float faceLostZoomWait) {
    // Unclamped: half the wait gives 127.5, and past the wait the alpha goes below 0.
    return found ? 255.0f : ofMap(sinceLastFace, 0, faceLostZoomWait, 255, 0, false);
}

std::vector<thumbnailPlace> thumbnailPlaces(const int* predictionCount, int labels) {
    std::vector<thumbnailPlace> places;
    float cx = 0, cy = 0;
    for (int i = 0; i < labels; ++i) {
        if (predictionCount[i] <= 0) continue;
        places.push_back({i, cx, cy});
        cx += thumbnailSize;
        // Labels without predictions take no slot. The eleventh slot sits at x = 500; cx then
        // reaches 550, which is past 500 and starts a new row.
        if (cx > thumbnailRowEnd) {
            cy += thumbnailSize;
            cx = 0;
        }
    }
    return places;
}

bool rotationWarningShown(bool guiVisible, int camRotateAmt, int rotateCam) {
    // Only parity counts: 1 against 3 shows nothing, while 1 against 2 shows the warning.
    return guiVisible && camRotateAmt % 2 != rotateCam % 2;
}
