/*
 * Tracks whether frames keep arriving. A new frame clears the lost state and prints a recovery
 * line only if the camera was lost. A silence longer than lostAfter, after at least one frame,
 * marks it lost and prints once.
 */
#include "cameraWatch.h"

cameraWatch::result cameraWatch::update(double now, bool newFrame) {
    result r;
    if (newFrame) {
        if (lost) r.line = "camera back: new frames arrive";
        delivered = true;
        lastFrameTime = now;
        lost = false;
    } else if (delivered && !lost && now - lastFrameTime > lostAfter) {
        r.line = "camera lost: no new frame for more than 1 s";
        lost = true;
    }
    r.lost = lost;
    return r;
}
