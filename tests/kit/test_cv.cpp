// Vision helpers: conversions, copies and scaling into kit images, the
// rectangle tracker's labelling rules, and camera intrinsics.

#include "ofxCv.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

using ofxCv::Tracker;
using Labels = std::vector<unsigned int>;
using Rects = std::vector<cv::Rect>;

// ---------------------------------------------------------------------------
// Conversions

struct RectCase {
    ofRectangle in;
    cv::Rect out;
};

// Truncation goes toward zero, not down: -0.5 becomes 0 and -2.7 becomes -2, while 10.9 becomes
// 10.
TEST(CvToCv, RectangleValuesAreTruncatedTowardZero) {
    const RectCase cases[] = {
        {{-0.5f, 10.9f, 3.99f, -2.7f}, {0, 10, 3, -2}},
        {{-1.5f, -10.9f, 0.2f, 100.99f}, {-1, -10, 0, 100}},
        {{320.f, 240.f, 64.f, 48.f}, {320, 240, 64, 48}},
    };
    for (const auto& c : cases) EXPECT_EQ(ofxCv::toCv(c.in), c.out) << c.in.x << "," << c.in.y;
}

TEST(CvToCv, ColorBecomesRgbaScalar) {
    // ofColor(255, 255) is grey 255 with alpha 255, so all four components are 255.
    EXPECT_EQ(ofxCv::toCv(ofColor(255, 255)), cv::Scalar(255, 255, 255, 255));
    EXPECT_EQ(ofxCv::toCv(ofColor(10, 20, 30, 40)), cv::Scalar(10, 20, 30, 40));
}

// The header shares the buffer. Writing row 2, column 4, channel 2 of a 5-wide three-channel image
// lands on byte (2*5+4)*3+2 = 44.
TEST(CvToCv, PixelsAndImagesBecomeHeadersWithoutCopy) {
    ofPixels pixels;
    pixels.allocate(5, 3, 3);
    cv::Mat header = ofxCv::toCv(pixels);
    EXPECT_EQ(header.data, pixels.getData());
    EXPECT_EQ(header.cols, 5);
    EXPECT_EQ(header.rows, 3);
    EXPECT_EQ(header.type(), CV_8UC3);
    header.at<cv::Vec3b>(2, 4) = cv::Vec3b(1, 2, 3);
    EXPECT_EQ(pixels.getData()[(2 * 5 + 4) * 3 + 2], 3);

    ofImage image;
    image.allocate(4, 2, OF_IMAGE_COLOR_ALPHA);
    cv::Mat imageHeader = ofxCv::toCv(image);
    EXPECT_EQ(imageHeader.data, image.getPixels().getData());
    EXPECT_EQ(imageHeader.type(), CV_8UC4);

    ofPixels empty;
    // Pixels that were never allocated give an empty Mat rather than a header over nothing.
    EXPECT_TRUE(ofxCv::toCv(empty).empty());
}

// ---------------------------------------------------------------------------
// copy, flip, resize

TEST(CvCopy, DestinationTakesTheSourceSizeAndChannels) {
    cv::Mat src(3, 4, CV_8UC3);
    cv::randu(src, 0, 256);

    ofImage dst;                                           // empty
    ofxCv::copy(src, dst);
    ASSERT_EQ(dst.getWidth(), 4);
    ASSERT_EQ(dst.getHeight(), 3);
    EXPECT_EQ(dst.getImageType(), OF_IMAGE_COLOR);
    // NORM_INF of 0 means every byte matches the source.
    EXPECT_EQ(cv::norm(src, ofxCv::toCv(dst), cv::NORM_INF), 0);

    ofImage gray;                                          // another size and channel count
    // A 10 by 10 grey image is reshaped to the source's 4 by 3 and three channels.
    gray.allocate(10, 10, OF_IMAGE_GRAYSCALE);
    ofxCv::copy(src, gray);
    EXPECT_EQ(gray.getWidth(), 4);
    EXPECT_EQ(gray.getPixels().getNumChannels(), 3u);
    EXPECT_EQ(cv::norm(src, ofxCv::toCv(gray), cv::NORM_INF), 0);

    cv::Mat single(3, 4, CV_8UC1, cv::Scalar(7));
    ofxCv::copy(single, dst);
    EXPECT_EQ(dst.getImageType(), OF_IMAGE_GRAYSCALE);
    // Byte 11 is the last pixel of a 4 by 3 one-channel image, so the whole buffer was written.
    EXPECT_EQ(dst.getPixels().getData()[11], 7);
}

