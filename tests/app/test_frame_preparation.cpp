// Preparation of a camera frame before the tracker sees it: the clockwise
// quarter turns, "mirror" (upside down) and "flip" (left and right swapped)
// after the turn, and the white dots at the excluded eye points.

#include "appFixture.h"
#include "cameraFrame.h"
#include "ofApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Channel-by-channel colour so whole corner lists can be compared with EXPECT_EQ; the matching
// operator<< below makes a mismatch print as numbers.
struct Rgb {
    unsigned char r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Each channel is widened to int because an unsigned char would be streamed as a character, not a
// number.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// Black is what capture() and the black test capture are filled with, so any unpainted pixel must
// read as this.
const Rgb black{0, 0, 0};
const Rgb white{255, 255, 255};
// The four corner colours all differ, so after any turn or flip each prepared corner tells which
// capture corner landed there.
const Rgb red{255, 0, 0};                                  // the capture's top-left pixel
const Rgb green{0, 255, 0};                                // top-right
const Rgb blue{0, 0, 255};                                 // bottom-left
const Rgb yellow{255, 255, 0};                             // bottom-right

// Reads a pixel from a packed 3-channel buffer, row-major: index (y * width + x) * 3, so (10, 20)
// in a 640-wide frame starts at byte 38430; the product is formed in size_t.
Rgb at(const ofPixels& pixels, int x, int y) {
    const unsigned char* p = pixels.getData() + (static_cast<std::size_t>(y) * pixels.getWidth() + x) * 3;
    return {p[0], p[1], p[2]};
}

// Same indexing as at(), writing the three channels.
void set(ofPixels& pixels, int x, int y, Rgb c) {
    unsigned char* p = pixels.getData() + (static_cast<std::size_t>(y) * pixels.getWidth() + x) * 3;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

// A black 640 x 480 capture with coloured corners and one marked pixel at (10, 20).
ofPixels capture() {
    ofPixels pixels;
    pixels.allocate(640, 480, OF_IMAGE_COLOR);
    // Every byte is zeroed so that the only non-black pixels are the five set below.
    std::fill(pixels.getData(), pixels.getData() + pixels.size(), 0);
    set(pixels, 0, 0, red);
    set(pixels, 639, 0, green);
    set(pixels, 0, 479, blue);
    set(pixels, 639, 479, yellow);
    set(pixels, 10, 20, white);
    return pixels;
}

// The corners of a prepared frame: top-left, top-right, bottom-left, bottom-right.
std::vector<Rgb> corners(const ofPixels& p) {
    // Last valid column and row, not the size, so the corners are read inside the frame whatever
    // its orientation.
    const int w = static_cast<int>(p.getWidth()) - 1;
    const int h = static_cast<int>(p.getHeight()) - 1;
    return {at(p, 0, 0), at(p, w, 0), at(p, 0, h), at(p, w, h)};
}

// A fresh capture for each call; with no excluded points no dots are painted, so the frame shows
// only the turn and the flips.
ofPixels prepared(int turns, bool mirror, bool flip, const std::vector<ofVec2f>& excluded = {}) {
    ofPixels out;
    prepareFrame(capture(), turns, mirror, flip, excluded, out);
    return out;
}

}  // namespace

TEST(FramePreparation, TurnsMirrorAndFlipPlaceTheCaptureCorners) {
    const struct {
        const char* what;
        int turns;
        bool mirror, flip;
        int width, height;
        // Expected corners after preparation, written as the capture colours that end up there.
        std::vector<Rgb> corners;                          // top-left, top-right, bottom-left, bottom-right
    } cases[] = {
        {"unchanged", 0, false, false, 640, 480, {red, green, blue, yellow}},
        {"a quarter turn: top-left goes top-right", 1, false, false, 480, 640, {blue, red, yellow, green}},
        {"a half turn", 2, false, false, 640, 480, {yellow, blue, green, red}},
        {"three quarters: the opposite quarter", 3, false, false, 480, 640, {green, yellow, red, blue}},
        {"four acts as none", 4, false, false, 640, 480, {red, green, blue, yellow}},
        {"mirror alone: upside down", 0, true, false, 640, 480, {blue, yellow, red, green}},
        {"flip alone: left and right swapped", 0, false, true, 640, 480, {green, red, yellow, blue}},
        {"both: a half turn", 0, true, true, 640, 480, {yellow, blue, green, red}},
        {"turn, then flip", 1, false, true, 480, 640, {red, blue, green, yellow}},
        {"turn, then mirror", 1, true, false, 480, 640, {yellow, green, blue, red}},
    };
    // Each case is traced by its description, so a failure names the transform that broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ofPixels frame = prepared(c.turns, c.mirror, c.flip);
        // Size is asserted before the corners are read, because corners() uses width and height to
        // find them and a wrong size would read the wrong pixels.
        ASSERT_EQ(static_cast<int>(frame.getWidth()), c.width);
        ASSERT_EQ(static_cast<int>(frame.getHeight()), c.height);
        EXPECT_EQ(frame.getNumChannels(), 3u);
        // For one quarter turn clockwise, the capture's bottom-left (blue) becomes top-left and
        // its top-left (red) becomes top-right, and the frame becomes 480 wide by 640 high.
        EXPECT_EQ(corners(frame), c.corners);
    }
}

