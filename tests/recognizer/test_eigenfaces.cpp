// The fast model reader and the fast prediction, each against OpenCV's own:
// the reader must give OpenCV's matrices bit for bit (or leave the file to
// OpenCV), the prediction OpenCV's labels with distances within 1e-4.
// Models are trained here on real face crops.
#include "EigenfacesFile.h"
#include "EigenfacesSearch.h"
#include "FaceRecognizer.h"

#include "ofFileUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// personCount times cropsPerPerson gives the 40 training images, while probeFaces asks for persons
// 0 to 19, so the neutral folder must yield at least twice personCount ids or ids.at throws
// std::out_of_range.
constexpr int personCount = 10;
constexpr int cropsPerPerson = 4;
const cv::Size faceSize(96, 96);

// A gray London photo (600 x 600) of the person-th id in name order, from
// the "neutral" or the "smiling" set.
cv::Mat londonPhoto(const std::string& set, int person) {
    // Filled once, on the first call, from the neutral folder only: the first three characters of
    // each .jpg stem, sorted, so that `person` indexes ids in name order and the smiling set is
    // looked up under the same ids.
    static std::vector<std::string> ids;
    if (ids.empty()) {
        for (const auto& entry : fs::directory_iterator(std::string(SHARED_DATA_DIR) + "/london/neutral")) {
            if (entry.path().extension() == ".jpg") ids.push_back(entry.path().stem().string().substr(0, 3));
        }
        std::sort(ids.begin(), ids.end());
    }
    const std::string path = std::string(SHARED_DATA_DIR) + "/london/" + set + "/" + ids.at(person) +
                             (set == "neutral" ? "_03.jpg" : "_08.jpg");
    cv::Mat photo = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (photo.empty()) throw std::runtime_error("missing test photo " + path);
    return photo;
}

// The face region moved by `shift` pixels, scaled to the model's size. The
// top row is set to 100 in every crop, so the stored mean and eigenvectors
// hold whole numbers, which OpenCV writes in another format ("100.", "0.").
cv::Mat faceCrop(const cv::Mat& photo, int shift) {
    cv::Mat crop;
    // The 240 x 240 region starts at (180 + shift, 180 + shift / 2), so a shift of -9 starts it at
    // (171, 176) because -9 / 2 truncates to -4; the training shifts -9 to 9 keep it well inside
    // the 600 x 600 photo, and scaling to 96 x 96 is a factor of 0.4.
    cv::resize(photo(cv::Rect(180 + shift, 180 + shift / 2, 240, 240)), crop, faceSize, 0, 0, cv::INTER_LINEAR);
    // This runs after the resize, so the constant row is exact in the stored 96 x 96 crop rather
    // than blurred by interpolation.
    crop.row(0).setTo(100);
    return crop;
}

struct TrainingSet {
    std::vector<cv::Mat> images;
    std::vector<int> labels;
};

// Built once and shared by every test; the order, four crops of person 0, then four of person 1
// and so on, matters because the search recognises the model's own images only in this order.
const TrainingSet& trainingSet() {
    static const TrainingSet set = [] {
        TrainingSet s;
        for (int person = 0; person < personCount; ++person) {
            for (int k = 0; k < cropsPerPerson; ++k) {
                // With k = 0 to 3 the shifts are -9, -3, 3 and 9.
                s.images.push_back(faceCrop(londonPhoto("neutral", person), 6 * k - 9));
                s.labels.push_back(person);
            }
        }
        return s;
    }();
    return set;
}

// Faces to predict: other crops of the training persons, smiling photos of
// them and of persons the model has not seen.
std::vector<cv::Mat> probeFaces() {
    std::vector<cv::Mat> faces;
    // Persons 0 to 19 each give three smiling crops, and the first ten also give neutral crops at
    // shifts -4, 1 and 5, which no training crop uses: 20 * 3 + 10 * 3 = 90 faces.
    for (int person = 0; person < 2 * personCount; ++person) {
        for (int shift : {-5, 0, 4}) {
            faces.push_back(faceCrop(londonPhoto("smiling", person), shift));
            if (person < personCount) faces.push_back(faceCrop(londonPhoto("neutral", person), shift + 1));
        }
    }
    return faces;
}

