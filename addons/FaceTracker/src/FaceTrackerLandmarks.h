#pragma once
// FaceTrackerLandmarks: the 68 landmark points of one face, as the shape
// predictor placed them in work-image pixels, and the points and outlines of
// named facial features in input-image pixels.
//
// Thread safety: a value of the main thread. It keeps a pointer to the
// tracker's FaceTrackerInputInfo (not owned), which only the main thread
// changes; the landmarks must not outlive the tracker that made them.

#include "FaceTrackerInputInfo.h"
#include "ofGeometry.h"

#include <dlib/image_processing/full_object_detection.h>

#include <vector>

class FaceTrackerLandmarks {
public:
    // Point groups of the 68-point model. Any other value means the
    // LEFT_EYE_UPPER points, as an open outline.
    enum Feature : int {
        LEFT_EYE_UPPER = 0,
        RIGHT_EYE_UPPER = 1,
        LEFT_BROW = 2,
        RIGHT_BROW = 3,
        LEFT_EYE = 4,
        RIGHT_EYE = 5,
        LEFT_JAWLINE = 6,
        RIGHT_JAWLINE = 7,
        JAWLINE = 8,
        MOUTH_OUTER = 9,
        MOUTH_INNER = 10,
        NOSE_RIDGE = 11,
        NOSE_BOTTOM = 12,
        OUTLINE = 13,
        ALL_POINTS = 14,
    };

    // ---------------------------------------------------------------------
    // Construction: copies the shape, keeps the address of info.
    FaceTrackerLandmarks(dlib::full_object_detection shape, FaceTrackerInputInfo& info);

    // ---------------------------------------------------------------------
    // Points and outlines in input-image pixels
    std::vector<glm::vec2> getImagePoints() const;        // one per part, in part order
    ofPolyline getImageFeature(Feature feature) const;     // the feature's outline over getImagePoints()

    // ---------------------------------------------------------------------
    // Outlines over any point list (a type with x and y members)
    template <class T>
    ofPolyline getFeature(Feature feature, const std::vector<T>& points) const;
    static std::vector<int> getFeatureIndices(Feature feature);   // point numbers, in outline order
    static bool isClosedFeature(Feature feature);          // the eyes, the mouth and the outline

private:
    dlib::full_object_detection shape;                     // work-image pixels
    FaceTrackerInputInfo* info;                            // the tracker's, not owned
};

template <class T>
ofPolyline FaceTrackerLandmarks::getFeature(Feature feature, const std::vector<T>& points) const {
    ofPolyline outline;
    for (int index : getFeatureIndices(feature)) outline.addVertex(points[index].x, points[index].y, 0);
    if (isClosedFeature(feature)) outline.close();
    return outline;
}