TEST(CvCopy, SameShapeKeepsTheDestinationBuffer) {
    ofImage dst;
    dst.allocate(4, 3, OF_IMAGE_COLOR);
    const unsigned char* before = dst.getPixels().getData();
    cv::Mat src(3, 4, CV_8UC3, cv::Scalar(9, 8, 7));
    ofxCv::copy(src, dst);
    // With matching size and channels, copy writes into the existing buffer. The first byte is the
    // first channel of Scalar(9, 8, 7).
    EXPECT_EQ(dst.getPixels().getData(), before);
    EXPECT_EQ(dst.getPixels().getData()[0], 9);
}

struct FlipCase {
    int code;
    std::vector<unsigned char> expected;                  // row by row
};

TEST(CvFlip, CodesMirrorTheSmallFixtureInPlace) {
    // 1 2 3
    // 4 5 6
    const FlipCase cases[] = {
        {0, {4, 5, 6, 1, 2, 3}},                           // upside down
        {1, {3, 2, 1, 6, 5, 4}},                           // left and right swapped
        {-1, {6, 5, 4, 3, 2, 1}},                          // both: a half turn
    };
    // Codes follow cv::flip: 0 mirrors rows, 1 mirrors columns, -1 does both. m wraps the local
    // array, so the result is read straight from it.
    for (const auto& c : cases) {
        unsigned char values[] = {1, 2, 3, 4, 5, 6};
        cv::Mat m(2, 3, CV_8UC1, values);
        ofxCv::flip(m, m, c.code);
        EXPECT_EQ(m.data, values) << "code " << c.code;
        EXPECT_EQ(std::vector<unsigned char>(values, values + 6), c.expected) << "code " << c.code;
    }
}

TEST(CvFlip, ThreeChannelFrameOverPixels) {
    ofPixels pixels;
    pixels.allocate(2, 1, 3);
    unsigned char* p = pixels.getData();
    for (int i = 0; i < 6; ++i) p[i] = static_cast<unsigned char>(i + 1);
    cv::Mat frame = ofxCv::toCv(pixels);
    ofxCv::flip(frame, frame, 1);
    EXPECT_EQ(frame.data, pixels.getData());
    // Whole pixels swap places while the channel order within each pixel stays: (1,2,3)(4,5,6)
    // becomes (4,5,6)(1,2,3), not the reversed bytes.
    EXPECT_EQ(std::vector<unsigned char>(p, p + 6), (std::vector<unsigned char>{4, 5, 6, 1, 2, 3}));
}

TEST(CvResize, ScalesIntoTheDestinationsOwnBuffer) {
    ofImage dst;
    dst.allocate(4, 2, OF_IMAGE_COLOR);
    const unsigned char* before = dst.getPixels().getData();

    cv::Mat src(4, 8, CV_8UC3);
    for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x) src.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 30, y * 60, 200);
    // The 8 by 4 source is scaled to the destination's own 4 by 2. The same cv::resize call, made
    // directly, gives the exact expected bytes.
    ofxCv::resize(src, dst, cv::INTER_LINEAR);

    EXPECT_EQ(dst.getPixels().getData(), before);
    EXPECT_EQ(dst.getWidth(), 4);
    EXPECT_EQ(dst.getHeight(), 2);
    cv::Mat expected;
    cv::resize(src, expected, cv::Size(4, 2), 0, 0, cv::INTER_LINEAR);
    EXPECT_EQ(cv::norm(expected, ofxCv::toCv(dst), cv::NORM_INF), 0);
}