cv::Ptr<cv::face::EigenFaceRecognizer> trainedModel() {
    // Zero components keeps every component OpenCV computes, and a threshold of DBL_MAX lets no
    // prediction be rejected as too far.
    cv::Ptr<cv::face::EigenFaceRecognizer> model = cv::face::EigenFaceRecognizer::create(0, DBL_MAX);
    model->train(trainingSet().images, trainingSet().labels);
    return model;
}

cv::Ptr<cv::face::EigenFaceRecognizer> readByOpenCv(const std::string& path) {
    cv::Ptr<cv::face::EigenFaceRecognizer> model = cv::face::EigenFaceRecognizer::create(0, DBL_MAX);
    model->read(path);
    return model;
}

// memcmp reads total() * elemSize() bytes as one block, so both matrices must be continuous; a
// non-continuous pair compares false even when its values agree.
bool sameBits(const cv::Mat& a, const cv::Mat& b) {
    return a.type() == b.type() && a.size == b.size && a.isContinuous() && b.isContinuous() &&
           std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
}

// Every matrix and setting equal, bit for bit.
void expectSameModel(const cv::face::BasicFaceRecognizer& a, const cv::face::BasicFaceRecognizer& b) {
    // The thresholds are compared as bytes, so any difference in the stored double counts, not
    // only one that == would see.
    const double thresholds[2] = {a.getThreshold(), b.getThreshold()};
    EXPECT_EQ(std::memcmp(&thresholds[0], &thresholds[1], sizeof(double)), 0);
    EXPECT_EQ(a.getNumComponents(), b.getNumComponents());
    EXPECT_TRUE(sameBits(a.getMean(), b.getMean()));
    EXPECT_TRUE(sameBits(a.getEigenValues(), b.getEigenValues()));
    EXPECT_TRUE(sameBits(a.getEigenVectors(), b.getEigenVectors()));
    EXPECT_TRUE(sameBits(a.getLabels(), b.getLabels()));
    const std::vector<cv::Mat> pa = a.getProjections(), pb = b.getProjections();
    ASSERT_EQ(pa.size(), pb.size());
    for (std::size_t i = 0; i < pa.size(); ++i) EXPECT_TRUE(sameBits(pa[i], pb[i])) << "projection " << i;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class EigenfacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX inside pattern's own buffer, so afterwards pattern holds the
        // name of the directory it created.
        std::string pattern = (fs::temp_directory_path() / "eigenfaces-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        // Some tests set OpenCV's thread count to 1, 3, 8 or 4; -1 restores the default so the
        // next test does not inherit it.
        cv::setNumThreads(-1);
        fs::remove_all(root);
    }
    std::string path(const std::string& name) const { return (root / name).string(); }

    fs::path root;
};

// ---------------------------------------------------------------------------
// The reader

TEST_F(EigenfacesTest, readsOpenCvsMatricesBitForBit) {
    const auto trained = trainedModel();
    trained->save(path("model.yml"));
    const std::string text = readText(path("model.yml"));
    // The edit cases below search for this same text, and it shows that the constant top row from
    // faceCrop really produced OpenCV's trailing-dot format.
    ASSERT_THAT(text, HasSubstr(" 100.,"));                // whole numbers are in the file
    // 4u << 20 is 4 MiB.
    ASSERT_GT(text.size(), 4u << 20);                      // several pieces for the parsing threads

    EigenfacesContents contents;
    ASSERT_TRUE(readEigenfacesFile(path("model.yml"), contents));
    cv::Ptr<cv::face::EigenFaceRecognizer> fast = cv::face::EigenFaceRecognizer::create(0, DBL_MAX);
    installEigenfaces(*fast, contents);
    const auto byOpenCv = readByOpenCv(path("model.yml"));
    expectSameModel(*fast, *byOpenCv);

    for (const cv::Mat& face : probeFaces()) {
        // The two start values differ, so a predict that left its outputs untouched would show up
        // as a mismatch.
        int labelFast = -2, labelOpenCv = -3;
        double distanceFast = -1, distanceOpenCv = -2;
        fast->predict(face, labelFast, distanceFast);
        byOpenCv->predict(face, labelOpenCv, distanceOpenCv);
        EXPECT_EQ(labelFast, labelOpenCv);
        // Exact equality is expected here because both models hold the same bits.
        EXPECT_EQ(distanceFast, distanceOpenCv);
    }
}