TEST(FramePreparation, QuarterTurnMovesRowsToColumnsFromTheRight) {
    // Capture row r becomes column (479 - r); capture column c becomes row c.
    const ofPixels frame = prepared(1, false, false);
    // The marked capture pixel at column 10, row 20 must land at column 459, row 10.
    EXPECT_EQ(at(frame, 479 - 20, 10), white);
    // The transposed spot (20, 10) stays black, which tells a turn apart from a plain transpose.
    EXPECT_EQ(at(frame, 20, 10), black);
}

TEST(FramePreparation, ExcludedPointIsAFilledWhiteDiscOfRadiusTwo) {
    // An all-black capture, so the only white pixels in the result can come from the excluded
    // point.
    ofPixels blackCapture;
    blackCapture.allocate(640, 480, OF_IMAGE_COLOR);
    std::fill(blackCapture.getData(), blackCapture.getData() + blackCapture.size(), 0);
    ofPixels frame;
    prepareFrame(blackCapture, 0, false, false, {ofVec2f(10.9f, 20.7f)}, frame);

    // OpenCV's filled 8-connected disc of radius 2, centred on the truncated
    // point (10, 20); rows 17..23, columns 7..13.
    const std::vector<std::string> expected = {
        ".......",
        "...#...",
        "..###..",
        ".#####.",
        "..###..",
        "...#...",
        ".......",
    };
    std::vector<std::string> seen;
    for (int y = 17; y <= 23; ++y) {
        std::string row;
        for (int x = 7; x <= 13; ++x) {
            const Rgb c = at(frame, x, y);
            // Every pixel of the dot must be pure white or pure black; a blended edge would show
            // up here.
            EXPECT_TRUE(c == white || c == black) << c;
            row += c == white ? '#' : '.';
        }
        seen.push_back(row);
    }
    EXPECT_EQ(seen, expected);
    // 13 white pixels is the disc alone (1 + 3 + 5 + 3 + 1), so no other place in the frame was
    // painted.
    int whitePixels = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) whitePixels += at(frame, x, y) == white ? 1 : 0;
    }
    EXPECT_EQ(whitePixels, 13) << "nothing else is painted";
}

TEST(FramePreparation, DotsArePaintedAfterTheTurnAndFlip) {
    // The second point's y of 630.9 is beyond the capture's 480 rows, so it can only be painted in
    // the 480 x 640 frame that the quarter turn produces.
    const ofPixels frame = prepared(1, true, true, {ofVec2f(3, 4), ofVec2f(470.2f, 630.9f)});
    EXPECT_EQ(at(frame, 3, 4), white) << "in the prepared frame's own pixels";
    EXPECT_EQ(at(frame, 470, 630), white);
    // After one quarter turn the corners are blue, red, yellow and green; mirror plus flip act as
    // a half turn, which moves bottom-right (green) to top-left.
    EXPECT_EQ(at(frame, 0, 0), green) << "turned, then turned half-way by mirror and flip together";
}

TEST(FramePreparation, FlipCodesFollowTheSettings) {
    // Mirror alone gives code 0, flip alone 1 and both -1, the three codes of OpenCV's cv::flip
    // for flipping around the x axis, the y axis, or both.
    EXPECT_EQ(flipCode(true, false), 0);
    EXPECT_EQ(flipCode(false, true), 1);
    EXPECT_EQ(flipCode(true, true), -1);
}
