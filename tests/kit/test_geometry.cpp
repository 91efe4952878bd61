// Colours, vectors, rectangles and polyline centroids.
#include "ofGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Compares each field separately so a failure names it. The rectangle is not standardized first,
// so the stored signs matter.
void expectRect(const ofRectangle& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

}  // namespace

TEST(Color, ComponentsAreClampedAndTruncated) {
    // Float components are clamped to 0..255 and then truncated: 300 becomes 255, -5 becomes 0 and
    // 127.9 becomes 127.
    const ofColor c(300.0f, -5.0f, 127.9f, 1000.0f);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 127);
    EXPECT_EQ(c.a, 255);
    // The two-argument form sets gray and alpha.
    const ofColor gray(200.0f, 64.0f);
    EXPECT_EQ(gray.r, 200);
    EXPECT_EQ(gray.g, 200);
    EXPECT_EQ(gray.b, 200);
    EXPECT_EQ(gray.a, 64);
}

TEST(Color, WhiteAndBlackAreOpaque) {
    // Summing the channels checks all three in one assertion.
    EXPECT_EQ(ofColor::white.r + ofColor::white.g + ofColor::white.b, 3 * 255);
    EXPECT_EQ(ofColor::black.r + ofColor::black.g + ofColor::black.b, 0);
    EXPECT_EQ(ofColor::white.a, 255);
    EXPECT_EQ(ofColor::black.a, 255);
}

TEST(Vec2, DistanceIsEuclidean) {
    EXPECT_FLOAT_EQ(ofVec2f(1, 2).distance(ofVec2f(4, 6)), 5.0f);
    EXPECT_FLOAT_EQ(ofVec2f(3, 3).distance(ofVec2f(3, 3)), 0.0f);
}

TEST(Rectangle, EdgesAreSmallestAndLargestForNegativeSizes) {
    // With a negative size, (x, y) is the right-bottom corner: left = 10 + (-4) = 6 and top = 20 +
    // (-6) = 14. The standardized form is (6, 14, 4, 6), and the centre (8, 17) is the same for
    // both.
    const ofRectangle r(10, 20, -4, -6);
    EXPECT_FLOAT_EQ(r.getLeft(), 6);
    EXPECT_FLOAT_EQ(r.getRight(), 10);
    EXPECT_FLOAT_EQ(r.getTop(), 14);
    EXPECT_FLOAT_EQ(r.getBottom(), 20);
    expectRect(r.getStandardized(), 6, 14, 4, 6);
    const glm::vec3 c = r.getCenter();
    EXPECT_FLOAT_EQ(c.x, 8);
    EXPECT_FLOAT_EQ(c.y, 17);
}