struct OtherLayoutCase {
    const char* what;
    std::string name;
    // Whether readEigenfacesFile returns true for the file.
    bool fastReads;                                        // the fast reader takes it too
    std::function<void(cv::face::EigenFaceRecognizer&, const std::string& path)> write;
};

// Files in another layout, or with anything the reader does not expect, are
// read by OpenCV; either way the model is OpenCV's.
TEST_F(EigenfacesTest, leavesEveryOtherLayoutToOpenCv) {
    const auto trained = trainedModel();
    trained->save(path("plain.yml"));
    const std::string plain = readText(path("plain.yml"));
    // Each writer replaces the first occurrence of `from` in OpenCV's own text; if `from` is
    // absent the ASSERT fails the test and returns from the lambda without writing the file.
    const auto edited = [&](const std::string& from, const std::string& to) {
        return [=](cv::face::EigenFaceRecognizer&, const std::string& target) {
            std::string text = plain;
            const std::size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            writeText(target, text.replace(at, from.size(), to));
        };
    };
    const auto saved = [](cv::face::EigenFaceRecognizer& model, const std::string& target) { model.save(target); };
    const std::vector<OtherLayoutCase> cases = {
        {"JSON", "model.json", false, saved},
        {"compressed YAML", "model.yml.gz", false, saved},
        {"binary matrix data", "model.yml", false,
         [](cv::face::EigenFaceRecognizer& model, const std::string& target) {
             // Writes the same node save() would write, but with WRITE_BASE64, so the matrices are
             // stored as base64 blocks.
             cv::FileStorage out(target, cv::FileStorage::WRITE_BASE64);
             out << model.getDefaultName() << "{";
             model.write(out);
             out << "}";
         }},
        {"label names", "model.yml", false,
         [](cv::face::EigenFaceRecognizer&, const std::string& target) {
             const auto named = trainedModel();
             named->setLabelInfo(3, "person three");
             named->save(target);
         }},
        {"a number below the smallest double", "model.yml", false, edited(" 100.,", " 1e-400,")},
        {"deeper indentation", "model.yml", false, edited("\n   num_components:", "\n    num_components:")},
        {"a missing comma", "model.yml", false, edited(" 100.,", " 100.")},
        {"a number OpenCV reads as an integer", "model.yml", true, edited(" 100.,", " 100,")},
        {"OpenCV's own file", "model.yml", true, saved},
    };
    for (const OtherLayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = path(c.name);
        c.write(*trained, target);
        EigenfacesContents contents;
        EXPECT_EQ(readEigenfacesFile(target, contents), c.fastReads);
        cv::Ptr<cv::face::EigenFaceRecognizer> viaReader = cv::face::EigenFaceRecognizer::create(0, DBL_MAX);
        cv::Ptr<cv::face::EigenFaceRecognizer> byOpenCv = cv::face::EigenFaceRecognizer::create(0, DBL_MAX);
        // Where OpenCV itself throws, readEigenfacesModel must throw cv::Exception as well, and
        // the comparison is skipped.
        try {
            byOpenCv->read(target);
        } catch (const cv::Exception& e) {
            EXPECT_THROW(readEigenfacesModel(*viaReader, target), cv::Exception);
            continue;
        }
        // Whichever route readEigenfacesModel takes, the model must equal the one OpenCV read.
        readEigenfacesModel(*viaReader, target);
        expectSameModel(*viaReader, *byOpenCv);
        EXPECT_EQ(viaReader->getLabelInfo(3), byOpenCv->getLabelInfo(3));
        fs::remove(target);
    }
}

