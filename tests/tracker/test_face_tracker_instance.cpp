// One tracked face: its label, landmarks and box in input-image pixels.
#include "FaceTrackerInstance.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Places 68 points on a diagonal from the region's top-left corner: point i at (left + i, top +
// i), so point 36 of a region at (200, 120) is (236, 156).
dlib::full_object_detection shapeIn(const dlib::rectangle& r) {
    std::vector<dlib::point> parts;
    for (long i = 0; i < 68; ++i) parts.emplace_back(r.left() + i, r.top() + i);
    return dlib::full_object_detection(r, parts);
}

// The tracker builds the face region as (x, y, x + width, y + height).
dlib::rectangle faceRegion(long x, long y, long width, long height) {
    // dlib counts right and bottom inclusively, so this rectangle covers width + 1 pixels, yet the
    // expected boxes keep the width: faceRegion(200, 120, 150, 150) gives a 150x150 box.
    return dlib::rectangle(x, y, x + width, y + height);
}

struct BoxCase {
    const char* name;
    int inputWidth, inputHeight, workWidth, workHeight, rotation;
    dlib::rectangle region;
    ofRectangle box;
};

class InstanceBoundingBox : public testing::TestWithParam<BoxCase> {};

// Both corners are mapped and the box spans them: at rotation 90, (100, 50) goes to (50, 380) and
// (200, 250) to (250, 280), giving x 50, y 280, width 200, height 100.
TEST_P(InstanceBoundingBox, IsTheFaceRegionInInputPixels) {
    const BoxCase& c = GetParam();
    FaceTrackerInputInfo info(c.inputWidth, c.inputHeight, c.workWidth, c.workHeight, c.rotation);
    FaceTrackerInstance face(3, 1, shapeIn(c.region), c.region, info);
    ofRectangle box = face.getBoundingBox();
    EXPECT_NEAR(box.x, c.box.x, 1e-3);
    EXPECT_NEAR(box.y, c.box.y, 1e-3);
    EXPECT_NEAR(box.width, c.box.width, 1e-3);
    EXPECT_NEAR(box.height, c.box.height, 1e-3);
}

// Half size doubles everything: (100, 50, 100, 100) becomes (200, 100, 200, 200). The half turn
// sends (0, 0) to (640, 480) and (100, 50) to (540, 430), so the box starts at (540, 430).
INSTANTIATE_TEST_SUITE_P(
    Geometry, InstanceBoundingBox,
    testing::Values(BoxCase{"identity", 640, 480, 640, 480, 0, faceRegion(200, 120, 150, 150), {200, 120, 150, 150}},
                    BoxCase{"half_size", 640, 480, 320, 240, 0, faceRegion(100, 50, 100, 100), {200, 100, 200, 200}},
                    BoxCase{"quarter_turn", 640, 480, 480, 640, 90, dlib::rectangle(100, 50, 200, 250),
                            {50, 280, 200, 100}},
                    BoxCase{"half_turn", 640, 480, 640, 480, 180, faceRegion(0, 0, 100, 50), {540, 430, 100, 50}},
                    BoxCase{"counter_quarter_turn", 640, 480, 480, 640, 270, dlib::rectangle(100, 50, 200, 250),
                            {390, 100, 200, 100}}),
    [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

TEST(FaceTrackerInstance, KeepsLabelAndLandmarks) {
    FaceTrackerInputInfo info(640, 480, 640, 480, 0);
    dlib::rectangle region = faceRegion(200, 120, 150, 150);
    FaceTrackerInstance face(7, 4, shapeIn(region), region, info);
    EXPECT_EQ(face.getLabel(), 7);
    std::vector<glm::vec2> points = face.getLandmarks().getImagePoints();
    ASSERT_EQ(points.size(), 68u);
    EXPECT_EQ(points[36], glm::vec2(236, 156));
}

// The copy and the original in the vector both follow info: reassigning it to half size after the
// copy doubles the copy's box to (20, 40, 60, 80) and the first landmark to (20, 40), so neither
// kept the geometry it was built with.
TEST(FaceTrackerInstance, CopiesPointToTheSameInputInfo) {
    FaceTrackerInputInfo info(640, 480, 640, 480, 0);
    dlib::rectangle region = faceRegion(10, 20, 30, 40);
    std::vector<FaceTrackerInstance> faces;
    faces.emplace_back(1, 1, shapeIn(region), region, info);
    FaceTrackerInstance copy = faces.front();
    info = FaceTrackerInputInfo(640, 480, 320, 240, 0);
    EXPECT_EQ(copy.getBoundingBox(), ofRectangle(20, 40, 60, 80));
    EXPECT_EQ(faces.front().getLandmarks().getImagePoints()[0], glm::vec2(20, 40));
}

}  // namespace