TEST(CvResize, RegionOfAFrameScalesIntoAPreallocatedImage) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(0, 0, 0));
    frame(cv::Rect(100, 50, 20, 40)).setTo(cv::Scalar(250, 120, 10));
    ofImage face;
    face.allocate(10, 20, OF_IMAGE_COLOR);
    const unsigned char* before = face.getPixels().getData();
    // The fractional rectangle truncates to (100, 50, 20, 40), exactly the coloured block. Any
    // interpolation then gives a uniform face; flag 1 is INTER_LINEAR.
    ofxCv::resize(frame(ofxCv::toCv(ofRectangle(100.7f, 50.2f, 20.9f, 40.5f))), face, 1);
    EXPECT_EQ(face.getPixels().getData(), before);
    EXPECT_EQ(cv::norm(ofxCv::toCv(face), cv::Mat(20, 10, CV_8UC3, cv::Scalar(250, 120, 10)), cv::NORM_INF), 0);
}

// ---------------------------------------------------------------------------
// Rectangle tracker

struct DistanceCase {
    cv::Rect a, b;
    float expected;
};

TEST(CvTrackingDistance, CentreDistancePlusSizeDifference) {
    // The distance is the centre distance plus the size difference. In the third case the centres
    // move by (1.5, 2), which is 2.5, and the sizes by (3, 4), which is 5, for 7.5 in total. Each
    // case is checked in both directions.
    const DistanceCase cases[] = {
        {{0, 0, 10, 10}, {0, 0, 10, 10}, 0.f},
        {{0, 0, 10, 10}, {3, 4, 10, 10}, 5.f},
        {{0, 0, 10, 10}, {0, 0, 13, 14}, 2.5f + 5.f},      // centres move by (1.5, 2), sizes by (3, 4)
        {{0, 0, 100, 100}, {200, 0, 100, 100}, 200.f},
        {{-50, -50, 20, 20}, {-50, -50, 20, 20}, 0.f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(ofxCv::trackingDistance(c.a, c.b), c.expected);
        EXPECT_FLOAT_EQ(ofxCv::trackingDistance(c.b, c.a), c.expected);
    }
    // sqrt(199*199 + 19*19) = sqrt(39962), about 199.905, just under 200. The boundary test relies
    // on this.
    EXPECT_NEAR(ofxCv::trackingDistance({0, 0, 100, 100}, {199, 19, 100, 100}), 199.905f, 1e-3f);
}

TEST(CvTracker, FirstLabelIsOneAndNewFacesCountUpInRectangleOrder) {
    Tracker<cv::Rect> tracker;
    EXPECT_EQ(tracker.track({{0, 0, 50, 50}}), Labels({1}));
    // The first face moves a little; two new ones arrive in the same detection.
    EXPECT_EQ(tracker.track({{300, 0, 50, 50}, {5, 0, 50, 50}, {600, 0, 50, 50}}), Labels({2, 1, 3}));
    EXPECT_EQ(tracker.getCurrentLabels(), Labels({2, 1, 3}));
    // Age counts the tracks an object has been through: label 1 has been seen twice, label 2 once.
    EXPECT_EQ(tracker.getAge(1), 2);
    EXPECT_EQ(tracker.getAge(2), 1);
    EXPECT_EQ(tracker.getCurrent(1), cv::Rect(5, 0, 50, 50));
}

TEST(CvTracker, DefaultsArePersistence15AndDistance64) {
    Tracker<cv::Rect> tracker;
    tracker.track({{0, 0, 50, 50}});
    EXPECT_EQ(tracker.track({{63, 0, 50, 50}}), Labels({1}));
    // The second rectangle is 64 from (63, 0), not from the start. Matching needs a distance
    // strictly below 64, so it gets a new label.
    EXPECT_EQ(tracker.track({{127, 0, 50, 50}}), Labels({2}));   // exactly 64 away
}

struct MissCase {
    int misses;
    unsigned int labelWhenFound;
};

TEST(CvTracker, MissedFaceKeepsItsLabelThroughFifteenMisses) {
    const MissCase cases[] = {{1, 1}, {14, 1}, {15, 1}, {16, 2}, {30, 2}};
    for (const auto& c : cases) {
        // Persistence 15: an object survives up to 15 tracks in a row without a match. The refound
        // face is about 13.6 away, well inside 200.
        Tracker<cv::Rect> tracker(15, 200);
        const cv::Rect face(100, 100, 120, 120);
        tracker.track({face});
        for (int i = 0; i < c.misses; ++i) EXPECT_TRUE(tracker.track({}).empty());
        EXPECT_EQ(tracker.existsPrevious(1), c.misses <= 15) << c.misses << " misses";
        EXPECT_EQ(tracker.track({{110, 105, 118, 122}}), Labels({c.labelWhenFound})) << c.misses << " misses";
        if (c.labelWhenFound == 1) {
            // Age also counts the missed tracks: the first sighting, every miss and the refinding
            // track.
            EXPECT_EQ(tracker.getAge(1), 1 + c.misses + 1);
        }
        EXPECT_EQ(tracker.getLastSeen(c.labelWhenFound), 0);
    }
}

TEST(CvTracker, HeldObjectsAgeAndCountMissesAndCanBeLookedUp) {
    Tracker<cv::Rect> tracker(15, 200);
    // Two objects; only the one at x 400 reappears in the next two tracks.
    tracker.track({{0, 0, 100, 100}, {400, 0, 100, 100}});
    EXPECT_EQ(tracker.track({{402, 1, 100, 100}}), Labels({2}));
    EXPECT_EQ(tracker.track({{404, 2, 100, 100}}), Labels({2}));
    EXPECT_FALSE(tracker.existsCurrent(1));
    EXPECT_TRUE(tracker.existsPrevious(1));
    const auto& held = tracker.getTrackedObject(1);
    // A held object keeps its last rectangle. Its age counts all three tracks, and lastSeen counts
    // the two missed ones.
    EXPECT_EQ(held.getObject(), cv::Rect(0, 0, 100, 100));
    EXPECT_EQ(held.getAge(), 3);
    EXPECT_EQ(held.getLastSeen(), 2);
    EXPECT_EQ(tracker.getAge(2), 3);
    EXPECT_EQ(tracker.getLastSeen(2), 0);
    // Looking up a label that never existed throws rather than returning a default.
    EXPECT_THROW(tracker.getTrackedObject(99), std::out_of_range);
}

struct BoundaryCase {
    cv::Rect moved;
    unsigned int label;
};

TEST(CvTracker, MatchesOnlyStrictlyBelowTheMaximumDistance) {
    const cv::Rect start(0, 0, 100, 100);
    const BoundaryCase cases[] = {
        {{200, 0, 100, 100}, 2},                           // exactly 200
        {{199, 19, 100, 100}, 1},                          // 199.905
        {{0, 0, 300, 100}, 2},                             // centre 100 + size 200
        {{150, 0, 130, 100}, 1},                           // centre 165 + size 30 = 195
    };
    for (const auto& c : cases) {
        Tracker<cv::Rect> tracker(15, 200);
        tracker.track({start});
        float d = ofxCv::trackingDistance(c.moved, start);
        // The fixture's own distance is checked against the rule, so a wrong comment distance
        // would fail here before the tracker check.
        unsigned int expected = d < 200.f ? 1u : 2u;
        EXPECT_EQ(expected, c.label) << "fixture distance " << d;
        EXPECT_EQ(tracker.track({c.moved}), Labels({c.label})) << "distance " << d;
    }
}

TEST(CvTracker, GreedyMatchingTakesTheNearestPairFirst) {
    // Previous centres at x 25 and 125; the nearest pair (45) is taken first,
    // which leaves the other rectangle with the far object or a new label.
    const Rects previous = {{0, 0, 50, 50}, {100, 0, 50, 50}};
    // Previous centres 25 and 125 against new 80 and 185. The distances are 55, 160, 45 and 60.
    // Greedy matching takes 125 to 80 (45) first, and the first rectangle gets label 2.
    const Rects next = {{55, 0, 50, 50}, {160, 0, 50, 50}};   // centres 80 and 185
    Tracker<cv::Rect> wide(15, 200);
    wide.track(previous);
    // With a limit of 200, the remaining pair, 25 to 185 at 160, is matched, so the second
    // rectangle keeps label 1.
    EXPECT_EQ(wide.track(next), Labels({2, 1}));

    Tracker<cv::Rect> narrow(15, 100);
    narrow.track(previous);
    // With a limit of 100, the 160 pair is refused. The second rectangle gets label 3, and object
    // 1 stays held as a previous object.
    EXPECT_EQ(narrow.track(next), Labels({2, 3}));
    EXPECT_TRUE(narrow.existsPrevious(1));
}

TEST(CvTracker, LabelsAreNeverReused) {
    Tracker<cv::Rect> tracker(0, 200);                     // persistence 0: a miss drops the object
    const cv::Rect face(50, 50, 100, 100);
    EXPECT_EQ(tracker.track({face}), Labels({1}));
    EXPECT_EQ(tracker.track({}), Labels());
    EXPECT_FALSE(tracker.existsPrevious(1));
    EXPECT_EQ(tracker.track({face}), Labels({2}));
    EXPECT_EQ(tracker.track({face, {400, 300, 90, 90}}), Labels({2, 3}));
    EXPECT_EQ(tracker.track({}), Labels());
    // After everything is dropped, both rectangles are new. They get 4 and 5 in list order, never
    // an earlier label again.
    EXPECT_EQ(tracker.track({{400, 300, 90, 90}, face}), Labels({4, 5}));
}

// ---------------------------------------------------------------------------
// Intrinsics

TEST(CvIntrinsics, DerivedValuesOfA640x480Camera) {
    const float f = 640.f * 4.886922f;
    // Equal focal lengths on both axes and a principal point at the image centre (320, 240).
    cv::Mat matrix = (cv::Mat_<double>(3, 3) << f, 0, 320, 0, f, 240, 0, 0, 1);
    ofxCv::Intrinsics intrinsics;
    intrinsics.setup(matrix, cv::Size(640, 480), cv::Size2f(0, 0));

    // The same data pointer shows that setup keeps the caller's matrix instead of copying it.
    EXPECT_EQ(intrinsics.getCameraMatrix().data, matrix.data);   // stored, not copied
    EXPECT_EQ(intrinsics.getImageSize(), cv::Size(640, 480));
    const double degrees = 180.0 / CV_PI;
    // Each angle is 2*atan(half the side / f) in degrees. For 640 wide and f = 640 * 4.886922,
    // that is about 11.684.
    EXPECT_NEAR(intrinsics.getFov().x, 2 * std::atan(320.0 / f) * degrees, 1e-9);
    EXPECT_NEAR(intrinsics.getFov().y, 2 * std::atan(240.0 / f) * degrees, 1e-9);
    EXPECT_NEAR(intrinsics.getFov().x, 11.684, 0.001);
    EXPECT_DOUBLE_EQ(intrinsics.getFocalLength(), static_cast<double>(f));
    EXPECT_EQ(intrinsics.getPrincipalPoint(), cv::Point2d(320, 240));
    // fx equals fy, so the aspect ratio is exactly 1.
    EXPECT_DOUBLE_EQ(intrinsics.getAspectRatio(), 1.0);
}
