// The geometry between the tracker's input frame and its work image.
#include "FaceTrackerInputInfo.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace {

// One mapping case: the sizes and rotation given to the constructor, a point in work-image pixels,
// and where toInput must place it in the input image, each coordinate within 1e-3.
struct MappingCase {
    const char* name;
    int inputWidth, inputHeight, workWidth, workHeight, rotation;
    glm::vec2 workPoint;
    glm::vec2 inputPoint;
};

class InputInfoMapping : public testing::TestWithParam<MappingCase> {};

// For rotation 90 with a 640x480 input and a 480x640 work image, (100, 50) lands at (50, 380): x
// takes the work y, and y is 480 minus the work x; the sides match, so no scale enters.
TEST_P(InputInfoMapping, SendsAWorkImagePointToTheInputImage) {
    const MappingCase& c = GetParam();
    FaceTrackerInputInfo info(c.inputWidth, c.inputHeight, c.workWidth, c.workHeight, c.rotation);
    glm::vec2 mapped = info.toInput(c.workPoint.x, c.workPoint.y);
    EXPECT_NEAR(mapped.x, c.inputPoint.x, 1e-3);
    EXPECT_NEAR(mapped.y, c.inputPoint.y, 1e-3);
}

// Negative angles act as their positive equals (-270 as 90, -90 as 270, -180 as 180), 360 and 720
// act as 0, and angles off the quarter turns, such as 45 and 30, give only the scale: (100, 50) at
// half size becomes (200, 100). The generator names each case by its name field, so names must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rotations, InputInfoMapping,
    testing::Values(MappingCase{"same_size", 640, 480, 640, 480, 0, {100, 50}, {100, 50}},
                    MappingCase{"half_size", 640, 480, 320, 240, 0, {100, 50}, {200, 100}},
                    MappingCase{"quarter_clockwise", 640, 480, 480, 640, 90, {100, 50}, {50, 380}},
                    MappingCase{"minus_270", 640, 480, 480, 640, -270, {100, 50}, {50, 380}},
                    MappingCase{"half_turn", 640, 480, 640, 480, 180, {0, 0}, {640, 480}},
                    MappingCase{"minus_180", 640, 480, 640, 480, -180, {100, 50}, {540, 430}},
                    MappingCase{"quarter_counter_clockwise", 640, 480, 480, 640, 270, {100, 50}, {590, 100}},
                    MappingCase{"minus_90", 640, 480, 480, 640, -90, {100, 50}, {590, 100}},
                    MappingCase{"half_size_half_turn", 640, 480, 320, 240, 180, {0, 0}, {640, 480}},
                    MappingCase{"full_turn_is_plain", 640, 480, 640, 480, 360, {100, 50}, {100, 50}},
                    MappingCase{"odd_angle_is_plain_scale", 640, 480, 320, 240, 45, {100, 50}, {200, 100}},
                    MappingCase{"angle_30_is_plain_scale", 640, 480, 320, 240, 30, {7, 9}, {14, 18}},
                    MappingCase{"angle_720_is_plain_scale", 640, 480, 320, 240, 720, {7, 9}, {14, 18}}),
    [](const testing::TestParamInfo<MappingCase>& info) { return std::string(info.param.name); });

// glm matrices index the column first, so m[column][row]; values are compared exactly, not within
// a tolerance.
void expectMatrix(const glm::mat4& m, const glm::mat4& expected) {
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) EXPECT_EQ(m[column][row], expected[column][row]) << column << "," << row;
}

