// FaceInput: the box clipped to the frame, cut in whole pixels, scaled
// bilinearly to the recognizer's size and turned gray as if the RGB pixels
// were BGR. Checked bit for bit against the recipe written out with OpenCV.
#include "FaceInput.h"

#include "ofxCv.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An upright camera frame (480 x 640, RGB) showing a real face.
const cv::Mat& cameraFrame() {
    // Loaded once; cv::Size(480, 640) is width 480 by height 640, an upright frame.
    static cv::Mat frame;
    if (frame.empty()) {
        const std::string path = std::string(SHARED_DATA_DIR) + "/london/neutral/001_03.jpg";
        const cv::Mat photo = cv::imread(path, cv::IMREAD_COLOR);
        if (photo.empty()) throw std::runtime_error("missing test photo " + path);
        cv::Mat rgb;
        cv::cvtColor(photo, rgb, cv::COLOR_BGR2RGB);
        cv::resize(rgb, frame, cv::Size(480, 640), 0, 0, cv::INTER_AREA);
    }
    return frame;
}

// The recipe written out: clip, truncate, bilinear scale, BGR-to-gray.
cv::Mat referenceCrop(const cv::Mat& frame, const ofRectangle& box, int size) {
    // Clipping happens in floats, and then position and size are truncated separately: {100.7,
    // 200.9, 180.6, 179.5} gives a region at (100, 200) of 180 x 179.
    const float left = std::max(0.0f, box.x), top = std::max(0.0f, box.y);
    const float right = std::min(static_cast<float>(frame.cols), box.x + box.width);
    const float bottom = std::min(static_cast<float>(frame.rows), box.y + box.height);
    // A box that is empty or inverted after clipping gives an empty Mat.
    if (!(right > left) || !(bottom > top)) return cv::Mat();
    const cv::Rect region(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                          static_cast<int>(bottom - top));
    // A clipped size below one pixel truncates to 0, for example a width of 0.9.
    if (region.width < 1 || region.height < 1) return cv::Mat();
    cv::Mat scaled, gray;
    cv::resize(frame(region), scaled, cv::Size(size, size), 0, 0, cv::INTER_LINEAR);
    // BGR2GRAY on RGB data is the intended swap of the red and blue weights.
    cv::cvtColor(scaled, gray, cv::COLOR_BGR2GRAY);
    return gray;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b) {
    // reshape(1) compares every channel as its own element, since countNonZero needs a single
    // channel.
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a.reshape(1) != b.reshape(1)) == 0;
}

struct BoxCase {
    const char* what;
    ofRectangle box;
};

}  // namespace

