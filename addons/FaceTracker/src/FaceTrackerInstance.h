#pragma once
// FaceTrackerInstance: one tracked face of the tracker's latest landmark pass:
// its persistent label, the rectangle tracker's age of that label, its face
// rectangle in work-image pixels and its 68 landmarks.
//
// Thread safety: a value of the main thread. Like its landmarks it points to
// the tracker's FaceTrackerInputInfo (not owned) and is valid only while that
// tracker lives; each landmark pass replaces every instance, so callers copy
// the outlines and rectangles they keep.

#include "FaceTrackerInputInfo.h"
#include "FaceTrackerLandmarks.h"
#include "ofGeometry.h"

#include <dlib/geometry/rectangle.h>
#include <dlib/image_processing/full_object_detection.h>

class FaceTrackerInstance {
public:
    // ---------------------------------------------------------------------
    // Construction: builds the landmarks from shape and info.
    FaceTrackerInstance(int label, int age, dlib::full_object_detection shape, dlib::rectangle faceRegion,
                        FaceTrackerInputInfo& info);

    // ---------------------------------------------------------------------
    // Queries
    int getLabel() const { return label; }
    FaceTrackerLandmarks& getLandmarks() { return landmarks; }
    const FaceTrackerLandmarks& getLandmarks() const { return landmarks; }
    ofRectangle getBoundingBox() const;                    // the face rectangle in input-image pixels

private:
    int label;                                             // persistent across detections
    int age;                                               // detections the label has lived through
    FaceTrackerLandmarks landmarks;
    dlib::rectangle faceRegion;                            // work-image pixels; right and bottom one past the face
    FaceTrackerInputInfo* info;                            // the tracker's, not owned
};