TEST_F(EigenfacesTest, missingFileRaisesOpenCvsError) {
    EigenfacesContents contents;
    EXPECT_FALSE(readEigenfacesFile(path("none.yml"), contents));
    cv::Ptr<cv::face::EigenFaceRecognizer> model = cv::face::EigenFaceRecognizer::create(0, DBL_MAX);
    try {
        // A missing file must raise OpenCV's own error, with StsError and OpenCV's message, just
        // as OpenCV's read does.
        readEigenfacesModel(*model, path("none.yml"));
        FAIL() << "no error";
    } catch (const cv::Exception& e) {
        EXPECT_EQ(e.code, cv::Error::StsError);
        EXPECT_THAT(e.what(), HasSubstr("File can't be opened for reading!"));
    }
}

// ---------------------------------------------------------------------------
// The search

// Predicts every probe face with both; returns how many the search answered.
int expectOpenCvsAnswers(EigenfacesSearch& search, const cv::face::FaceRecognizer& model,
                         const std::vector<cv::Mat>& faces) {
    int answered = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        // The -7 values detect a declining predict: it must leave label unchanged.
        int label = -7, expectedLabel = 0;
        double distance = -7, expectedDistance = 0;
        model.predict(faces[i], expectedLabel, expectedDistance);
        if (!search.predict(faces[i], label, distance)) {
            EXPECT_EQ(label, -7) << "face " << i;          // left as it was
            continue;
        }
        ++answered;
        EXPECT_EQ(label, expectedLabel) << "face " << i;
        // The tolerance is relative: for an expected distance of 2000 it is 0.2.
        EXPECT_NEAR(distance, expectedDistance, 1e-4 * expectedDistance) << "face " << i;
    }
    return answered;
}

// The search's two ways to project a face: through the eigenvectors, or
// through the training images the model was trained on.
enum class Route { eigenvectors, trainingImages };

class EigenfacesSearchTest : public EigenfacesTest, public ::testing::WithParamInterface<Route> {
protected:
    void build(EigenfacesSearch& search, const cv::face::BasicFaceRecognizer& model,
               const std::vector<cv::Mat>& images) {
        if (GetParam() == Route::eigenvectors) {
            search.build(model);
        } else {
            search.build(model, images);
        }
        EXPECT_EQ(search.usesTrainingImages(), GetParam() == Route::trainingImages);
    }
};

INSTANTIATE_TEST_SUITE_P(Routes, EigenfacesSearchTest, ::testing::Values(Route::eigenvectors, Route::trainingImages),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             return info.param == Route::eigenvectors ? "eigenvectors" : "trainingImages";
                         });

TEST_P(EigenfacesSearchTest, givesOpenCvsLabelsOnAnyThreadCount) {
    const auto model = trainedModel();
    EigenfacesSearch search;
    build(search, *model, trainingSet().images);
    ASSERT_FALSE(search.empty());
    const std::vector<cv::Mat> faces = probeFaces();
    // All 90 probe faces must be answered at each thread count.
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        cv::setNumThreads(threads);
        EXPECT_EQ(expectOpenCvsAnswers(search, *model, faces), static_cast<int>(faces.size()));
    }
}

