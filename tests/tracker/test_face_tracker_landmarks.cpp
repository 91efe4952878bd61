// Landmark points and the outlines of named facial features.
#include "FaceTrackerLandmarks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Feature = FaceTrackerLandmarks::Feature;

// 68 points whose coordinates tell their number: point i sits at (i, 1000 + i).
dlib::full_object_detection numberedShape() {
    std::vector<dlib::point> parts;
    for (long i = 0; i < 68; ++i) parts.emplace_back(i, 1000 + i);
    return dlib::full_object_detection(dlib::rectangle(0, 1000, 67, 1067), parts);
}

// Both ends are included: range(36, 41) holds six numbers.
std::vector<int> range(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

// The feature is kept as an int so that values outside the enumeration, -1 and 15 below, can be
// cast and tried.
struct FeatureCase {
    int feature;
    std::vector<int> points;
    bool closed;
};

// The brows left to right (17 to 26), then the jaw back from 16 to 0: 27 points.
const std::vector<int> outlinePoints = {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 16, 15, 14, 13,
                                        12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0};

// Only the eyes, both mouth rings and the outline are closed. Values outside the enumeration fall
// back to the upper left eye's four points, left open.
const FeatureCase featureTable[] = {
    {FaceTrackerLandmarks::LEFT_EYE_UPPER, {36, 37, 38, 39}, false},
    {FaceTrackerLandmarks::RIGHT_EYE_UPPER, {42, 43, 44, 45}, false},
    {FaceTrackerLandmarks::LEFT_BROW, range(17, 21), false},
    {FaceTrackerLandmarks::RIGHT_BROW, range(22, 26), false},
    {FaceTrackerLandmarks::LEFT_EYE, range(36, 41), true},
    {FaceTrackerLandmarks::RIGHT_EYE, range(42, 47), true},
    {FaceTrackerLandmarks::LEFT_JAWLINE, range(0, 8), false},
    {FaceTrackerLandmarks::RIGHT_JAWLINE, range(8, 16), false},
    {FaceTrackerLandmarks::JAWLINE, range(0, 16), false},
    {FaceTrackerLandmarks::MOUTH_OUTER, range(48, 59), true},
    {FaceTrackerLandmarks::MOUTH_INNER, range(60, 67), true},
    {FaceTrackerLandmarks::NOSE_RIDGE, range(27, 30), false},
    {FaceTrackerLandmarks::NOSE_BOTTOM, range(31, 35), false},
    {FaceTrackerLandmarks::OUTLINE, outlinePoints, true},
    {FaceTrackerLandmarks::ALL_POINTS, range(0, 67), false},
    {-1, {36, 37, 38, 39}, false},
    {15, {36, 37, 38, 39}, false},
};

// The default geometry maps each point to itself, so vertex k of an outline must sit at (i, 1000 +
// i, 0) for the index i listed, and any misplaced index shows in its coordinates.
TEST(FaceTrackerLandmarks, EveryFeatureHasItsPointsAndClosedFlag) {
    FaceTrackerInputInfo info;
    FaceTrackerLandmarks landmarks(numberedShape(), info);
    for (const FeatureCase& c : featureTable) {
        SCOPED_TRACE("feature " + std::to_string(c.feature));
        Feature feature = static_cast<Feature>(c.feature);
        EXPECT_EQ(FaceTrackerLandmarks::getFeatureIndices(feature), c.points);
        ofPolyline outline = landmarks.getImageFeature(feature);
        EXPECT_EQ(outline.isClosed(), c.closed);
        ASSERT_EQ(outline.size(), c.points.size());
        for (std::size_t k = 0; k < c.points.size(); ++k) {
            EXPECT_EQ(outline[k], glm::vec3(c.points[k], 1000 + c.points[k], 0));
        }
    }
}

TEST(FaceTrackerLandmarks, OutlineRunsFromTheBrowsBackAlongTheJaw) {
    FaceTrackerInputInfo info;
    ofPolyline outline = FaceTrackerLandmarks(numberedShape(), info).getImageFeature(FaceTrackerLandmarks::OUTLINE);
    ASSERT_EQ(outline.size(), 27u);
    EXPECT_TRUE(outline.isClosed());
    EXPECT_EQ(outline[0], glm::vec3(17, 1017, 0));
    EXPECT_EQ(outline[26], glm::vec3(0, 1000, 0));
}

// The list passed in is used instead of the shape: LEFT_EYE takes entries 36 to 41, so the first
// vertex is (0.5 * 36, -36) = (18, -36) and the last is (20.5, -41).
TEST(FaceTrackerLandmarks, FeatureOverAnyPointList) {
    FaceTrackerInputInfo info;
    FaceTrackerLandmarks landmarks(numberedShape(), info);
    std::vector<glm::vec2> points(68);
    for (int i = 0; i < 68; ++i) points[i] = {0.5f * i, -1.0f * i};
    ofPolyline eye = landmarks.getFeature(FaceTrackerLandmarks::LEFT_EYE, points);
    ASSERT_EQ(eye.size(), 6u);
    EXPECT_TRUE(eye.isClosed());
    EXPECT_EQ(eye[0], glm::vec3(18, -36, 0));
    EXPECT_EQ(eye[5], glm::vec3(20.5f, -41, 0));
}

TEST(FaceTrackerLandmarks, ImagePointsWithTheIdentityAreTheShapePoints) {
    FaceTrackerInputInfo info(640, 480, 640, 480, 0);
    std::vector<glm::vec2> points = FaceTrackerLandmarks(numberedShape(), info).getImagePoints();
    ASSERT_EQ(points.size(), 68u);
    for (int i = 0; i < 68; ++i) EXPECT_EQ(points[i], glm::vec2(i, 1000 + i));
}

// Every part sits at (100, 50), so any of them shows the rotation: with a quarter turn and
// matching sides of 480, it maps to (50, 380).
TEST(FaceTrackerLandmarks, ImagePointsAreMappedToTheInput) {
    FaceTrackerInputInfo info(640, 480, 480, 640, 90);
    std::vector<dlib::point> parts(68, dlib::point(100, 50));
    FaceTrackerLandmarks landmarks(dlib::full_object_detection(dlib::rectangle(), parts), info);
    std::vector<glm::vec2> points = landmarks.getImagePoints();
    ASSERT_EQ(points.size(), 68u);
    EXPECT_NEAR(points[0].x, 50, 1e-3);
    EXPECT_NEAR(points[0].y, 380, 1e-3);
}

// The landmarks read info when asked, not when built: after info becomes a half-size geometry,
// point 10 at (10, 1010) comes out doubled as (20, 2020), and LEFT_EYE's first vertex, point 36,
// comes out as (72, 2072).
TEST(FaceTrackerLandmarks, FollowsTheInputInfoItPointsTo) {
    FaceTrackerInputInfo info;
    FaceTrackerLandmarks landmarks(numberedShape(), info);
    info = FaceTrackerInputInfo(640, 480, 320, 240, 0);
    EXPECT_EQ(landmarks.getImagePoints()[10], glm::vec2(20, 2020));
    EXPECT_EQ(landmarks.getImageFeature(FaceTrackerLandmarks::LEFT_EYE)[0], glm::vec3(72, 2072, 0));
}

}  // namespace
