// The tracker's queries and its overlay drawing: before any face, with a real
// face tracked, and the placement rules of the drawing.
#include "FaceTracker.h"
#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofTesting.h"
#include "tracker_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>

namespace {

using namespace faceTrackerDetail;

// ---------------------------------------------------------------------------
// Placement rules of the drawing

TEST(FaceTrackerDrawRules, InputSizeDrawsWithoutScale) {
    DrawTransform t = drawTransform(0, 0, 640, 480, 640, 480, false);
    EXPECT_EQ(t.offset, glm::vec2(0, 0));
    EXPECT_EQ(t.centreShift, glm::vec2(0, 0));
    EXPECT_FALSE(t.scaled);
}

TEST(FaceTrackerDrawRules, OtherSizesScale) {
    DrawTransform doubled = drawTransform(0, 0, 1280, 960, 640, 480, false);
    EXPECT_TRUE(doubled.scaled);
    EXPECT_EQ(doubled.scale, glm::vec2(2, 2));

    DrawTransform narrow = drawTransform(10, 20, 320, 480, 640, 480, false);
    EXPECT_EQ(narrow.offset, glm::vec2(10, 20));
    EXPECT_TRUE(narrow.scaled);
    EXPECT_EQ(narrow.scale, glm::vec2(0.5f, 1.0f));
}

TEST(FaceTrackerDrawRules, CentreModeShiftsByHalfTheSizeInIntegers) {
    DrawTransform t = drawTransform(100, 100, 641, 480, 640, 480, true);
    EXPECT_EQ(t.offset, glm::vec2(100, 100));
    EXPECT_EQ(t.centreShift, glm::vec2(-320, -240));
    EXPECT_TRUE(t.scaled);
    EXPECT_EQ(t.scale, glm::vec2(641.0f / 640.0f, 1.0f));
    EXPECT_EQ(drawTransform(0, 0, -5, 3, 640, 480, true).centreShift, glm::vec2(2, -1));   // toward zero
}

TEST(FaceTrackerDrawRules, DebugLabelSitsInsideTheBoxCorner) {
    EXPECT_EQ(debugLabelPosition(ofRectangle(50.6f, 20.2f, 100, 100)), glm::ivec2(54, 34));
    EXPECT_EQ(debugLabelPosition(ofRectangle(0, 0, 10, 10)), glm::ivec2(4, 14));
    EXPECT_EQ(debugLabelPosition(ofRectangle(-10.5f, -20.5f, 10, 10)), glm::ivec2(-6, -6));
}

// ---------------------------------------------------------------------------
// Queries before the first face

TEST(FaceTrackerQueries, BeforeTheFirstFaceThereIsNothing) {
    FaceTracker tracker;
    EXPECT_FALSE(tracker.getFound());
    EXPECT_EQ(tracker.getOldestLabel(), INT_MAX);
    for (const ofPolyline& eye : {tracker.getLeftEye(1), tracker.getRightEye(1)}) {
        EXPECT_EQ(eye.size(), 0u);
        EXPECT_FALSE(eye.isClosed());
    }
    EXPECT_EQ(tracker.getBoundingBox(1), ofRectangle(0, 0, 0, 0));
}

// ---------------------------------------------------------------------------
// With a real face tracked: one tracker for the suite, fed until it has the face.

class FaceTrackerWithFace : public testing::Test {
protected:
    static void SetUpTestSuite() {
        tracker = new FaceTracker;
        tracker->setup(DLIB_LANDMARK_MODEL);
        cv::Mat frame = trackerFrames::compose(trackerFrames::scene(), {{trackerFrames::londonFace("003"), at}});
        foundAfter = trackerFrames::feedUntilOldestNear(*tracker, frame, at);
    }
    static void TearDownTestSuite() {
        tracker->waitForThread(true, -1);
        delete tracker;
        tracker = nullptr;
    }
    void SetUp() override { ASSERT_GT(foundAfter, 0) << "the face was never found"; }

    static int label() { return tracker->getOldestLabel(); }
    static ofRectangle box() { return tracker->getBoundingBox(label()); }

