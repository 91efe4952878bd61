// Images: loading through the codecs, pixel changes, resizing, and drawing
// into the window's back buffer (size, tint, copies, empty images).
#include "kit_files.h"
#include "kit_frames.h"
#include "ofFileUtils.h"
#include "ofImage.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

using kittest::kBlack;
using kittest::pixelAt;
using kittest::Rgb;
using kittest::TempFolder;

// A static initializer registers the environment before main runs the tests; gtest takes ownership
// of it, and its 320 by 240 window is the size the full-frame scans below assume.
const auto* const windowEnvironment =
    ::testing::AddGlobalTestEnvironment(new kittest::WindowEnvironment(320, 240));

// SHARED_DATA_DIR comes from the build; the tests below expect this photo to be 600 by 600 colour.
const std::string kPhoto = std::string(SHARED_DATA_DIR) + "/london/neutral/001_03.jpg";

// Writes three interleaved bytes per pixel with no row padding; the update call is needed so that
// drawing shows the new colour.
ofImage solidImage(int w, int h, Rgb colour) {
    ofImage image;
    image.allocate(w, h, OF_IMAGE_COLOR);
    unsigned char* p = image.getPixels().getData();
    for (int i = 0; i < w * h; ++i) {
        p[i * 3] = static_cast<unsigned char>(colour.r);
        p[i * 3 + 1] = static_cast<unsigned char>(colour.g);
        p[i * 3 + 2] = static_cast<unsigned char>(colour.b);
    }
    image.update();
    return image;
}

class ImageDrawTest : public kittest::DrawingTest {};

// ---------------------------------------------------------------------------
// Loading