TEST(FaceInput, cropsLikeTheRecipeBitForBit) {
    const std::vector<BoxCase> cases = {
        {"whole pixels inside", {100, 200, 180, 180}},
        {"fractions truncated toward zero", {100.7f, 200.9f, 180.6f, 179.5f}},
        {"past the left and top edges", {-30.5f, -12.25f, 150, 160}},
        {"past the right and bottom edges", {400.5f, 580, 130, 120}},
        {"larger than the frame", {-10, -10, 600, 700}},
        {"smaller than the crop", {230, 300, 40.8f, 39.2f}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        const cv::Mat crop = faceInputCrop(cameraFrame(), c.box, 150);
        ASSERT_EQ(crop.type(), CV_8UC1);
        EXPECT_EQ(crop.size(), cv::Size(150, 150));
        EXPECT_TRUE(samePixels(crop, referenceCrop(cameraFrame(), c.box, 150)));
    }
}

TEST(FaceInput, boxesWithoutWholePixelsGiveNothing) {
    const std::vector<BoxCase> cases = {
        {"apart from the frame", {500, 100, 50, 50}},
        {"touching the left edge from outside", {-50, 100, 50, 50}},
        {"less than a pixel wide", {100, 100, 0.9f, 50}},
        {"less than a pixel high after clipping", {100, 639.5f, 50, 50}},
        {"empty", {0, 0, 0, 0}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(faceInputCrop(cameraFrame(), c.box, 150).empty());
        ofImage face;
        face.allocate(150, 150, OF_IMAGE_COLOR);
        // A marker byte that an untouched face image keeps.
        face.getPixels().getData()[0] = 7;
        cv::Mat crop;
        const ofRectangle clipped = faceInputClip(c.box, 480, 640);
        EXPECT_FALSE(faceInputScale(cameraFrame(), clipped, face, crop));
        EXPECT_TRUE(crop.empty()) << "the crop is left as it was";
        EXPECT_EQ(face.getPixels().getData()[0], 7) << "the face image is left as it was";
    }
}

TEST(FaceInput, clipsToTheFrameAndTruncatesTheRegion) {
    // x -20.5 clips to 0, leaving 100 - 20.5 = 79.5; the bottom 700.25 clips to 640, leaving
    // 39.75; the region truncates those to 79 x 39.
    const ofRectangle clipped = faceInputClip({-20.5f, 600.25f, 100, 100}, 480, 640);
    EXPECT_EQ(clipped, ofRectangle(0, 600.25f, 79.5f, 39.75f));
    EXPECT_EQ(faceInputRegion(clipped), cv::Rect(0, 600, 79, 39));
    // At x = 480 the right edge clips back to 480, not past the left.
    EXPECT_EQ(faceInputClip({480, 0, 10, 10}, 480, 640), ofRectangle()) << "touching edges enclose nothing";
}

TEST(FaceInput, scalesAHeaderOverTheFrameIntoTheFaceImage) {
    cv::Mat frame = cameraFrame().clone();
    ofImage face;
    face.allocate(150, 150, OF_IMAGE_COLOR);
    cv::Mat crop;
    ASSERT_TRUE(faceInputScale(frame, {10.9f, 20.2f, 100.5f, 120.9f}, face, crop));
    EXPECT_EQ(crop.size(), cv::Size(100, 120));
    // The clipped width of 100.5 truncates to 100 and x 10.9 truncates to 10; the offset is row
    // 20, column 10, at three bytes per pixel.
    EXPECT_EQ(crop.data, frame.data + (20 * 480 + 10) * 3) << "a header over the frame, not a copy";
    EXPECT_EQ(face.getWidth(), 150);
    EXPECT_EQ(face.getHeight(), 150);
}

// The application's crop of a uniform camera image: the colour is kept, and
// empty boxes leave the face image untouched.
TEST(FaceInput, cutsTheWholePixelsOfTheBoxAndSkipsAnEmptyOne) {
    ofImage camera;
    camera.allocate(480, 640, OF_IMAGE_COLOR);
    ofPixels& frame = camera.getPixels();
    // Every pixel is R 10, G 20, B 30.
    for (std::size_t i = 0; i < frame.size(); i += 3) {
        frame.getData()[i] = 10;
        frame.getData()[i + 1] = 20;
        frame.getData()[i + 2] = 30;
    }
    ofImage face;
    face.allocate(150, 150, OF_IMAGE_COLOR);
    cv::Mat crop;

    for (const ofRectangle& empty : {ofRectangle(10, 10, 0.9f, 50), ofRectangle(10, 10, 50, 0.5f), ofRectangle()}) {
        EXPECT_FALSE(faceInputScale(ofxCv::toCv(camera), empty, face, crop)) << empty.width << " x " << empty.height;
        EXPECT_EQ(face.getPixels().getData()[0], 0) << "the face image is left as it was";
    }

    ASSERT_TRUE(faceInputScale(ofxCv::toCv(camera), ofRectangle(10.7f, 20.2f, 100.9f, 120.5f), face, crop));
    EXPECT_EQ(crop.cols, 100) << "truncated toward zero";
    EXPECT_EQ(crop.rows, 120);
    EXPECT_EQ(crop.data, frame.getData() + (20 * 480 + 10) * 3) << "a header over the camera image";
    EXPECT_EQ(face.getWidth(), 150) << "scaled to the recognizer's size";
    const unsigned char* pixels = face.getPixels().getData();
    // A uniform image scales to the same values at any size, so the first face pixel shows that
    // the channels keep their RGB order.
    EXPECT_EQ(std::vector<int>(pixels, pixels + 3), (std::vector<int>{10, 20, 30}));
}

TEST(FaceInput, grayWeighsRedAndBlueAsIfSwapped) {
    struct ColourCase {
        const char* what;
        cv::Scalar rgb;
        int gray;
    };
    // COLOR_BGR2GRAY: 0.114 * first + 0.587 * second + 0.299 * third channel.
    const std::vector<ColourCase> cases = {
        {"red gets blue's weight", cv::Scalar(255, 0, 0), 29},
        {"green keeps its weight", cv::Scalar(0, 255, 0), 150},
        {"blue gets red's weight", cv::Scalar(0, 0, 255), 76},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.what);
        ofImage face;
        face.allocate(4, 4, OF_IMAGE_COLOR);
        ofxCv::toCv(face).setTo(c.rgb);
        cv::Mat gray;
        faceInputGray(face, gray);
        ASSERT_EQ(gray.type(), CV_8UC1);
        EXPECT_EQ(gray.at<unsigned char>(2, 2), c.gray);
    }
}
