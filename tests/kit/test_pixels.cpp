// Pixel buffers: allocation and quarter turns.
#include "ofPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// A 3x2 RGB picture whose pixels are named by letters:
//   A B C
//   D E F
// Pixel number k (A = 0) holds (10k + 1, 10k + 2, 10k + 3).
ofPixels letterFixture() {
    std::vector<unsigned char> values;
    for (int k = 0; k < 6; ++k) {
        // The largest value is 10 * 5 + 3 = 53, so each value fits in one byte.
        for (int ch = 1; ch <= 3; ++ch) values.push_back(static_cast<unsigned char>(10 * k + ch));
    }
    ofPixels pixels;
    // Width 3, height 2 and 3 channels make an RGB buffer of 18 bytes.
    pixels.setFromPixels(values.data(), 3, 2, 3);
    return pixels;
}

// Reads a picture back as its letters, row by row.
std::string lettersOf(const ofPixels& pixels) {
    std::string letters;
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        // Worked example: a first byte of 31 gives (31 - 1) / 10 = 3, which is 'D'. The two
        // EXPECTs then catch channels that were swapped or taken from another pixel.
        const int k = (pixels.getData()[i] - 1) / 10;
        letters += static_cast<char>('A' + k);
        EXPECT_EQ(pixels.getData()[i + 1], 10 * k + 2);
        EXPECT_EQ(pixels.getData()[i + 2], 10 * k + 3);
    }
    return letters;
}

// Straightforward turn by the stated rule: one clockwise quarter turn sends
// source (row r, column c) to destination (row c, column dstWidth - 1 - r).
ofPixels referenceTurn(const ofPixels& src, int turns) {
    ofPixels cur = src;
    // Masking with 3 reduces the turn count to 0 to 3: 4 & 3 = 0, 5 & 3 = 1 and -1 & 3 = 3. A
    // negative count is thus read as clockwise turns.
    for (int t = 0; t < (turns & 3); ++t) {
        const std::size_t w = cur.getWidth(), h = cur.getHeight(), ch = cur.getNumChannels();
        ofPixels next;
        // The destination swaps the sides: a w x h source turns into an h x w buffer with the same
        // channel count.
        next.allocate(h, w, ch);
        for (std::size_t r = 0; r < h; ++r) {
            for (std::size_t c = 0; c < w; ++c) {
                for (std::size_t k = 0; k < ch; ++k) {
                    // The destination is h pixels wide. Worked example: A at row 0, column 0 of
                    // the 3x2 fixture goes to row 0, column 2 - 1 - 0 = 1, which is the top right.
                    next.getData()[(c * h + (h - 1 - r)) * ch + k] = cur.getData()[(r * w + c) * ch + k];
                }
            }
        }
        // Each turn feeds the next, so two turns apply the quarter-turn rule twice.
        cur = next;
    }
    return cur;
}

}  // namespace

TEST(Pixels, AllocateIsZeroFilled) {
    struct Case {
        ofImageType type;
        std::size_t channels;
    };
    for (const Case& c : {Case{OF_IMAGE_GRAYSCALE, 1}, Case{OF_IMAGE_COLOR, 3}, Case{OF_IMAGE_COLOR_ALPHA, 4}}) {
        SCOPED_TRACE(c.channels);
        ofPixels pixels;
        // Each image type is asked for at 5x4, and the channel count in the Case must follow from
        // the type.
        pixels.allocate(5, 4, c.type);
        EXPECT_TRUE(pixels.isAllocated());
        EXPECT_EQ(pixels.getWidth(), 5u);
        EXPECT_EQ(pixels.getHeight(), 4u);
        EXPECT_EQ(pixels.getNumChannels(), c.channels);
        EXPECT_EQ(pixels.getImageType(), c.type);
        EXPECT_EQ(pixels.getBytesPerChannel(), 1u);
        ASSERT_EQ(pixels.size(), 5 * 4 * c.channels);
        // ASSERT stops at the first nonzero byte, so a failure reports one byte instead of
        // hundreds.
        for (std::size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels.getData()[i], 0);
    }
}

TEST(Pixels, SetFromPixelsCopiesAndClearEmpties) {
    const unsigned char values[] = {1, 2, 3, 4, 5, 6};
    ofPixels pixels;
    pixels.setFromPixels(values, 3, 2, 1);
    // One channel is read as grayscale.
    EXPECT_EQ(pixels.getImageType(), OF_IMAGE_GRAYSCALE);
    EXPECT_EQ(std::vector<unsigned char>(pixels.getData(), pixels.getData() + 6),
              std::vector<unsigned char>(values, values + 6));
    // clear frees the data and also resets the sizes and the image type.
    pixels.clear();
    EXPECT_FALSE(pixels.isAllocated());
    EXPECT_EQ(pixels.getWidth(), 0u);
    EXPECT_EQ(pixels.getHeight(), 0u);
    EXPECT_EQ(pixels.getImageType(), OF_IMAGE_UNDEFINED);
}