TEST(ImageLoad, KeepsTheFileChannelCountInRgbOrder) {
    TempFolder folder;
    struct Case {
        const char* name;
        cv::Mat mat;                               // as written, BGR(A) order
        std::size_t channels;
        ofImageType type;
        Rgb firstPixel;
    };
    // OpenCV writes channels as BGR(A), so Scalar(10, 20, 30) reads back as RGB {30, 20, 10}; the
    // 16-bit value 257 * 200 = 51400 comes back as 8-bit 200, since 51400 / 257 = 200.
    const Case cases[] = {
        {"gray", cv::Mat(4, 6, CV_8UC1, cv::Scalar(77)), 1, OF_IMAGE_GRAYSCALE, {77, 77, 77}},
        {"colour", cv::Mat(4, 6, CV_8UC3, cv::Scalar(10, 20, 30)), 3, OF_IMAGE_COLOR, {30, 20, 10}},
        {"colour with alpha", cv::Mat(4, 6, CV_8UC4, cv::Scalar(10, 20, 30, 40)), 4, OF_IMAGE_COLOR_ALPHA,
         {30, 20, 10}},
        {"16-bit gray", cv::Mat(4, 6, CV_16UC1, cv::Scalar(257 * 200)), 1, OF_IMAGE_GRAYSCALE, {200, 200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(std::string(c.name) + ".png");
        ASSERT_TRUE(cv::imwrite(path, c.mat));
        ofImage image;
        ASSERT_TRUE(image.load(path));
        EXPECT_EQ(image.getWidth(), 6);
        EXPECT_EQ(image.getHeight(), 4);
        EXPECT_EQ(image.getPixels().getNumChannels(), c.channels);
        EXPECT_EQ(image.getImageType(), c.type);
        EXPECT_EQ(pixelAt(image.getPixels(), 0, 0), c.firstPixel);
        if (c.channels == 4) {
            // Byte 3 is the first pixel's alpha, which must survive the load as 40.
            EXPECT_EQ(image.getPixels().getData()[3], 40);
        }
    }
}

TEST(ImageLoad, RelativePathsGoThroughTheDataFolder) {
    TempFolder folder;
    ASSERT_TRUE(cv::imwrite(folder.file("small.png"), cv::Mat(3, 5, CV_8UC3, cv::Scalar(1, 2, 3))));
    // Only the bare name "small.png" is passed to load, so it must resolve through the data root.
    ofSetDataPathRoot(folder.root());
    ofImage image;
    EXPECT_TRUE(image.load("small.png"));
    EXPECT_EQ(image.getWidth(), 5);
}

TEST(ImageLoad, RealPhotograph) {
    ofImage image;
    ASSERT_TRUE(image.load(kPhoto));
    EXPECT_EQ(image.getWidth(), 600);
    EXPECT_EQ(image.getHeight(), 600);
    EXPECT_EQ(image.getImageType(), OF_IMAGE_COLOR);
}

TEST(ImageLoad, FailureLogsAndLeavesTheImageEmpty) {
    TempFolder folder;
    const std::string garbage = folder.file("not-an-image.png");
    std::ofstream(garbage) << "these bytes are not a PNG";
    // A file holding garbage, a missing file, and a folder; each image first loads the photo, so
    // the check shows that a failed load also empties an image that was full.
    for (const std::string& path : {garbage, folder.file("missing.png"), folder.root()}) {
        SCOPED_TRACE(path);
        ofImage image;
        ASSERT_TRUE(image.load(kPhoto));
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(image.load(path));
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("ofImage"), std::string::npos) << log;
        // The log must quote the path exactly as given.
        EXPECT_NE(log.find("loadImage(): couldn't load image from \"" + path + "\""), std::string::npos) << log;
        EXPECT_FALSE(image.isAllocated());
        EXPECT_EQ(image.getWidth(), 0);
    }
}

// ---------------------------------------------------------------------------
// Pixels

TEST(ImagePixels, AllocateSetFromPixelsAndClear) {
    ofImage image;
    EXPECT_FALSE(image.isAllocated());
    image.allocate(8, 5, OF_IMAGE_COLOR_ALPHA);
    // 8 * 5 pixels at 4 bytes each is 160 bytes.
    EXPECT_EQ(image.getPixels().size(), 8u * 5 * 4);
    ofPixels gray;
    gray.allocate(3, 2, OF_IMAGE_GRAYSCALE);
    // The image takes over the source's type and size.
    image.setFromPixels(gray);
    EXPECT_EQ(image.getImageType(), OF_IMAGE_GRAYSCALE);
    EXPECT_EQ(image.getWidth(), 3);
    image.clear();
    EXPECT_FALSE(image.isAllocated());
}

TEST(ImagePixels, ResizeGivesTheAskedSize) {
    struct Case {
        int w, h;
    };
    // A reduction, the smallest size and an enlargement; each keeps 3 channels.
    for (const Case& c : {Case{100, 50}, Case{1, 1}, Case{1200, 900}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ofImage image;
        ASSERT_TRUE(image.load(kPhoto));
        image.resize(c.w, c.h);
        EXPECT_EQ(image.getWidth(), c.w);
        EXPECT_EQ(image.getHeight(), c.h);
        EXPECT_EQ(image.getPixels().getNumChannels(), 3u);
    }
    ofImage flat = solidImage(10, 10, {40, 80, 120});
    flat.resize(23, 7);
    // Resampling a single colour at any size gives that colour back, so an interior pixel of the
    // 23 by 7 result must match exactly.
    EXPECT_EQ(pixelAt(flat.getPixels(), 11, 3), (Rgb{40, 80, 120})) << "bicubic keeps a flat colour";
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(ImageDrawTest, OwnSizeAtItsPosition) {
    // The 16 by 8 image at (10, 20) covers x 10 to 25 and y 20 to 27; (26, 24) lies one pixel to
    // the right of it and (15, 28) one pixel below.
    solidImage(16, 8, {0, 0, 255}).draw(10, 20);
    const ofPixels pixels = frame();
    EXPECT_EQ(pixelAt(pixels, 10, 20), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, 25, 27), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, 26, 24), kBlack);
    EXPECT_EQ(pixelAt(pixels, 15, 28), kBlack);
}

TEST_F(ImageDrawTest, GivenSizeCoversThatArea) {
    // Stretched to 50 by 25 at (20, 30), it covers x 20 to 69 and y 30 to 54; each black check
    // lies one pixel outside an edge.
    solidImage(4, 4, {0, 255, 0}).draw(glm::vec3(20, 30, 0), 50, 25);
    const ofPixels pixels = frame();
    EXPECT_EQ(pixelAt(pixels, 20, 30), (Rgb{0, 255, 0}));
    EXPECT_EQ(pixelAt(pixels, 69, 54), (Rgb{0, 255, 0}));
    EXPECT_EQ(pixelAt(pixels, 70, 40), kBlack);
    EXPECT_EQ(pixelAt(pixels, 40, 55), kBlack);
    EXPECT_EQ(pixelAt(pixels, 19, 40), kBlack);
}

TEST_F(ImageDrawTest, TintedByTheCurrentColour) {
    struct Case {
        const char* name;
        int r, g, b, a;
        Rgb expected;
    };
    // Drawing white multiplies by the current colour, so the result equals the colour set; the row
    // with negative alpha leaves the black background.
    const Case cases[] = {
        {"white leaves it unchanged", 255, 255, 255, 255, {255, 255, 255}},
        {"red", 255, 0, 0, 255, {255, 0, 0}},
        {"half gray", 128, 128, 128, 255, {128, 128, 128}},
        {"negative alpha draws nothing", 255, 255, 255, -1, kBlack},
    };
    const ofImage white = solidImage(8, 8, {255, 255, 255});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing before each row keeps one row's result from showing through in the next.
        ofBackground(0);
        ofSetColor(c.r, c.g, c.b, c.a);
        white.draw(0, 0, 20, 20);
        EXPECT_EQ(pixelAt(frame(), 10, 10), c.expected);
    }
}

