/*
 * Turns one face's stored shape into input-image points and outlines. getImagePoints maps each
 * part through the tracker's landmarkToInput geometry, which is read through the pointer at call
 * time, so the points follow the tracker's current input info. getImageFeature picks the feature's
 * point numbers and joins those points into a polyline.
 */
#include "FaceTrackerLandmarks.h"

#include <numeric>
#include <utility>

namespace {

// The face's outer contour: the brows from left to right, then the jaw back
// from the right ear to the left.
const int faceOutline[27] = {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 16, 15, 14, 13,
                             12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0};

// Inclusive on both ends: pointRange(36, 39) yields 36, 37, 38, 39.
std::vector<int> pointRange(int first, int last) {
    std::vector<int> indices(last - first + 1);
    std::iota(indices.begin(), indices.end(), first);
    return indices;
}

}  // namespace

FaceTrackerLandmarks::FaceTrackerLandmarks(dlib::full_object_detection shape, FaceTrackerInputInfo& info)
    : shape(std::move(shape)), info(&info) {}

std::vector<glm::vec2> FaceTrackerLandmarks::getImagePoints() const {
    std::vector<glm::vec2> points;
    points.reserve(shape.num_parts());
    // Part order is kept, so index i of the result is landmark i, which the point numbers from
    // getFeatureIndices rely on.
    for (unsigned long i = 0; i < shape.num_parts(); ++i) {
        const dlib::point& p = shape.part(i);
        points.push_back(info->toInput(static_cast<float>(p.x()), static_cast<float>(p.y())));
    }
    return points;
}

// Converts every part on each call, then keeps only the feature's points; getFeature indexes them
// directly, so the shape must hold all 68 parts.
ofPolyline FaceTrackerLandmarks::getImageFeature(Feature feature) const {
    return getFeature(feature, getImagePoints());
}

std::vector<int> FaceTrackerLandmarks::getFeatureIndices(Feature feature) {
    switch (feature) {
        case LEFT_EYE_UPPER: return pointRange(36, 39);
        case RIGHT_EYE_UPPER: return pointRange(42, 45);
        case LEFT_BROW: return pointRange(17, 21);
        case RIGHT_BROW: return pointRange(22, 26);
        case LEFT_EYE: return pointRange(36, 41);
        case RIGHT_EYE: return pointRange(42, 47);
        case LEFT_JAWLINE: return pointRange(0, 8);
        case RIGHT_JAWLINE: return pointRange(8, 16);
        case JAWLINE: return pointRange(0, 16);
        case MOUTH_OUTER: return pointRange(48, 59);
        case MOUTH_INNER: return pointRange(60, 67);
        case NOSE_RIDGE: return pointRange(27, 30);
        case NOSE_BOTTOM: return pointRange(31, 35);
        case OUTLINE: return std::vector<int>(std::begin(faceOutline), std::end(faceOutline));
        case ALL_POINTS: return pointRange(0, 67);
    }
    return pointRange(36, 39);
}

bool FaceTrackerLandmarks::isClosedFeature(Feature feature) {
    return feature == LEFT_EYE || feature == RIGHT_EYE || feature == MOUTH_OUTER || feature == MOUTH_INNER ||
           feature == OUTLINE;
}