// A default object maps every point to itself, even negative or far-off ones, and leaves the
// camera matrix empty.
TEST(FaceTrackerInputInfo, DefaultIsIdentityWithZeroSizes) {
    FaceTrackerInputInfo info;
    EXPECT_EQ(info.inputWidth, 0);
    EXPECT_EQ(info.inputHeight, 0);
    EXPECT_EQ(info.landmarkWidth, 0);
    EXPECT_EQ(info.landmarkHeight, 0);
    EXPECT_EQ(info.rotation, 0);
    expectMatrix(info.landmarkToInput, glm::mat4(1.0f));
    for (glm::vec2 p : {glm::vec2(0, 0), glm::vec2(123, 45), glm::vec2(-7, 1000)}) {
        EXPECT_EQ(info.toInput(p.x, p.y), p);
    }
    EXPECT_TRUE(info.intrinsics.getCameraMatrix().empty());
}

TEST(FaceTrackerInputInfo, EqualSizesWithoutTurnGiveTheIdentity) {
    expectMatrix(FaceTrackerInputInfo(640, 480, 640, 480, 0).landmarkToInput, glm::mat4(1.0f));
}

// 640/320 and 480/240 both give 2, so the diagonal holds 2, 2, 1, 1, and the 45-degree turn adds
// nothing.
TEST(FaceTrackerInputInfo, UnknownAngleGivesThePlainScaleMatrix) {
    glm::mat4 scale(1.0f);
    scale[0][0] = 2.0f;
    scale[1][1] = 2.0f;
    expectMatrix(FaceTrackerInputInfo(640, 480, 320, 240, 45).landmarkToInput, scale);
}

TEST(FaceTrackerInputInfo, KeepsItsSizesAndRotation) {
    FaceTrackerInputInfo info(640, 480, 480, 640, 90);
    EXPECT_EQ(info.inputWidth, 640);
    EXPECT_EQ(info.inputHeight, 480);
    EXPECT_EQ(info.landmarkWidth, 480);
    EXPECT_EQ(info.landmarkHeight, 640);
    EXPECT_EQ(info.rotation, 90);
}

// The camera matrix is built from the input size, not the work size: the principal point is (320,
// 240) though the work image is 320x240, and the same focal length sits on both axes.
TEST(FaceTrackerInputInfo, IntrinsicsAreAPinholeModelOfTheInput) {
    FaceTrackerInputInfo info(640, 480, 320, 240, 0);
    const cv::Mat& camera = info.intrinsics.getCameraMatrix();
    ASSERT_EQ(camera.rows, 3);
    ASSERT_EQ(camera.cols, 3);
    ASSERT_EQ(camera.type(), CV_64F);
    // Multiplied in float and only then widened, so the expected value carries float rounding
    // before the 1e-3 check.
    const double f = static_cast<double>(640.0f * 4.886922f);   // 280 degrees in radians, times the width
    const double expected[3][3] = {{f, 0, 320}, {0, f, 240}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(camera.at<double>(r, c), expected[r][c], 1e-3) << r << "," << c;
    EXPECT_EQ(info.intrinsics.getImageSize(), cv::Size(640, 480));
}

// Integer halving: 641 / 2 gives 320 and 481 / 2 gives 240, with no half pixel.
TEST(FaceTrackerInputInfo, PrincipalPointHalvesOddSizesInIntegers) {
    FaceTrackerInputInfo info(641, 481, 641, 481, 0);
    const cv::Mat& camera = info.intrinsics.getCameraMatrix();
    EXPECT_EQ(camera.at<double>(0, 2), 320.0);
    EXPECT_EQ(camera.at<double>(1, 2), 240.0);
}

// The object is assigned in place, at the same address, and both the mapping (scale 2, so (100,
// 50) goes to (200, 100)) and the intrinsics' image size take the new values.
TEST(FaceTrackerInputInfo, AssignmentReplacesTheWholeGeometry) {
    FaceTrackerInputInfo info;
    FaceTrackerInputInfo* address = &info;
    info = FaceTrackerInputInfo(640, 480, 320, 240, 0);
    EXPECT_EQ(address->toInput(100, 50), glm::vec2(200, 100));
    EXPECT_EQ(address->intrinsics.getImageSize(), cv::Size(640, 480));
}

}  // namespace
