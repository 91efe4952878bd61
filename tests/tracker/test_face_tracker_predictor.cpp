// The landmark predictor against dlib's own: the same points on real faces
// and on awkward rectangles, and damaged models (huge size fields among them)
// refused instead of read.

#include "FaceTrackerPredictor.h"
#include "tracker_frames.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace trackerFrames;

// Reads the same landmark model file twice, once into dlib's predictor and once into the one under
// test, so both work from identical data.
struct Models {
    dlib::shape_predictor dlibPredictor;
    FaceTrackerPredictor predictor;
    Models() {
        dlib::deserialize(DLIB_LANDMARK_MODEL) >> dlibPredictor;
        dlib::deserialize(DLIB_LANDMARK_MODEL) >> predictor;
    }
};

// A function-local static: the models are read on the first call only and shared by every later
// test in the program.
const Models& models() {
    static const Models loaded;
    return loaded;
}

// The detector and the predictors run on a single 8-bit channel, so the composed frame is turned
// grey first.
cv::Mat grayFrame(const std::string& id, cv::Point at) {
    cv::Mat gray;
    cv::cvtColor(compose(scene(), {{londonFace(id), at}}), gray, cv::COLOR_RGB2GRAY);
    return gray;
}

// The rectangle and every point must be equal exactly, with no tolerance.
void expectSamePoints(const dlib::full_object_detection& expected, const dlib::full_object_detection& actual) {
    ASSERT_EQ(expected.num_parts(), actual.num_parts());
    EXPECT_EQ(expected.get_rect(), actual.get_rect());
    for (unsigned long i = 0; i < expected.num_parts(); ++i) {
        EXPECT_EQ(expected.part(i), actual.part(i)) << "point " << i;
    }
}

struct FaceCase {
    const char* name;
    const char* id;
    cv::Point at;
    dlib::rectangle shift;                                 // added to the detected rectangle's corners
};

class PredictorOnFaces : public ::testing::TestWithParam<FaceCase> {};

// dlib's own detector must find exactly one face; its rectangle, moved by the case's shift, is
// then given to both predictors.
TEST_P(PredictorOnFaces, GivesDlibsPointsExactly) {
    const FaceCase& c = GetParam();
    const cv::Mat gray = grayFrame(c.id, c.at);
    const dlib::cv_image<unsigned char> image(gray);
    std::vector<dlib::rectangle> faces = dlib::get_frontal_face_detector()(image);
    ASSERT_EQ(faces.size(), 1u);
    const dlib::rectangle& f = faces.front();
    const dlib::rectangle rect(f.left() + c.shift.left(), f.top() + c.shift.top(), f.right() + c.shift.right(),
                               f.bottom() + c.shift.bottom());
    ASSERT_EQ(models().predictor.num_parts(), 68u);
    expectSamePoints(models().dlibPredictor(image, rect), models().predictor(image, rect));
}

