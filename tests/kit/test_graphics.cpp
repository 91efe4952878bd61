// Graphics: shapes, colour, fill, rect mode and the matrix and style stacks,
// drawn into the window's back buffer and read back.
#include "kit_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using kittest::kBlack;
using kittest::kRed;
using kittest::kWhite;
using kittest::pixelAt;
using kittest::Rgb;

// One window for the whole program.
const auto* const windowEnvironment =
    ::testing::AddGlobalTestEnvironment(new kittest::WindowEnvironment(320, 240));

// Pixel coordinates for probing a read-back frame.
struct Point {
    int x, y;
};

class GraphicsTest : public kittest::DrawingTest {
protected:
    // Whether any pixel within one pixel of (x, y) has this colour.
    static bool near(const ofPixels& pixels, int x, int y, Rgb colour) {
        // Searching the 3x3 block around (x, y) lets an outline whose rasterized position is off
        // by one pixel still count.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (pixelAt(pixels, x + dx, y + dy) == colour) return true;
        return false;
    }
};

// Red at row 0 and black at row 239 show that the read-back is ordered top row first.
TEST_F(GraphicsTest, ReadBackIsWindowSizedWithTheTopRowFirst) {
    ofSetColor(255, 0, 0);
    ofDrawRectangle(0, 0, 10, 5);
    const ofPixels pixels = frame();
    ASSERT_EQ(pixels.getWidth(), 320u);
    ASSERT_EQ(pixels.getHeight(), 240u);
    EXPECT_EQ(pixels.getNumChannels(), 3u);
    EXPECT_EQ(pixelAt(pixels, 0, 0), kRed);
    // (9, 4) is the last covered pixel of the 10x5 rectangle, and x = 10 is the first pixel
    // outside it.
    EXPECT_EQ(pixelAt(pixels, 9, 4), kRed);
    EXPECT_EQ(pixelAt(pixels, 0, 239), kBlack);
    EXPECT_EQ(pixelAt(pixels, 10, 0), kBlack);
}