TEST(Rectangle, Intersection) {
    struct Case {
        const char* name;
        ofRectangle a, b, expected;
    };
    // For partial overlap, x spans 5..10 and y spans 4..10, giving (5, 4, 5, 6). The negative
    // rectangle (12, 12, -4, -4) spans 8..12 and is clipped to 8..10. No overlap, including edges
    // that only touch, gives all zeros.
    const std::vector<Case> cases = {
        {"partial overlap", {0, 0, 10, 10}, {5, 4, 10, 10}, {5, 4, 5, 6}},
        {"contained", {0, 0, 640, 480}, {100, 50, 20, 30}, {100, 50, 20, 30}},
        {"sticks out left and top", {0, 0, 640, 480}, {-20, -10, 50, 40}, {0, 0, 30, 30}},
        {"negative size", {0, 0, 10, 10}, {12, 12, -4, -4}, {8, 8, 2, 2}},
        {"apart", {0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 0, 0}},
        {"apart on one axis", {0, 0, 640, 480}, {700, 100, 50, 50}, {0, 0, 0, 0}},
        {"touching edges", {0, 0, 10, 10}, {10, 0, 10, 10}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(c.a.getIntersection(c.b), c.expected.x, c.expected.y, c.expected.width,
                   c.expected.height);
        // Swapping the operands must give the same result.
        expectRect(c.b.getIntersection(c.a), c.expected.x, c.expected.y, c.expected.width,
                   c.expected.height);
    }
}

TEST(Rectangle, InsideIsStrictOnAllFourEdges) {
    // The bottom-right 200x200 corner of a 1920x1080 window.
    const ofRectangle corner(1720, 880, 200, 200);
    // The same square, given from its opposite corner with a negative size.
    const ofRectangle flipped(1920, 1080, -200, -200);
    struct Case {
        float x, y;
        bool inside;
    };
    // Points on any of the four edges count as outside. Points 0.01 or 0.1 in from an edge count
    // as inside.
    const std::vector<Case> cases = {
        {1800, 1000, true},  {1720, 1000, false}, {1720.01f, 1000, true}, {1800, 880, false},
        {1800, 880.01f, true}, {1920, 1000, false}, {1919.9f, 1000, true}, {1800, 1080, false},
        {1800, 1079.9f, true}, {100, 100, false},  {1720, 880, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(corner.inside(c.x, c.y), c.inside);
        EXPECT_EQ(flipped.inside(c.x, c.y), c.inside);
        EXPECT_EQ(corner.inside(glm::vec2(c.x, c.y)), c.inside);
    }
}

TEST(Rectangle, EqualityComparesAllFourValues) {
    EXPECT_EQ(ofRectangle(1, 2, 3, 4), ofRectangle(1, 2, 3, 4));
    EXPECT_NE(ofRectangle(1, 2, 3, 4), ofRectangle(1, 2, 3, 5));
    ofRectangle r;
    // set on a default-constructed rectangle must equal construction with the same four values.
    r.set(1, 2, 3, 4);
    EXPECT_EQ(r, ofRectangle(1, 2, 3, 4));
}

TEST(Polyline, Centroid2D) {
    struct Case {
        const char* name;
        std::vector<glm::vec3> points;
        float x, y;
    };
    // The empty case gives the origin. Winding direction does not matter. Zero-area inputs still
    // give a point: the collinear line gives (4, 4), not the vertex mean of 10/3.
    const std::vector<Case> cases = {
        {"empty", {}, 0, 0},
        {"single point", {{7, 9, 0}}, 7, 9},
        {"square", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, 2, 2},
        {"square counter-clockwise", {{0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}}, 2, 2},
        {"triangle", {{0, 0, 0}, {6, 0, 0}, {0, 3, 0}}, 2, 1},
        // The mean of the vertices would be (2.75, 2.75); the area centroid differs from it.
        {"concave quadrilateral", {{0, 0, 0}, {10, 0, 0}, {1, 1, 0}, {0, 10, 0}}, 2, 2},
        {"degenerate line", {{0, 0, 0}, {2, 2, 0}, {8, 8, 0}}, 4, 4},
        {"repeated point", {{3, 5, 0}, {3, 5, 0}}, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ofPolyline line;
        for (const glm::vec3& p : c.points) line.addVertex(p);
        const glm::vec3 centroid = line.getCentroid2D();
        EXPECT_NEAR(centroid.x, c.x, 1e-5);
        EXPECT_NEAR(centroid.y, c.y, 1e-5);
    }
}

// Closing adds no vertex (size stays 3), and the open line gives the same centroid as the closed
// one.
TEST(Polyline, ClosedFlagDoesNotChangeTheCentroid) {
    ofPolyline open, closed;
    for (ofPolyline* line : {&open, &closed}) {
        line->addVertex(0, 0);
        line->addVertex(6, 0);
        line->addVertex(0, 3);
    }
    closed.close();
    EXPECT_TRUE(closed.isClosed());
    EXPECT_FALSE(open.isClosed());
    EXPECT_EQ(closed.size(), 3u);
    EXPECT_FLOAT_EQ(open.getCentroid2D().x, closed.getCentroid2D().x);
    EXPECT_FLOAT_EQ(open.getCentroid2D().y, closed.getCentroid2D().y);
}

TEST(Polyline, BoundingBoxAndClear) {
    ofPolyline line;
    // An empty line's bounding box is all zeros.
    expectRect(line.getBoundingBox(), 0, 0, 0, 0);
    line.addVertex(5, -2);
    line.addVertex(-1, 4);
    line.addVertex(3, 7);
    // x runs from -1 to 5 and y from -2 to 7, giving a width of 6 and a height of 9.
    expectRect(line.getBoundingBox(), -1, -2, 6, 9);
    EXPECT_FLOAT_EQ(line[1].x, -1);
    line.close();
    // clear also resets the closed flag.
    line.clear();
    EXPECT_EQ(line.size(), 0u);
    EXPECT_FALSE(line.isClosed());
}
