#pragma once
// FaceTrackerInputInfo: the geometry between the frame handed to
// FaceTracker::update (the input image) and the tracker's work image, on which
// faces are detected and landmarks placed (the input after the tracker's
// optional downscale and quarter turn). landmarkToInput sends a work-image
// point back to input-image pixels; intrinsics is a rough pinhole model of the
// input camera.
//
// Thread safety: a plain value, built and read on the main thread only. The
// tracker replaces its own copy by assignment, so pointers to that copy held by
// the tracked faces stay valid and see the new geometry.
//
// The five-argument constructor is defined in FaceTracker.cpp, beside the
// tracker that builds it.

#include "ofxCv.h"

#include <glm/glm.hpp>

class FaceTrackerInputInfo {
public:
    // ---------------------------------------------------------------------
    // Construction
    FaceTrackerInputInfo() = default;                      // sizes 0, rotation 0, identity, intrinsics unset
    FaceTrackerInputInfo(int inputWidth, int inputHeight, int landmarkWidth, int landmarkHeight, int rotation);

    // ---------------------------------------------------------------------
    // Mapping
    glm::vec2 toInput(float x, float y) const;            // a work-image point in input-image pixels

    // ---------------------------------------------------------------------
    // Geometry, read directly
    int inputWidth = 0;                                    // input image, pixels
    int inputHeight = 0;
    int landmarkWidth = 0;                                 // work image, pixels
    int landmarkHeight = 0;
    int rotation = 0;                                      // degrees the work image was turned
    glm::mat4 landmarkToInput{1.0f};                       // column-major: m[column][row]
    ofxCv::Intrinsics intrinsics;
};

inline glm::vec2 FaceTrackerInputInfo::toInput(float x, float y) const {
    const glm::mat4& m = landmarkToInput;
    return {m[0][0] * x + m[1][0] * y + m[3][0], m[0][1] * x + m[1][1] * y + m[3][1]};
}
