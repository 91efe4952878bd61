/*
 * Measures how far the left eye moved since the previous face, and records the eye pairs once they
 * have stayed still past a duration; nextFace supplies the movement that newFrame reads.
 */
#include "stillEyes.h"

#include <cmath>

trackedFace nextFace(const trackedFace& previous, const ofVec2f& leftEye, const ofVec2f& rightEye,
                     const ofRectangle& faceRect) {
    const float dx = previous.leftEye.x - leftEye.x;
    const float dy = previous.leftEye.y - leftEye.y;
    return {leftEye, rightEye, std::sqrt(dx * dx + dy * dy), faceRect};
}

// The window is compared in double, as the duration's tenth of a second is.
void stillEyeExclusion::newFrame(float now, const trackedFace& face, float duration) {
    if (duration <= 0) return;
    // A movement of one pixel or more, a negative one or NaN restarts the still time.
    if (face.eyeMovement >= 0 && face.eyeMovement < 1) {
        const float still = now - eyeStillSince;
        const double limit = duration;
        // The window is open at both ends: with a duration of 5, a still time of 5.05 appends, and
        // each frame inside that tenth of a second appends another pair.
        if (still > limit && still < limit + 0.1) {
            excludedEyePoints.push_back(face.leftEye);
            excludedEyePoints.push_back(face.rightEye);
        }
    } else {
        eyeStillSince = now;
    }
}