// A face equal to a training image lies at a distance that rounding cannot
// resolve, and two training persons may tie: OpenCV answers those.
TEST_P(EigenfacesSearchTest, declinesWhatRoundingCannotDecide) {
    const auto model = trainedModel();
    EigenfacesSearch search;
    build(search, *model, trainingSet().images);
    int label = -7;
    double distance = -7;
    // All 40 training images are declined, and label is still -7 after the last.
    for (const cv::Mat& image : trainingSet().images) EXPECT_FALSE(search.predict(image, label, distance));
    EXPECT_EQ(label, -7);

    // The same face under two labels: an exact tie between labels.
    TrainingSet tie = trainingSet();
    // The shift-2 crop and its copy carry labels 100 and 101; the probe at shift 3 is nearer to
    // them than to any other training crop and lies at exactly the same distance from both, so
    // neither label wins.
    tie.images.push_back(faceCrop(londonPhoto("neutral", 0), 2));
    tie.labels.push_back(100);
    tie.images.push_back(tie.images.back().clone());
    tie.labels.push_back(101);
    const auto tied = cv::face::EigenFaceRecognizer::create(0, DBL_MAX);
    tied->train(tie.images, tie.labels);
    // The same search object is rebuilt for the new model.
    build(search, *tied, tie.images);
    EXPECT_FALSE(search.predict(faceCrop(londonPhoto("neutral", 0), 3), label, distance));
}

TEST_P(EigenfacesSearchTest, keepsTheModelsThreshold) {
    const auto model = trainedModel();
    const std::vector<cv::Mat> faces = probeFaces();
    std::vector<double> distances;
    for (const cv::Mat& face : faces) {
        int label = 0;
        double distance = 0;
        model->predict(face, label, distance);
        distances.push_back(distance);
    }
    // nth_element puts the median of the 90 distances at index 45, and that becomes the threshold.
    std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
    model->setThreshold(distances[distances.size() / 2]);   // half the faces are beyond it
    EigenfacesSearch search;
    build(search, *model, trainingSet().images);
    cv::setNumThreads(4);
    // At most one face may be declined; every other answer, including OpenCV's rejections beyond
    // the threshold, must match.
    EXPECT_GE(expectOpenCvsAnswers(search, *model, faces), static_cast<int>(faces.size()) - 1);
}

TEST_P(EigenfacesSearchTest, leavesBadInputAndUntrainedModelsToOpenCv) {
    EigenfacesSearch search;
    build(search, *trainedModel(), trainingSet().images);
    const cv::Mat face = faceCrop(londonPhoto("smiling", 0), 0);
    cv::Mat colour, real;
    cv::cvtColor(face, colour, cv::COLOR_GRAY2BGR);
    face.convertTo(real, CV_32F);
    int label = -7;
    double distance = -7;
    // A 50 x 50 region, a three-channel face, a float face and an empty Mat are all declined.
    for (const cv::Mat& bad : {cv::Mat(face, cv::Rect(0, 0, 50, 50)), colour, real, cv::Mat()}) {
        EXPECT_FALSE(search.predict(bad, label, distance));
    }
    // reshape(1, 1) gives one row of 96 * 96 = 9216 pixels, the same element count.
    EXPECT_TRUE(search.predict(face.reshape(1, 1), label, distance));   // OpenCV takes any shape of the size
    // A face inside a larger image, rows apart in memory: the same answer.
    cv::Mat framed;
    // Two pixels of border on each side make a 100 x 100 image, so the 96-pixel-wide region keeps
    // a row step of 100 bytes and its rows are not adjacent in memory.
    cv::copyMakeBorder(face, framed, 2, 2, 2, 2, cv::BORDER_REPLICATE);
    int framedLabel = -7;
    double framedDistance = -7;
    EXPECT_TRUE(search.predict(framed(cv::Rect(2, 2, face.cols, face.rows)), framedLabel, framedDistance));
    EXPECT_EQ(framedLabel, label);
    EXPECT_DOUBLE_EQ(framedDistance, distance);

    // An untrained model leaves the search empty, off the training-image route, and declining
    // every face.
    search.build(*cv::face::EigenFaceRecognizer::create(0, DBL_MAX), trainingSet().images);
    EXPECT_TRUE(search.empty());
    EXPECT_FALSE(search.usesTrainingImages());
    EXPECT_FALSE(search.predict(face, label, distance));
}