TEST(Pixels, QuarterTurnsOfTheLetterFixture) {
    struct Case {
        int turns;
        std::size_t width, height;
        std::string letters;                                 // row by row
    };
    // Odd turn counts swap width and height. Counts of 4 and 5 repeat 0 and 1, and -1 and -2 give
    // the same pictures as 3 and 2.
    const std::vector<Case> cases = {
        {0, 3, 2, "ABC" "DEF"},
        {1, 2, 3, "DA" "EB" "FC"},                           // top-left A lands top-right
        {2, 3, 2, "FED" "CBA"},
        {3, 2, 3, "CF" "BE" "AD"},
        {4, 3, 2, "ABC" "DEF"},
        {-1, 2, 3, "CF" "BE" "AD"},
        {-2, 3, 2, "FED" "CBA"},
        {5, 2, 3, "DA" "EB" "FC"},
    };
    const ofPixels src = letterFixture();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.turns << " quarter turns");
        ofPixels dst;
        // The source is const, so each turn must leave it unchanged. The last EXPECT below checks
        // this.
        src.rotate90To(dst, c.turns);
        EXPECT_EQ(dst.getWidth(), c.width);
        EXPECT_EQ(dst.getHeight(), c.height);
        EXPECT_EQ(dst.getNumChannels(), 3u);
        EXPECT_EQ(lettersOf(dst), c.letters);
    }
    EXPECT_EQ(lettersOf(src), "ABCDEF");
}

TEST(Pixels, TurnResizesAnAllocatedTargetAndReusesItsMemory) {
    const ofPixels src = letterFixture();
    ofPixels dst;
    dst.allocate(3, 2, OF_IMAGE_COLOR);                    // reserved at the unturned size
    const unsigned char* memory = dst.getData();
    src.rotate90To(dst, 1);
    EXPECT_EQ(dst.getWidth(), 2u);
    EXPECT_EQ(dst.getHeight(), 3u);
    // A 2x3 and a 3x2 RGB picture both take 18 bytes, so the turn reuses the buffer instead of
    // allocating a new one.
    EXPECT_EQ(dst.getData(), memory);
    src.rotate90To(dst, 2);
    EXPECT_EQ(dst.getWidth(), 3u);
    EXPECT_EQ(lettersOf(dst), "FEDCBA");
    EXPECT_EQ(dst.getData(), memory);

    ofPixels wrongSize;
    wrongSize.allocate(7, 7, OF_IMAGE_GRAYSCALE);
    // The 7x7 one-channel target has the wrong size and channel count. Only its new shape and
    // content are checked, not its memory.
    src.rotate90To(wrongSize, 3);
    EXPECT_EQ(wrongSize.getNumChannels(), 3u);
    EXPECT_EQ(lettersOf(wrongSize), "CFBEAD");
}

TEST(Pixels, TurnIntoItself) {
    ofPixels pixels = letterFixture();
    // Source and destination are the same object here, so the turn must not overwrite pixels it
    // still has to read.
    pixels.rotate90To(pixels, 1);
    EXPECT_EQ(pixels.getWidth(), 2u);
    EXPECT_EQ(lettersOf(pixels), "DAEBFC");
}

TEST(Pixels, TurnOfAnEmptyBufferIsEmpty) {
    const ofPixels empty;
    ofPixels dst = letterFixture();
    // dst held the fixture before the call. Turning an empty buffer into it leaves it unallocated.
    empty.rotate90To(dst, 1);
    EXPECT_FALSE(dst.isAllocated());
    EXPECT_EQ(dst.getWidth(), 0u);
}

// Camera-sized frames and odd sizes (tiles cut short, single rows and
// columns), in every channel count, follow the same rule.
TEST(Pixels, CameraFrameTurnsMatchTheRule) {
    // A fixed seed gives the same random pixels on every run, so a failing case can be repeated.
    std::mt19937 engine(7);
    std::uniform_int_distribution<int> value(0, 255);
    const std::pair<std::size_t, std::size_t> sizes[] = {{640, 480}, {1, 1}, {1, 9}, {9, 1}, {17, 33}, {33, 17}};
    for (const auto& [width, height] : sizes) {
        for (std::size_t channels : {1u, 3u, 4u}) {
            std::vector<unsigned char> values(width * height * channels);
            for (unsigned char& v : values) v = static_cast<unsigned char>(value(engine));
            ofPixels src;
            src.setFromPixels(values.data(), width, height, channels);
            ofPixels dst;
            // One dst is reused for all four turns, so its shape changes between 640x480 and
            // 480x640 as the count goes from even to odd.
            for (int turns = 0; turns < 4; ++turns) {
                SCOPED_TRACE(testing::Message() << width << "x" << height << ", " << channels << " channels, "
                                                << turns << " quarter turns");
                src.rotate90To(dst, turns);
                const ofPixels expected = referenceTurn(src, turns);
                ASSERT_EQ(dst.getWidth(), expected.getWidth());
                ASSERT_EQ(dst.getHeight(), expected.getHeight());
                ASSERT_EQ(dst.size(), expected.size());
                // The sizes are asserted equal first, so std::equal reads no further than the end
                // of either buffer.
                EXPECT_TRUE(std::equal(dst.getData(), dst.getData() + dst.size(), expected.getData()));
            }
        }
    }
}
