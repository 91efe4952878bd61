#pragma once
// The oldest face as the frames found it, and the static-face exclusion:
// eyes that stayed within a pixel from frame to frame for longer than
// "exclusionDuration" are masked for the rest of the run. Their points are
// kept here, and the frame preparation paints them white into every later
// frame. The clock is an argument, so tests drive it with one of their own.
//
// Thread safety: none; the main thread owns both.

#include "ofGeometry.h"

#include <vector>

// The oldest face of the last frame that had one. Before the first face all is
// zero, so the first face's eye movement is measured from the origin.
struct trackedFace {
    ofVec2f leftEye;                                       // the centre of the eye's landmarks
    ofVec2f rightEye;
    float eyeMovement = 0;                                 // the left eye's distance from the previous face's
    ofRectangle faceRect;                                  // the face box, cut to the frame
};

// The face of a new frame, its eye movement measured from the previous face.
trackedFace nextFace(const trackedFace& previous, const ofVec2f& leftEye, const ofVec2f& rightEye,
                     const ofRectangle& faceRect);

class stillEyeExclusion {
public:
    // One new frame at `now` (seconds) with the last face found: this frame's,
    // or on a frame without one the last before it. A movement below one pixel
    // keeps the eyes still; any other, not a number included, starts the still
    // time again. On the new frames of the tenth of a second after `duration`
    // of stillness the left and then the right eye are appended. A duration of
    // zero or less does nothing at all.
    void newFrame(float now, const trackedFace& face, float duration);

    const std::vector<ofVec2f>& points() const { return excludedEyePoints; }   // in pairs, left eye first
    float stillSince() const { return eyeStillSince; }

private:
    float eyeStillSince = 0;
    std::vector<ofVec2f> excludedEyePoints;
};