    static FaceTracker* tracker;
    static int foundAfter;
    static const cv::Point at;
};

FaceTracker* FaceTrackerWithFace::tracker = nullptr;
int FaceTrackerWithFace::foundAfter = 0;
const cv::Point FaceTrackerWithFace::at{40, 120};

bool inside(const ofRectangle& box, const glm::vec3& p) {
    return p.x >= box.x && p.x <= box.x + box.width && p.y >= box.y && p.y <= box.y + box.height;
}

TEST_F(FaceTrackerWithFace, FirstFaceHasLabelOneAndItsBox) {
    EXPECT_TRUE(tracker->getFound());
    EXPECT_EQ(label(), 1);
    EXPECT_TRUE(trackerFrames::boxNear(box(), trackerFrames::faceCentre(at)));
    EXPECT_GT(box().width, 80);
}

TEST_F(FaceTrackerWithFace, EyesAreClosedSixPointOutlinesInsideTheFace) {
    ofPolyline left = tracker->getLeftEye(label());
    ofPolyline right = tracker->getRightEye(label());
    for (const ofPolyline* eye : {&left, &right}) {
        ASSERT_EQ(eye->size(), 6u);
        EXPECT_TRUE(eye->isClosed());
        for (const glm::vec3& p : eye->getVertices()) EXPECT_TRUE(inside(box(), p)) << p.x << "," << p.y;
    }
    // The eye on the picture's left comes first; both sit in the upper half of the box.
    EXPECT_LT(left.getCentroid2D().x, right.getCentroid2D().x);
    EXPECT_LT(left.getCentroid2D().y, box().y + box().height * 0.5f);
}

TEST_F(FaceTrackerWithFace, UnknownLabelGivesEmptyAnswers) {
    EXPECT_EQ(tracker->getBoundingBox(label() + 1), ofRectangle(0, 0, 0, 0));
    EXPECT_EQ(tracker->getLeftEye(label() + 1).size(), 0u);
    EXPECT_EQ(tracker->getRightEye(0).size(), 0u);
}

// ---------------------------------------------------------------------------
// Drawing, read back from the window's frame

struct Lit {
    int minX = INT_MAX, minY = INT_MAX, maxX = -1, maxY = -1, count = 0;
};

// The pixels of the frame drawn so far that match, within an area of it (the
// whole frame by default).
Lit litPixels(const std::function<bool(const unsigned char*)>& match, const ofRectangle& area = {0, 0, 1e6f, 1e6f}) {
    ofPixels pixels;
    ofTestReadPixels(pixels);
    Lit lit;
    const unsigned char* data = pixels.getData();
    const int w = static_cast<int>(pixels.getWidth());
    const int h = static_cast<int>(pixels.getHeight());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!area.inside(static_cast<float>(x), static_cast<float>(y))) continue;
            if (!match(data + (static_cast<std::size_t>(y) * w + x) * 3)) continue;
            lit.minX = std::min(lit.minX, x), lit.maxX = std::max(lit.maxX, x);
            lit.minY = std::min(lit.minY, y), lit.maxY = std::max(lit.maxY, y);
            ++lit.count;
        }
    return lit;
}