// The training images serve only the model that was trained on them, in its
// order; with any other images the search projects through the eigenvectors,
// and either way answers as OpenCV.
TEST_F(EigenfacesTest, searchTakesTheTrainingImagesOnlyOfItsOwnModel) {
    const TrainingSet& set = trainingSet();
    std::vector<cv::Mat> swapped = set.images, touched = set.images, resized;
    // Index 3 is person 0 and index 17 is person 4, so the swap changes the image order against
    // the labels.
    std::swap(swapped[3], swapped[17]);
    touched[5] = touched[5].clone();
    touched[5].at<std::uint8_t>(40, 40) += 1;              // one gray level in one pixel
    for (const cv::Mat& image : set.images) {
        cv::Mat small;
        cv::resize(image, small, cv::Size(48, 48));
        resized.push_back(small);
    }
    const std::vector<cv::Mat> fewer(set.images.begin(), set.images.end() - 1);
    // Ten components still takes the training-image route with the model's own images.
    const auto fewComponents = cv::face::EigenFaceRecognizer::create(10, DBL_MAX);
    fewComponents->train(set.images, set.labels);
    struct Case {
        const char* what;
        cv::Ptr<cv::face::EigenFaceRecognizer> model;
        std::vector<cv::Mat> images;
        bool usesImages;
    };
    const Case cases[] = {
        {"its own images", trainedModel(), set.images, true},
        {"ten components", fewComponents, set.images, true},
        {"two images swapped", trainedModel(), swapped, false},
        {"one pixel changed", trainedModel(), touched, false},
        {"one image fewer", trainedModel(), fewer, false},
        {"another size", trainedModel(), resized, false},
    };
    const std::vector<cv::Mat> faces = probeFaces();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EigenfacesSearch search;
        search.build(*c.model, c.images);
        EXPECT_EQ(search.usesTrainingImages(), c.usesImages);
        EXPECT_EQ(expectOpenCvsAnswers(search, *c.model, faces), static_cast<int>(faces.size()));
    }
}

// ---------------------------------------------------------------------------
// The recognizer: trained, stored and read back, it answers as OpenCV's
// model read from the same file.

TEST_F(EigenfacesTest, recognizerAnswersAsOpenCvOnItsStoredModel) {
    // Relative paths used by FaceRecognizer now resolve inside the test's temporary directory.
    ofSetDataPathRoot(root.string());
    fs::create_directories(root / "faces");
    const TrainingSet& set = trainingSet();
    for (std::size_t i = 0; i < set.images.size(); ++i) {
        // For example label 3 at index 13 gives "p10003_13.tiff".
        const std::string name = "p" + std::to_string(10000 + set.labels[i]) + "_" + std::to_string(i) + ".tiff";
        ASSERT_TRUE(cv::imwrite((root / "faces" / name).string(), set.images[i]));
    }
    {
        // The trainer is destroyed before the second setup reads what it stored; captured stdout
        // keeps the setup's printing out of the test log.
        FaceRecognizer trainer;
        testing::internal::CaptureStdout();
        trainer.setup(500, false, "faces");
        testing::internal::GetCapturedStdout();
    }
    FaceRecognizer recognizer;
    testing::internal::CaptureStdout();
    recognizer.setup(500, true, "faces");
    testing::internal::GetCapturedStdout();
    // The file the setup left in the data root, read by OpenCV for reference.
    const auto byOpenCv = readByOpenCv(path("model_eigen_500_faces.yml"));
    for (const cv::Mat& face : probeFaces()) {
        int label = 0;
        double distance = 0;
        byOpenCv->predict(face, label, distance);
        recognizer.update(face);
        EXPECT_EQ(recognizer.getPrediction(), label);
        EXPECT_NEAR(recognizer.getConfidence(), distance, 1e-4 * distance);
    }
    for (const cv::Mat& image : set.images) {              // declined by the search, answered by OpenCV
        recognizer.update(image);
        // Training images lie at a distance of about zero; the search declines them, and the
        // recognizer still reports OpenCV's answer.
        EXPECT_NEAR(recognizer.getConfidence(), 0.0, 1e-6);
    }
}

}  // namespace