TEST_F(GraphicsTest, RectanglesCoverTheirAreaInBothModesAndSigns) {
    struct Case {
        const char* name;
        ofRectMode mode;
        ofRectangle rect;
        std::vector<Point> inside, outside;
    };
    // Coverage is half-open: (50, 50, 20, 10) fills x 50..69 and y 50..59. A negative width of -20
    // from x = 50 fills 30..49. Centre mode with 20x10 at (50, 50) fills x 40..59 and y 45..54.
    const Case cases[] = {
        {"corner", OF_RECTMODE_CORNER, {50, 50, 20, 10}, {{50, 50}, {69, 59}}, {{49, 55}, {70, 55}, {60, 60}}},
        {"negative width", OF_RECTMODE_CORNER, {50, 50, -20, 10}, {{30, 50}, {49, 59}}, {{29, 55}, {50, 55}}},
        {"negative height", OF_RECTMODE_CORNER, {50, 50, 20, -10}, {{50, 40}, {69, 49}}, {{55, 39}, {55, 50}}},
        {"both negative", OF_RECTMODE_CORNER, {50, 50, -20, -10}, {{30, 40}, {49, 49}}, {{55, 45}, {40, 55}}},
        {"centre", OF_RECTMODE_CENTER, {50, 50, 20, 10}, {{40, 45}, {59, 54}}, {{39, 50}, {60, 50}, {50, 44}, {50, 55}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame is shared across cases, so it is cleared before each one.
        ofBackground(0);
        ofSetRectMode(c.mode);
        ofDrawRectangle(c.rect);
        const ofPixels pixels = frame();
        for (const Point& p : c.inside) EXPECT_EQ(pixelAt(pixels, p.x, p.y), kWhite) << p.x << "," << p.y;
        for (const Point& p : c.outside) EXPECT_EQ(pixelAt(pixels, p.x, p.y), kBlack) << p.x << "," << p.y;
    }
}

TEST_F(GraphicsTest, FourArgumentRectangleMatchesTheRectangleForm) {
    ofDrawRectangle(100, 100, -30, -20);
    const ofPixels a = frame();
    ofBackground(0);
    ofDrawRectangle(ofRectangle(100, 100, -30, -20));
    const ofPixels b = frame();
    // The two frames must match byte for byte. (75, 85) lies inside the covered span of x 70..99
    // and y 80..99.
    EXPECT_TRUE(std::equal(a.getData(), a.getData() + a.size(), b.getData()));
    EXPECT_EQ(pixelAt(a, 75, 85), kWhite);
}

TEST_F(GraphicsTest, ColourComponentsAndAlpha) {
    struct Case {
        const char* name;
        int r, g, b, a;
        Rgb expected;
    };
    // Alpha blends over the black background, so white at 128 gives about 128. Negative alpha
    // leaves black, like zero.
    const Case cases[] = {
        {"opaque red", 255, 0, 0, 255, {255, 0, 0}},
        {"opaque gray", 128, 128, 128, 255, {128, 128, 128}},
        {"half alpha over black", 255, 255, 255, 128, {128, 128, 128}},
        {"zero alpha", 255, 255, 255, 0, {0, 0, 0}},
        {"negative alpha draws nothing", 255, 0, 0, -100, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ofBackground(0);
        ofSetColor(c.r, c.g, c.b, c.a);
        ofDrawRectangle(10, 10, 20, 20);
        const Rgb got = pixelAt(frame(), 20, 20);
        // A tolerance of 1 absorbs rounding in the blend.
        EXPECT_NEAR(got.r, c.expected.r, 1);
        EXPECT_NEAR(got.g, c.expected.g, 1);
        EXPECT_NEAR(got.b, c.expected.b, 1);
    }
}

TEST_F(GraphicsTest, ColourOverloadsAgree) {
    // The gray, gray-and-alpha and ofColor forms must all give the same 90 gray.
    ofSetColor(90);
    ofDrawRectangle(0, 0, 10, 10);
    ofSetColor(90, 255);
    ofDrawRectangle(10, 0, 10, 10);
    ofSetColor(ofColor(90, 90, 90));
    ofDrawRectangle(20, 0, 10, 10);
    const ofPixels pixels = frame();
    EXPECT_EQ(pixelAt(pixels, 5, 5), (Rgb{90, 90, 90}));
    EXPECT_EQ(pixelAt(pixels, 15, 5), (Rgb{90, 90, 90}));
    EXPECT_EQ(pixelAt(pixels, 25, 5), (Rgb{90, 90, 90}));
}

TEST_F(GraphicsTest, BackgroundClearsToItsColour) {
    ofSetColor(255, 0, 0);
    ofDrawRectangle(0, 0, 320, 240);
    // The background replaces everything drawn before it, including a full-window rectangle.
    ofBackground(10, 20, 30);
    EXPECT_EQ(pixelAt(frame(), 100, 100), (Rgb{10, 20, 30}));
    // The two-argument form is gray and alpha.
    ofBackground(255, 255);
    EXPECT_EQ(pixelAt(frame(), 100, 100), kWhite);
}

TEST_F(GraphicsTest, NoFillDrawsTheOutlineOnly) {
    ofSetColor(255, 0, 0);
    ofNoFill();
    EXPECT_FALSE(ofGetFill());
    ofDrawRectangle(100, 50, 60, 40);
    const ofPixels pixels = frame();
    // The rectangle's centre stays black because only the outline is drawn.
    EXPECT_EQ(pixelAt(pixels, 130, 70), kBlack);
    EXPECT_TRUE(near(pixels, 100, 70, kRed)) << "left edge";
    EXPECT_TRUE(near(pixels, 160, 70, kRed)) << "right edge";
    EXPECT_TRUE(near(pixels, 130, 50, kRed)) << "top edge";
    EXPECT_TRUE(near(pixels, 130, 90, kRed)) << "bottom edge";
}

TEST_F(GraphicsTest, TranslateInsidePushPopDoesNotLeak) {
    // The inner translate by (0, 100) is popped before drawing, so the first square moves only 100
    // right. The second square, drawn after the outer pop, is at the origin.
    ofPushMatrix();
    ofTranslate(100, 0);
    ofPushMatrix();
    ofTranslate(glm::vec3(0, 100, 0));
    ofPopMatrix();
    ofDrawRectangle(10, 10, 10, 10);
    ofPopMatrix();
    ofDrawRectangle(10, 10, 10, 10);
    const ofPixels pixels = frame();
    EXPECT_EQ(pixelAt(pixels, 115, 15), kWhite);
    EXPECT_EQ(pixelAt(pixels, 15, 15), kWhite);
    EXPECT_EQ(pixelAt(pixels, 115, 115), kBlack);
}

TEST_F(GraphicsTest, ScaleAfterTranslate) {
    ofPushMatrix();
    // The scale applies to the rectangle's own coordinates after the translate: x runs 100..119
    // (10 × 2) and y runs 50..79 (10 × 3).
    ofTranslate(100, 50);
    ofScale(2, 3);
    ofDrawRectangle(0, 0, 10, 10);
    ofPopMatrix();
    const ofPixels pixels = frame();
    EXPECT_EQ(pixelAt(pixels, 100, 50), kWhite);
    EXPECT_EQ(pixelAt(pixels, 119, 79), kWhite);
    EXPECT_EQ(pixelAt(pixels, 120, 60), kBlack);
    EXPECT_EQ(pixelAt(pixels, 110, 80), kBlack);
    EXPECT_EQ(pixelAt(pixels, 99, 60), kBlack);
}

TEST_F(GraphicsTest, StyleStackRestoresColourFillAndRectMode) {
    ofSetColor(0, 255, 0);
    // The push saves green, fill on and corner mode. The pop brings all three back, which both the
    // getters and the green pixel confirm.
    ofPushStyle();
    ofSetColor(255, 0, 0);
    ofNoFill();
    ofSetRectMode(OF_RECTMODE_CENTER);
    ofPopStyle();
    EXPECT_TRUE(ofGetFill());
    EXPECT_EQ(ofGetRectMode(), OF_RECTMODE_CORNER);
    ofDrawRectangle(10, 10, 10, 10);
    EXPECT_EQ(pixelAt(frame(), 15, 15), (Rgb{0, 255, 0}));
}

TEST_F(GraphicsTest, PolylineClosesOnlyWhenClosed) {
    // The same square is drawn open and then closed. Only the closed line draws its left edge at x
    // = 20.
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        ofBackground(0);
        ofPolyline line;
        line.addVertex(20, 20);
        line.addVertex(80, 20);
        line.addVertex(80, 80);
        line.addVertex(20, 80);
        line.setClosed(closed);
        line.draw();
        const ofPixels pixels = frame();
        EXPECT_TRUE(near(pixels, 50, 20, kWhite));
        EXPECT_TRUE(near(pixels, 80, 50, kWhite));
        EXPECT_EQ(near(pixels, 20, 50, kWhite), closed) << "the segment back to the first vertex";
        // The square's inside stays black because a polyline draws only its outline.
        EXPECT_EQ(pixelAt(pixels, 50, 50), kBlack);
    }
}

}  // namespace