// boxMovedAndGrown moves the left edge by -30 and the right edge by 40, widening the box by 70 and
// making it 45 taller; tinyBox makes it 100 narrower and 100 shorter; boxMostlyOutsideTheFrame
// pushes it 300 to 500 pixels right and up to 200 pixels up.
INSTANTIATE_TEST_SUITE_P(
    Faces, PredictorOnFaces,
    ::testing::Values(FaceCase{"centred", "001", {200, 120}, {0, 0, 0, 0}},
                      FaceCase{"otherFace", "012", {40, 200}, {0, 0, 0, 0}},
                      FaceCase{"thirdFace", "030", {380, 20}, {0, 0, 0, 0}},
                      FaceCase{"boxMovedAndGrown", "001", {200, 120}, {-30, 15, 40, 60}},
                      FaceCase{"boxMostlyOutsideTheFrame", "030", {380, 20}, {300, -200, 500, -20}},
                      FaceCase{"tinyBox", "012", {40, 200}, {40, 40, -60, -60}}),
    [](const ::testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A small handmade model: two cascades of two trees of depth 2 over 3 points.

dlib::shape_predictor smallModel(unsigned long splitPixel, long leafSize, bool unevenTrees) {
    // Six floats, read as three (x, y) points.
    dlib::matrix<float, 0, 1> shape(6);
    shape = 0.2f, 0.3f, 0.8f, 0.3f, 0.5f, 0.8f;
    // Each of the two cascades has four feature pixels, numbered 0 to 3.
    const std::vector<std::vector<dlib::vector<float, 2>>> pixels(
        2, {{0.3f, 0.4f}, {0.7f, 0.4f}, {0.5f, 0.6f}, {0.5f, 0.9f}});
    std::vector<std::vector<dlib::impl::regression_tree>> forests(2);
    for (std::size_t c = 0; c < forests.size(); ++c) {
        for (int t = 0; t < 2; ++t) {
            dlib::impl::regression_tree tree;
            // With unevenTrees, the second tree of each cascade gets one split and two leaves
            // instead of three splits and four leaves.
            const std::size_t splits = unevenTrees && t == 1 ? 1 : 3;
            for (std::size_t s = 0; s < splits; ++s) {
                // The first split compares pixel splitPixel with pixel 2; later splits compare
                // pixel s with pixel (s + 2) % 4. The thresholds are -4, -1 and 2 for s = 0, 1 and
                // 2. A splitPixel of 9 names a pixel the cascade lacks.
                tree.splits.push_back({s == 0 ? splitPixel : s, (s + 2) % 4, 3.0f * static_cast<float>(s) - 4.0f});
            }
            for (std::size_t l = 0; l <= splits; ++l) {
                // Only the third leaf takes leafSize values, so a leafSize other than 6 gives one
                // leaf that does not match the shape's six values; trees with a single split have
                // no third leaf.
                dlib::matrix<float, 0, 1> leaf(l == 2 ? leafSize : 6);
                // Values differ by entry, leaf and tree: entry 0 of leaf 3 in tree 1 is 0.01 * 1 *
                // 4 * 2 = 0.08.
                for (long k = 0; k < leaf.size(); ++k) leaf(k) = 0.01f * static_cast<float>((k + 1) * (l + 1) * (t + 1));
                tree.leaf_values.push_back(leaf);
            }
            forests[c].push_back(tree);
        }
    }
    return dlib::shape_predictor(shape, forests, pixels);
}

std::string serialized(const dlib::shape_predictor& model) {
    std::ostringstream out;
    dlib::serialize(model, out);
    return out.str();
}

// The second rectangle reaches past the top-left corner of the image, so some feature pixels fall
// outside it.
TEST(FaceTrackerPredictor, SmallModelGivesDlibsPointsExactly) {
    const dlib::shape_predictor model = smallModel(0, 6, false);
    FaceTrackerPredictor predictor;
    std::istringstream in(serialized(model));
    predictor.load(in);
    const cv::Mat gray = grayFrame("001", {200, 120});
    const dlib::cv_image<unsigned char> image(gray);
    for (const dlib::rectangle& rect : {dlib::rectangle(250, 180, 400, 330), dlib::rectangle(-20, -20, 60, 60)}) {
        expectSamePoints(model(image, rect), predictor(image, rect));
    }
}

struct DamageCase {
    const char* name;
    std::string bytes;
};

class DamagedModel : public ::testing::TestWithParam<DamageCase> {};

// A refused model must leave nothing behind: the predictor stays empty after the throw.
TEST_P(DamagedModel, IsRefusedAndLeavesThePredictorEmpty) {
    FaceTrackerPredictor predictor;
    std::istringstream in(GetParam().bytes);
    EXPECT_THROW(predictor.load(in), dlib::serialization_error);
    EXPECT_TRUE(predictor.empty());
}

// Swaps the leading version for 2, cutting off as many bytes as version 1 takes, and keeps the
// rest of a valid model.
std::string versionTwo() {
    std::string bytes = serialized(smallModel(0, 6, false));
    std::ostringstream two;
    dlib::serialize(2, two);
    std::ostringstream one;
    dlib::serialize(1, one);
    return two.str() + bytes.substr(one.str().size());
}

// Pieces of dlib's layout: an unsigned count, the head of a column of floats.
std::string count(unsigned long n) {
    std::ostringstream out;
    dlib::serialize(n, out);
    return out.str();
}

// Both dimensions are written negated to form this header.
std::string columnHead(long rows, long columns) {
    std::ostringstream out;
    dlib::serialize(-rows, out);
    dlib::serialize(-columns, out);
    return out.str();
}

std::string versionOne() {
    std::ostringstream out;
    dlib::serialize(1, out);
    return out.str();
}

// A model's version and a shape of three points, as the small model has them.
std::string modelHead() {
    std::ostringstream out;
    out << versionOne();
    dlib::matrix<float, 0, 1> shape(6);
    shape = 0.2f, 0.3f, 0.8f, 0.3f, 0.5f, 0.8f;
    dlib::serialize(shape, out);
    return out.str();
}

// 2^40, far more than any of these short streams could hold.
const unsigned long huge = 1ul << 40;

// Each case is well formed up to one field set to 2^40: hugeSplitCount, for example, reads one
// cascade of one tree and then asks for 2^40 splits. shapeOfTwoColumns gives the shape a 3x2
// header where a single column is read.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DamagedModel,
    ::testing::Values(DamageCase{"hugeTreeCount", modelHead() + count(1) + count(huge)},
                      DamageCase{"hugeSplitCount", modelHead() + count(1) + count(1) + count(huge)},
                      DamageCase{"hugeLeafCount", modelHead() + count(1) + count(1) + count(0) + count(huge)},
                      DamageCase{"hugeLeaf",
                                 modelHead() + count(1) + count(1) + count(0) + count(1) + columnHead(huge, 1)},
                      DamageCase{"hugeAnchorCount", modelHead() + count(0) + count(1) + count(huge)},
                      DamageCase{"hugeDeltaCount", modelHead() + count(0) + count(0) + count(1) + count(huge)},
                      DamageCase{"shapeOfTwoColumns", versionOne() + columnHead(3, 2) + std::string(24, '\0')}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// Cut short anywhere, from the version to the last feature pixel, a model is
// refused with dlib's error, never read in part or with a bad allocation.
TEST(FaceTrackerPredictor, EveryTruncationIsRefused) {
    const std::string whole = serialized(smallModel(0, 6, false));
    // Every prefix length is tried, from the empty stream to one byte short of the whole model.
    for (std::size_t bytes = 0; bytes < whole.size(); ++bytes) {
        FaceTrackerPredictor predictor;
        std::istringstream in(whole.substr(0, bytes));
        EXPECT_THROW(predictor.load(in), dlib::serialization_error) << bytes << " of " << whole.size() << " bytes";
        EXPECT_TRUE(predictor.empty());
    }
}

// The model is read through a buffer of its own: what it read ahead goes back.
TEST(FaceTrackerPredictor, LeavesTheStreamRightAfterTheModel) {
    // The text after the model must still be readable, so any bytes read ahead have to be returned
    // to the stream.
    std::istringstream in(serialized(smallModel(0, 6, false)) + "after");
    FaceTrackerPredictor predictor;
    predictor.load(in);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "after");
}

// The prefixes Sizes and Models keep the names of the two instantiations apart.
// splitOnAMissingPixel, leafOfAnotherSize and treesOfDifferentDepths come from the handmade
// model's three options.
INSTANTIATE_TEST_SUITE_P(
    Models, DamagedModel,
    ::testing::Values(DamageCase{"empty", ""},
                      DamageCase{"truncated", serialized(smallModel(0, 6, false)).substr(0, 60)},
                      DamageCase{"otherVersion", versionTwo()},
                      DamageCase{"splitOnAMissingPixel", serialized(smallModel(9, 6, false))},
                      DamageCase{"leafOfAnotherSize", serialized(smallModel(0, 4, false))},
                      DamageCase{"treesOfDifferentDepths", serialized(smallModel(0, 6, true))}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

}  // namespace