TEST_F(ImageDrawTest, GrayAndTransparentPixels) {
    ofImage gray;
    gray.allocate(4, 4, OF_IMAGE_GRAYSCALE);
    std::fill_n(gray.getPixels().getData(), 16, 100);
    gray.update();
    gray.draw(0, 0, 10, 10);
    ofImage transparent;                                 // allocated pixels are zero: alpha 0
    transparent.allocate(4, 4, OF_IMAGE_COLOR_ALPHA);
    transparent.draw(0, 0, 10, 10);
    // The fully transparent image drawn on top leaves the gray of 100 showing.
    EXPECT_EQ(pixelAt(frame(), 5, 5), (Rgb{100, 100, 100}));
}

TEST_F(ImageDrawTest, EmptyImageDrawsNothing) {
    ofImage empty;
    empty.draw(0, 0, 320, 240);
    empty.draw(0, 0);
    ofImage cleared = solidImage(4, 4, {255, 255, 255});
    cleared.clear();
    cleared.draw(0, 0, 320, 240);
    const ofPixels pixels = frame();
    // Sampling every seventh pixel across the whole 320 by 240 window.
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 7) ASSERT_EQ(pixelAt(pixels, x, y), kBlack) << x << "," << y;
}

TEST_F(ImageDrawTest, RectModeCentre) {
    // In centre mode, the 20 by 10 rectangle centred on (100, 100) covers x 90 to 109 and y 95 to
    // 104.
    ofSetRectMode(OF_RECTMODE_CENTER);
    solidImage(2, 2, {255, 255, 255}).draw(100, 100, 20, 10);
    const ofPixels pixels = frame();
    EXPECT_EQ(pixelAt(pixels, 90, 95), (Rgb{255, 255, 255}));
    EXPECT_EQ(pixelAt(pixels, 109, 104), (Rgb{255, 255, 255}));
    EXPECT_EQ(pixelAt(pixels, 110, 100), kBlack);
}

TEST_F(ImageDrawTest, UpdateUploadsChangedPixels) {
    ofImage image = solidImage(4, 4, {255, 0, 0});
    image.draw(0, 0, 10, 10);
    // Zeroes every byte of the 4 by 4 RGB image, turning it black.
    std::fill_n(image.getPixels().getData(), 4 * 4 * 3, 0);
    image.update();
    image.draw(20, 0, 10, 10);
    image.resize(8, 8);
    image.draw(40, 0);
    const ofPixels pixels = frame();
    // The first draw, made before the change, still shows red.
    EXPECT_EQ(pixelAt(pixels, 5, 5), (Rgb{255, 0, 0}));
    // A white background makes stale red and fresh black easy to tell apart when the image is
    // drawn again.
    ofBackground(255);
    image.draw(20, 0, 10, 10);
    image.draw(40, 0);
    const ofPixels after = frame();
    // Both the updated image and the resized one now draw black, so neither still shows the old
    // red.
    EXPECT_EQ(pixelAt(after, 25, 5), kBlack);
    EXPECT_EQ(pixelAt(after, 45, 5), kBlack);
}

TEST_F(ImageDrawTest, CopiesDrawTheSameUntilOneChanges) {
    ofImage original;
    ASSERT_TRUE(original.load(kPhoto));
    original.draw(0, 0, 100, 100);                       // the texture now exists
    // Both the copy constructor and the assignment are checked, each taken after the texture
    // exists.
    ofImage copied(original);
    ofImage assigned;
    assigned = original;
    copied.draw(100, 0, 100, 100);
    assigned.draw(200, 0, 100, 100);
    const ofPixels pixels = frame();
    for (int y = 0; y < 100; y += 9)
        for (int x = 0; x < 100; x += 9) {
            // Each copy must draw exactly the same pixels as the original at the same sample
            // points.
            ASSERT_EQ(pixelAt(pixels, x + 100, y), pixelAt(pixels, x, y)) << x << "," << y;
            ASSERT_EQ(pixelAt(pixels, x + 200, y), pixelAt(pixels, x, y)) << x << "," << y;
        }

    // The copy changes its pixels: it draws them, the original keeps its own.
    std::fill_n(copied.getPixels().getData(), copied.getPixels().size(), 0);
    copied.update();
    ofBackground(255);
    copied.draw(0, 0, 100, 100);
    original.draw(100, 0, 100, 100);
    const ofPixels after = frame();
    EXPECT_EQ(pixelAt(after, 50, 50), kBlack);
    // The original still draws what it drew before, so blacking out the copy's pixels did not
    // change it.
    EXPECT_EQ(pixelAt(after, 150, 50), pixelAt(pixels, 50, 50));
}

}  // namespace