bool isGreen(const unsigned char* p) { return p[0] == 0 && p[1] == 255 && p[2] == 0; }
bool isRed(const unsigned char* p) { return p[0] == 255 && p[1] == 0 && p[2] == 0; }
bool isWhite(const unsigned char* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
bool notBlack(const unsigned char* p) { return p[0] || p[1] || p[2]; }

class FaceTrackerDrawing : public FaceTrackerWithFace {
protected:
    static void SetUpTestSuite() {
        ofSetupOpenGL(1024, 768, OF_WINDOW);
        FaceTrackerWithFace::SetUpTestSuite();
    }
    // A black frame, green drawing colour, fill on, corner mode.
    void SetUp() override {
        FaceTrackerWithFace::SetUp();
        ofSetRectMode(OF_RECTMODE_CORNER);
        ofBackground(0);
        ofSetColor(0, 255, 0);
        ofFill();
    }
    // The outlines drawn at (x, y, w, h), in frame pixels.
    static Lit outlinesAt(int x, int y, int w, int h) {
        ofBackground(0);
        tracker->draw(x, y, w, h);
        return litPixels(isGreen);
    }
    // A filled marker after the tracker's drawing lands where it would without it,
    // in the caller's colour and fill.
    static void expectStateUntouched() {
        EXPECT_TRUE(ofGetFill());
        EXPECT_EQ(ofGetRectMode(), OF_RECTMODE_CORNER);
        ofDrawRectangle(1000, 700, 10, 10);
        Lit marker = litPixels([](const unsigned char* p) { return isGreen(p); });
        EXPECT_GE(marker.maxX, 1009);
        EXPECT_GE(marker.maxY, 709);
    }
};

void expectNear(const Lit& lit, float minX, float minY, float maxX, float maxY, float tolerance) {
    EXPECT_NEAR(lit.minX, minX, tolerance);
    EXPECT_NEAR(lit.minY, minY, tolerance);
    EXPECT_NEAR(lit.maxX, maxX, tolerance);
    EXPECT_NEAR(lit.maxY, maxY, tolerance);
}

TEST_F(FaceTrackerDrawing, NothingIsDrawnBeforeTheFirstFace) {
    FaceTracker empty;
    empty.draw(0, 0, 640, 480);
    empty.drawDebug(0, 0, 640, 480, false);
    empty.drawDebug(0, 0, false);
    EXPECT_EQ(litPixels(notBlack).count, 0);
    expectStateUntouched();
}

TEST_F(FaceTrackerDrawing, OutlinesLieOnTheFaceAtTheInputSize) {
    Lit lit = outlinesAt(0, 0, 640, 480);
    ASSERT_GT(lit.count, 100);
    // The jaw, brows, eyes, nose and mouth fill most of the face box.
    EXPECT_TRUE(inside(box(), glm::vec3((lit.minX + lit.maxX) * 0.5f, (lit.minY + lit.maxY) * 0.5f, 0)));
    EXPECT_GT(lit.maxX - lit.minX, box().width * 0.6f);
    expectStateUntouched();
}

TEST_F(FaceTrackerDrawing, OutlinesFollowThePlacementOfTheImage) {
    const Lit base = outlinesAt(0, 0, 640, 480);
    ASSERT_GT(base.count, 100);
    // Twice the input size: everything doubles.
    expectNear(outlinesAt(0, 0, 1280, 960), base.minX * 2, base.minY * 2, base.maxX * 2, base.maxY * 2, 3);
    // Half as wide, shifted by (10, 20).
    expectNear(outlinesAt(10, 20, 320, 480), base.minX * 0.5f + 10, base.minY + 20, base.maxX * 0.5f + 10,
               base.maxY + 20, 2);
    // Centre rect mode: (400, 300) is the middle of the image.
    ofSetRectMode(OF_RECTMODE_CENTER);
    expectNear(outlinesAt(400, 300, 640, 480), base.minX + 80, base.minY + 60, base.maxX + 80, base.maxY + 60, 1);
    ofSetRectMode(OF_RECTMODE_CORNER);
    expectStateUntouched();
}

TEST_F(FaceTrackerDrawing, DebugAddsLabelAndRedBox) {
    tracker->drawDebug(0, 0, false);
    const Lit red = litPixels(isRed);
    expectNear(red, box().x, box().y, box().x + box().width, box().y + box().height, 2);
    EXPECT_GT(litPixels(isGreen).count, 100);                  // the first face's outlines: the caller's colour
    // "face 1" in white on black, from (x + 4, y + 14) upwards and to the right.
    Lit text = litPixels([&](const unsigned char* p) { return isWhite(p); });
    ASSERT_GT(text.count, 10);
    EXPECT_GE(text.minX, box().x + 3);
    EXPECT_LE(text.maxX, box().x + 4 + 6 * 10);
    EXPECT_LE(text.maxY, box().y + 14 + 4);
    expectStateUntouched();
}

TEST_F(FaceTrackerDrawing, DebugDrawsLaterFacesInWhite) {
    FaceTracker two;
    two.setup(DLIB_LANDMARK_MODEL);
    const cv::Point right{380, 120};
    cv::Mat frame = trackerFrames::compose(
        trackerFrames::scene(), {{trackerFrames::londonFace("003"), at}, {trackerFrames::londonFace("004"), right}});
    auto found = [&](int label) { return two.getBoundingBox(label).width > 0; };
    ASSERT_GT(trackerFrames::feedUntil(two, frame, [&] { return found(1) && found(2); }), 0);
    two.waitForThread(true, -1);

    two.drawDebug(0, 0, false);
    // The first face drawn takes the caller's green; the white set for its
    // label stays in force for the other face's outlines.
    const Lit green = litPixels(isGreen);
    ASSERT_GT(green.count, 100);
    const glm::vec3 greenCentre((green.minX + green.maxX) * 0.5f, (green.minY + green.maxY) * 0.5f, 0);
    const ofRectangle box1 = two.getBoundingBox(1), box2 = two.getBoundingBox(2);
    ASSERT_NE(inside(box1, greenCentre), inside(box2, greenCentre));
    const ofRectangle other = inside(box1, greenCentre) ? box2 : box1;
    // White inside the other face, below its label text: its outlines.
    const ofRectangle belowLabel(other.x + 2, other.y + 24, other.width - 4, other.height - 26);
    EXPECT_GT(litPixels(isWhite, belowLabel).count, 100);
    EXPECT_EQ(litPixels(isGreen, belowLabel).count, 0);
    expectStateUntouched();
}

TEST_F(FaceTrackerDrawing, DebugCanSkipTheOutlines) {
    tracker->drawDebug(0, 0, 640, 480, true);
    EXPECT_EQ(litPixels(isGreen).count, 0);
    EXPECT_GT(litPixels(isRed).count, 100);
    EXPECT_GT(litPixels(isWhite).count, 10);
    expectStateUntouched();
}

}  // namespace
