// FaceRecognizer: the label rule, the training folder, the stored model,
// prediction and the start-up errors. Training images are real face crops
// written as single-channel .tiff files into a temporary data folder.
#include "FaceRecognizer.h"
#include "FaceRecognizerLabels.h"

#include "ofAppRunner.h"
#include "ofFileUtils.h"
#include "ofGraphics.h"
#include "ofTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// ---------------------------------------------------------------------------
// Face material

const char* const londonIds[] = {"001", "002", "003", "004", "005", "006", "007", "008"};
// Person indices passed to facePhoto wrap modulo this count, which matches the eight entries of
// londonIds.
constexpr int photoCount = 8;

// Gray London photos (600 x 600), loaded once.
const cv::Mat& facePhoto(int person) {
    // Filled on the first call and kept for the whole test process, so every later call and every
    // test reuses the same decoded photos.
    static std::vector<cv::Mat> photos;
    if (photos.empty()) {
        for (const char* id : londonIds) {
            const std::string path = std::string(SHARED_DATA_DIR) + "/london/neutral/" + id + "_03.jpg";
            cv::Mat photo = cv::imread(path, cv::IMREAD_GRAYSCALE);
            if (photo.empty()) throw std::runtime_error("missing test photo " + path);
            photos.push_back(photo);
        }
    }
    // at() with the remainder maps any non-negative person onto one of the eight photos; for
    // example person 9 gives photo index 1.
    return photos.at(person % photoCount);
}

// The face region of a London photo, moved by `shift` pixels, scaled to `size`.
cv::Mat faceCrop(int person, int shift = 0, cv::Size size = {150, 150}) {
    // A 240 x 240 box starting at (180, 180) of the 600 x 600 photo; shift moves it diagonally, so
    // a shift of 4 starts it at (184, 184).
    const cv::Rect box(180 + shift, 180 + shift, 240, 240);
    cv::Mat crop;
    // The default 150 x 150 matches the size the recognizer reports when it has no other size (see
    // the empty-folder and queries tests).
    cv::resize(facePhoto(person)(box), crop, size, 0, 0, cv::INTER_LINEAR);
    return crop;
}

// File j of a test folder shows a face no other file of the folder shows.
cv::Mat distinctFace(int j) {
    // Files 0 to 7 get the eight photos unshifted; from file 8 the photos repeat with the crop
    // moved 4 pixels per round, so j = 10 gives photo 2 shifted by 4 and j = 17 gives photo 1
    // shifted by 8.
    return faceCrop(j % photoCount, 4 * (j / photoCount));
}

// reshape(1) turns each channel into its own column, so multi-channel images compare value by
// value; countNonZero needs a single channel, and the != mask is 255 wherever a value differs.
bool samePixels(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a.reshape(1) != b.reshape(1)) == 0;
}

// Wraps the image's own pixel buffer without copying, as 8-bit data with the image's channel
// count; the result is valid only while the ofImage lives and keeps its buffer.
cv::Mat headerOver(ofImage& image) {
    ofPixels& pixels = image.getPixels();
    return cv::Mat(static_cast<int>(pixels.getHeight()), static_cast<int>(pixels.getWidth()),
                   CV_MAKETYPE(CV_8U, static_cast<int>(pixels.getNumChannels())), pixels.getData());
}

// Exposes the training set for inspection.
class RecognizerProbe : public FaceRecognizer {
public:
    // The probe reads the recognizer's protected training state directly; labels are in listing
    // order.
    const std::vector<int>& labels() const { return trainingLabels; }
    // One stored image per label, not per file.
    std::size_t personImageCount() const { return personImages.size(); }
    // Not const because ofImage::getPixels is called on a non-const image.
    cv::Mat personImage(std::size_t k) { return headerOver(personImages.at(k)); }
    // Returns the matrix header, which shares data with the stored training matrix.
    cv::Mat trainingImage(std::size_t i) const { return trainingMats.at(i); }
};

// ---------------------------------------------------------------------------
// A temporary data folder that the kit's data path points at.
class FaceRecognizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern buffer becomes the created
        // folder's path.
        std::string pattern = (fs::temp_directory_path() / "recognizer-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // Relative folder names given to the recognizer now resolve under this fresh root, so
        // tests cannot see each other's files or models.
        ofSetDataPathRoot(root.string());
    }
    // Also removes any model file a test's training wrote into the root.
    void TearDown() override { fs::remove_all(root); }

    fs::path folderPath(const std::string& folder) {
        // Created on demand, so writing into a folder never used before works and an existing
        // folder is left as it is.
        fs::create_directories(root / folder);
        return root / folder;
    }
    void writeImage(const std::string& folder, const std::string& name, const cv::Mat& image) {
        const fs::path path = folderPath(folder) / name;
        std::vector<uchar> bytes;
        // The bytes are always TIFF, whatever extension the file name carries, so names such as
        // "P00001A.TIFF" or "x.tif" still hold decodable, lossless single-channel data.
        ASSERT_TRUE(cv::imencode(".tiff", image, bytes));
        // Written with a plain stream so the file name alone decides whether the kit lists the
        // file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Writes each name with a face of its own; returns the faces by name.
    std::map<std::string, cv::Mat> writeFaces(const std::string& folder, const std::vector<std::string>& names) {
        std::map<std::string, cv::Mat> faces;
        for (std::size_t j = 0; j < names.size(); ++j) {
            // The face depends on the position in names, not on the name, so files written in a
            // scrambled order still each get a face of their own.
            faces[names[j]] = distinctFace(static_cast<int>(j));
            writeImage(folder, names[j], faces[names[j]]);
        }
        return faces;
    }
    std::string modelPath(const std::string& folder) const {
        // The model file name the recognizer is expected to write for the eigen method with 500
        // images, placed in the data root rather than in the image folder.
        return (root / ("model_eigen_500_" + folder + ".yml")).string();
    }

    fs::path root;
};

// ---------------------------------------------------------------------------
// The label rule over a listing, in any order.

struct LabelCase {
    // Shown by SCOPED_TRACE when a case fails.
    const char* what;
    std::vector<std::string> listing;
    // Expected label of each listed name, by position.
    std::vector<int> labels;
    // Number of runs of equal keys.
    int personCount;
    // Index in the listing of the first name carrying each label.
    std::vector<std::size_t> firstOfLabel;
};

// The expected values pin a rule that lags by one: label 0 goes to the first name and the label
// rises at name i when the keys of names i-1 and i-2 differ, so in the first case the key change
// between indices 2 and 3 raises the label at index 4, and the first name of a new run still
// carries the previous run's label.
TEST(FaceRecognizerLabels, followTheRunsOfTheListing) {
    const std::vector<LabelCase> cases = {
        {"three runs", {"p00001_a", "p00001_b", "p00001_c", "p00002_a", "p00002_b", "p00003_a"},
         {0, 1, 1, 1, 2, 2}, 3, {0, 1, 4}},
        {"a further file of the last run gets the label equal to the count",
         {"p00001_a", "p00001_b", "p00001_c", "p00002_a", "p00002_b", "p00003_a", "p00003_b"},
         {0, 1, 1, 1, 2, 2, 3}, 3, {0, 1, 4, 6}},
        {"a person whose files are apart counts once per run", {"p00001_a", "p00002_a", "p00001_b"},
         {0, 1, 2}, 3, {0, 1, 2}},
        {"a single file", {"p00001_a"}, {0}, 1, {0}},
        {"a last run of one file stops the labels below the count", {"p00001_a", "p00001_b", "p00002_a"},
         {0, 1, 1}, 2, {0, 1}},
        {"the key is the first 6 characters, extension included", {"ab.tifX.tiff", "ab.tiff"}, {0, 1}, 1,
         {0, 1}},
        {"keys compare byte by byte", {"P00001A.TIFF", "p00001b.tiff"}, {0, 1}, 2, {0, 1}},
        {"an empty listing", {}, {}, 0, {}},
    };
    // Each case runs on its own; the rule takes the listing as given and does not sort it.
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.what);
        const FaceRecognizerLabels result = faceRecognizerLabels(c.listing);
        EXPECT_THAT(result.labels, ElementsAreArray(c.labels));
        EXPECT_EQ(result.personCount, c.personCount);
        EXPECT_THAT(result.firstOfLabel, ElementsAreArray(c.firstOfLabel));
    }
}

TEST(FaceRecognizerLabels, personKeyIsTheFirstSixCharacters) {
    // Names shorter than six characters are their own key, as "abc" shows.
    EXPECT_EQ(faceRecognizerPersonKey("p00001_a.tiff"), "p00001");
    EXPECT_EQ(faceRecognizerPersonKey("ab.tiff"), "ab.tif");
    EXPECT_EQ(faceRecognizerPersonKey("abc"), "abc");
}

// ---------------------------------------------------------------------------
// Loading a training folder: the kit lists ".tiff" files sorted by name.

struct FolderCase {
    const char* what;
    // The kit lists the files sorted, so this order only tests that writing order has no effect.
    std::vector<std::string> files;                        // written in this order
    std::vector<int> labels;                               // in listing order
    int personCount;
    // Named by file so the check compares pixels with what was written under that name.
    std::vector<std::string> representatives;              // first file of each label
};

// In the first case the sorted listing is p00001_a, _b, _c, p00002_a, _b, p00003_a, so labels 0, 1
// and 2 first appear at p00001_a, p00001_b and p00002_b.
TEST_F(FaceRecognizerTest, loadsTheFolderWithTheLabelRule) {
    const std::vector<FolderCase> cases = {
        {"three runs",
         {"p00003_a.tiff", "p00001_b.tiff", "p00002_a.tiff", "p00001_a.tiff", "p00002_b.tiff", "p00001_c.tiff"},
         {0, 1, 1, 1, 2, 2}, 3, {"p00001_a.tiff", "p00001_b.tiff", "p00002_b.tiff"}},
        {"a further p00003_b",
         {"p00001_a.tiff", "p00001_b.tiff", "p00001_c.tiff", "p00002_a.tiff", "p00002_b.tiff", "p00003_a.tiff",
          "p00003_b.tiff"},
         {0, 1, 1, 1, 2, 2, 3}, 3, {"p00001_a.tiff", "p00001_b.tiff", "p00002_b.tiff", "p00003_b.tiff"}},
        {"the sorted listing keeps one person's files together",
         {"p00001_a.tiff", "p00002_a.tiff", "p00001_b.tiff"}, {0, 1, 1}, 2, {"p00001_a.tiff", "p00001_b.tiff"}},
        {"only the extension tiff, in any case; hidden files skipped",
         {"P00001A.TIFF", "x.tif", ".P00001A.tiff", "P00001A.tif", "p00001b.tiff", "p00001c.tiff.png"}, {0, 1}, 2,
         {"P00001A.TIFF", "p00001b.tiff"}},
        {"ab.tiff has the key ab.tif", {"ab.tiff", "ab.tifX.tiff"}, {0, 1}, 1, {"ab.tifX.tiff", "ab.tiff"}},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c].what);
        // A separate folder per case keeps the listings from mixing.
        const std::string folder = "case" + std::to_string(c);
        // The last case's sorted order puts "ab.tifX.tiff" first, because 'X' sorts before 'f' by
        // byte.
        auto faces = writeFaces(folder, cases[c].files);
        RecognizerProbe recognizer;
        // 500 is the most images the load keeps; no case comes near it.
        recognizer.loadTrainingImages(folder, 500);
        EXPECT_THAT(recognizer.labels(), ElementsAreArray(cases[c].labels));
        EXPECT_EQ(recognizer.getUniquePersonCount(), cases[c].personCount);
        ASSERT_EQ(recognizer.personImageCount(), cases[c].representatives.size());
        for (std::size_t k = 0; k < cases[c].representatives.size(); ++k) {
            // An exact match holds because the TIFF round trip is lossless.
            EXPECT_TRUE(samePixels(recognizer.personImage(k), faces[cases[c].representatives[k]])) << "label " << k;
        }
    }
}

TEST_F(FaceRecognizerTest, printsTheFolderAndWhatItFound) {
    // The captured text is compared whole, so any change to these print lines fails this test.
    writeFaces("faces", {"p00001_a.tiff", "p00001_b.tiff", "p00001_c.tiff", "p00002_a.tiff", "p00002_b.tiff",
                         "p00003_a.tiff"});
    FaceRecognizer recognizer;
    testing::internal::CaptureStdout();
    recognizer.loadTrainingImages("faces", 500);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "imagePath " + ofToDataPath("faces") + "\n" +
                  "dir.numFiles() 6\n"
                  "image source faces\n"
                  "found 3 different people\n");
}

// 12 people with 10 files each; the single-digit suffixes keep the sorted listing person by
// person.
TEST_F(FaceRecognizerTest, loadsAllOf120FilesAndNoMoreThanAskedFor) {
    std::vector<std::string> names;
    for (int person = 0; person < 12; ++person) {
        for (int k = 0; k < 10; ++k) {
            names.push_back("p" + std::to_string(10000 + person) + "_" + std::to_string(k) + ".tiff");
        }
    }
    // The crops need not differ here; only the counts are checked.
    for (std::size_t j = 0; j < names.size(); ++j) writeImage("many", names[j], faceCrop(j % photoCount, j % 5));

    RecognizerProbe all;
    testing::internal::CaptureStdout();
    all.loadTrainingImages("many", 500);
    // The file count is printed before the limit applies.
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("dir.numFiles() 120\n"));
    EXPECT_EQ(all.labels().size(), 120u);
    EXPECT_EQ(all.getUniquePersonCount(), 12);
    // The last run's files after its first carry the label equal to the person count, 12.
    EXPECT_EQ(all.labels().back(), 12);

    RecognizerProbe first25;
    testing::internal::CaptureStdout();
    // A limit of 25 keeps persons 0 and 1 (20 files) and the first 5 files of person 2, hence 3
    // people.
    first25.loadTrainingImages("many", 25);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("dir.numFiles() 120\n"));
    EXPECT_EQ(first25.labels().size(), 25u);
    EXPECT_EQ(first25.getUniquePersonCount(), 3);
}

TEST_F(FaceRecognizerTest, sizeComesFromTheTrainingImages) {
    // A 64 x 48 crop, not the 150 x 150 default, so the reported size must come from the images.
    writeImage("small", "p00001_a.tiff", faceCrop(0, 0, {64, 48}));
    writeImage("small", "p00002_a.tiff", faceCrop(1, 0, {64, 48}));
    FaceRecognizer recognizer;
    recognizer.setup(500, false, "small");
    EXPECT_EQ(recognizer.getImageWidth(), 64.0f);
    EXPECT_EQ(recognizer.getImageHeight(), 48.0f);
}

// ---------------------------------------------------------------------------
// Start-up errors

TEST_F(FaceRecognizerTest, missingModelEndsStartUpWithOpenCvsError) {
    // No model file exists in the root, so asking to load one fails at the read.
    writeFaces("faces", {"p00001_a.tiff", "p00002_a.tiff"});
    FaceRecognizer recognizer;
    try {
        recognizer.setup(500, true, "faces");
        FAIL() << "no error";
    } catch (const cv::Exception& e) {
        EXPECT_EQ(e.code, cv::Error::StsError);
        // The OpenCV storage error text is kept, prefixed with "stored model" and the path.
        EXPECT_THAT(e.what(), HasSubstr("stored model " + modelPath("faces") + ": File can't be opened for reading!"));
    }
}

// A missing folder yields no images, so the size stays at 150 x 150 and start-up still reaches the
// model read, which fails because no model exists.
TEST_F(FaceRecognizerTest, emptyOrMissingFolderKeeps150AndEndsAtTheModelRead) {
    FaceRecognizer recognizer;
    EXPECT_THROW(recognizer.setup(500, true, "nowhere"), cv::Exception);
    EXPECT_EQ(recognizer.getUniquePersonCount(), 0);
    EXPECT_EQ(recognizer.getImageWidth(), 150.0f);
    EXPECT_EQ(recognizer.getImageHeight(), 150.0f);
}

TEST_F(FaceRecognizerTest, fewerThanTwoImagesEndStartUpAfterTheModel) {
    writeFaces("one", {"p00001_a.tiff"});
    // The training pass must come first: it writes the model that the reading pass then loads, so
    // both passes reach the same two-image error.
    for (bool loadModel : {false, true}) {     // training writes the model that the second pass reads
        SCOPED_TRACE(loadModel ? "reading" : "training");
        RecognizerProbe recognizer;
        try {
            recognizer.setup(500, loadModel, "one");
            FAIL() << "no error";
        } catch (const cv::Exception& e) {
            EXPECT_EQ(e.code, cv::Error::StsError);
            // The whole OpenCV error text is checked, including the folder's absolute path and the
            // count of images found.
            EXPECT_EQ(e.err, "This demo needs at least 2 images to work. Please add more images to your data set! "
                             "Training folder " + (root / "one").string() + " gave 1 image(s).");
            EXPECT_EQ(e.func, "setup");
        }
        // The model exists after both passes, so the two-image check runs after the model step.
        EXPECT_TRUE(fs::exists(modelPath("one")));
        EXPECT_EQ(recognizer.getUniquePersonCount(), 1);
        // One file still gets label 0 and counts as one person.
        EXPECT_THAT(recognizer.labels(), ElementsAreArray({0}));
    }
}

struct BadFileCase {
    const char* what;
    // An empty matrix means the file is written as plain text instead of an image.
    cv::Mat second;                                        // empty: bytes that do not decode
    // A fragment the error text must contain.
    const char* expected;
};

// Each case pairs a valid 150 x 150 gray file with a bad second file, so size and channel count
// are judged against the first.
TEST_F(FaceRecognizerTest, badTrainingFileEndsStartUpNamingIt) {
    cv::Mat colour;
    cv::cvtColor(faceCrop(1), colour, cv::COLOR_GRAY2BGR);
    const std::vector<BadFileCase> cases = {
        {"undecodable", cv::Mat(), "cannot decode training image "},
        {"other size", faceCrop(1, 0, {100, 100}), "100x100 with 1 channel(s)"},
        {"other channel count", colour, "150x150 with 3 channel(s)"},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c].what);
        const std::string folder = "bad" + std::to_string(c);
        writeImage(folder, "p00001_a.tiff", faceCrop(0));
        if (cases[c].second.empty()) {
            // Plain text under a .tiff name, so the kit lists it but decoding fails.
            std::ofstream(folderPath(folder) / "p00001_b.tiff") << "not an image";
        } else {
            writeImage(folder, "p00001_b.tiff", cases[c].second);
        }
        FaceRecognizer recognizer;
        try {
            recognizer.setup(500, false, folder);
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            // The error names the offending file by its full path.
            EXPECT_THAT(e.what(), HasSubstr((root / folder / "p00001_b.tiff").string()));
            EXPECT_THAT(e.what(), HasSubstr(cases[c].expected));
        }
        // A bad training file ends start-up before any model is written.
        EXPECT_FALSE(fs::exists(modelPath(folder)));
    }
}

// A stored model that cannot serve the training images' faces ends start-up
// right after it is read, naming the file, instead of ending the program at
// the first viewer's face.
struct ModelFaultCase {
    const char* what;
    // Turns a correctly trained model file into the faulty one for the case.
    std::function<void(const fs::path& model)> spoil;
    // {folder} is replaced with the folder's absolute path before matching.
    std::string expected;                                  // after "stored model <path> "
};

TEST_F(FaceRecognizerTest, readModelThatCannotServeTheTrainingImagesEndsStartUpNamingIt) {
    const std::vector<ModelFaultCase> cases = {
        {"made from 100x100 images",
         [this](const fs::path& model) {
             // name[5] is the last digit of the key, so the three files use photos 1, 2 and 3.
             for (const char* name : {"p00001_a.tiff", "p00002_a.tiff", "p00003_a.tiff"}) {
                 writeImage("small", name, faceCrop(name[5] - '0', 0, {100, 100}));
             }
             FaceRecognizer trainer;
             trainer.setup(500, false, "small");
             // The 100 x 100 model replaces the one trained on this case's 150 x 150 folder.
             fs::copy_file(modelPath("small"), model, fs::copy_options::overwrite_existing);
         },
         "was made for faces of 10000 pixels, but the training images in {folder} are 150x150 (22500 pixels)"},
        {"cut short after its projections",
         [](const fs::path& model) {
             std::ifstream in(model);
             const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             // Cutting at "   labels:" drops the labels and everything after them; the expected
             // text says the three projections survive.
             std::ofstream(model, std::ios::trunc) << text.substr(0, text.find("   labels:"));
         },
         "is damaged: it holds 3 projections but 0 integer labels"},
        {"without matrices",
         [](const fs::path& model) {
             // Keeps the top node and a threshold but drops every matrix.
             std::ofstream(model, std::ios::trunc) << "%YAML:1.0\n---\nopencv_eigenfaces:\n   threshold: 1.\n";
         },
         "is damaged: it holds no mean, eigenvectors or projections"},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c].what);
        const std::string folder = "faces" + std::to_string(c);
        writeFaces(folder, {"p00001_a.tiff", "p00001_b.tiff", "p00002_a.tiff"});
        {
            FaceRecognizer trainer;                        // writes the model that is then spoilt
            trainer.setup(500, false, folder);
        }
        cases[c].spoil(modelPath(folder));
        std::string expected = cases[c].expected;
        if (const std::size_t at = expected.find("{folder}"); at != std::string::npos) {
            // 8 is the length of "{folder}".
            expected.replace(at, 8, (root / folder).string());
        }
        FaceRecognizer recognizer;
        try {
            recognizer.setup(500, true, folder);
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            // The message is "stored model", the path, a space, then the case's text.
            EXPECT_THAT(e.what(), HasSubstr("stored model " + modelPath(folder) + " " + expected));
        }
    }
}

// Nothing catches these errors: the kit's main loop writes the text to
// standard error and the program exits with status 1 (opens a window).
class StartUpApp : public ofBaseApp {
public:
    explicit StartUpApp(std::string folder) : folder(std::move(folder)) {}
    // Loads the stored model for the folder, so a failure happens inside the kit's setup call.
    void setup() override { recognizer.setup(500, true, folder); }

private:
    std::string folder;
    FaceRecognizer recognizer;
};

TEST_F(FaceRecognizerTest, startUpErrorEndsTheProgramWithItsText) {
    // In the threadsafe style the child re-runs this test from the start, so its own SetUp makes a
    // new data folder and the body rewrites these files before the EXPECT_EXIT is reached.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    writeFaces("faces", {"p00001_a.tiff", "p00002_a.tiff"});
    writeFaces("one", {"p00001_a.tiff"});
    {
        // Training "one" fails with the two-image error after writing its model, which is why
        // run("one") reaches that error and not the missing-file one.
        FaceRecognizer trainer;                            // leaves the model of "one" behind
        EXPECT_THROW(trainer.setup(500, false, "one"), cv::Exception);
    }
    writeImage("bad", "p00001_a.tiff", faceCrop(0));
    std::ofstream(folderPath("bad") / "p00001_b.tiff") << "not an image";

    // Runs in the child process, which exits without TearDown: it removes its data folder itself.
    static fs::path childRoot;
    // childRoot is static because the function passed to atexit cannot capture.
    const auto run = [this](const char* folder) {
        childRoot = root;
        // The child leaves through exit, which skips TearDown, so it removes its own data folder
        // at exit.
        std::atexit([] { fs::remove_all(childRoot); });
        ofRunApp(new StartUpApp(folder));
    };
    // "faces" has no model, so the child fails at the model read; the pattern is matched against
    // the child's standard error.
    EXPECT_EXIT(run("faces"), testing::ExitedWithCode(1), "File can't be opened for reading!");
    EXPECT_EXIT(run("one"), testing::ExitedWithCode(1),
                "This demo needs at least 2 images to work. Please add more images to your data set!");
    // The pattern is a regular expression, so ".*" stands for the temporary root's path.
    EXPECT_EXIT(run("bad"), testing::ExitedWithCode(1), "cannot decode training image .*/bad/p00001_b.tiff");
}

// ---------------------------------------------------------------------------
// The stored model

TEST_F(FaceRecognizerTest, trainsSavesAndReadsTheModelBack) {
    writeFaces("faces", {"p00001_a.tiff", "p00001_b.tiff", "p00001_c.tiff", "p00002_a.tiff", "p00002_b.tiff",
                         "p00003_a.tiff"});
    RecognizerProbe trained;
    testing::internal::CaptureStdout();
    trained.setup(500, false, "faces");
    const std::string trainOutput = testing::internal::GetCapturedStdout();
    // The print lines come in this order, ending with the model path and the counts.
    EXPECT_THAT(trainOutput, HasSubstr("found 3 different people\n"
                                       "start training new model. this might take a very long time\n"
                                       "compiledDatabasePath " + modelPath("faces") + "\n"
                                       "more so for fisher than eigen\n"
                                       "trained and saved .yml with 500 faces with model eigen\n"));

    // The stored file is read with OpenCV directly, not through the recognizer.
    cv::FileStorage stored(modelPath("faces"), cv::FileStorage::READ);
    ASSERT_TRUE(stored.isOpened());
    EXPECT_EQ(stored.getFirstTopLevelNode().name(), "opencv_eigenfaces");
    cv::Mat storedLabels;
    // The labels in the file must equal the labels training used, in the same order.
    stored["opencv_eigenfaces"]["labels"] >> storedLabels;
    EXPECT_THAT(std::vector<int>(storedLabels.begin<int>(), storedLabels.end<int>()),
                ElementsAreArray(trained.labels()));

    RecognizerProbe read;
    testing::internal::CaptureStdout();
    // The reading pass rebuilds the same listing and labels from the folder before loading the
    // model.
    read.setup(500, true, "faces");
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("found 3 different people\n"
                          "[notice ] try top load model from " + modelPath("faces") + "\n"
                          "model .yml supposedly existing\n"
                          "loaded 500 faces with model eigen\n"));
    EXPECT_THAT(read.labels(), ElementsAreArray(trained.labels()));
    for (std::size_t i = 0; i < read.labels().size(); ++i) {
        // Both recognizers see the same training image, so any difference comes from the model
        // being read back.
        trained.update(read.trainingImage(i));
        read.update(read.trainingImage(i));
        EXPECT_EQ(read.getPrediction(), trained.getPrediction()) << "image " << i;
        EXPECT_NEAR(read.getConfidence(), trained.getConfidence(), 1e-6) << "image " << i;
    }
}

// ---------------------------------------------------------------------------
// Prediction and queries

TEST_F(FaceRecognizerTest, predictsATrainingImageBackAtDistanceZero) {
    writeFaces("faces", {"p00001_a.tiff", "p00001_b.tiff", "p00001_c.tiff", "p00002_a.tiff", "p00002_b.tiff",
                         "p00003_a.tiff", "p00003_b.tiff"});
    RecognizerProbe recognizer;
    recognizer.setup(500, false, "faces");
    for (std::size_t i = 0; i < recognizer.labels().size(); ++i) {
        // The loop feeds every training image back in, in listing order.
        recognizer.update(recognizer.trainingImage(i).clone());
        EXPECT_EQ(recognizer.getPrediction(), recognizer.labels()[i]) << "image " << i;
        // Each training image matches itself, so the reported distance is zero and the prediction
        // is its own label.
        EXPECT_NEAR(recognizer.getConfidence(), 0.0, 1e-6) << "image " << i;
    }
    // Another crop of a training person is near but not at distance 0.
    recognizer.update(faceCrop(0, 2));
    EXPECT_GT(recognizer.getConfidence(), 1.0);
}

// p00002_a and p00002_b hold the same pixels but get labels 1 and 2 by the label rule, so the
// match is a tie at distance zero.
TEST_F(FaceRecognizerTest, tieGoesToTheImageTrainedFirst) {
    writeImage("tie", "p00001_a.tiff", faceCrop(0));
    writeImage("tie", "p00002_a.tiff", faceCrop(1));       // label 1
    writeImage("tie", "p00002_b.tiff", faceCrop(1));       // the same face, label 2
    RecognizerProbe recognizer;
    recognizer.setup(500, false, "tie");
    ASSERT_THAT(recognizer.labels(), ElementsAreArray({0, 1, 2}));
    recognizer.update(faceCrop(1));
    // The earlier training image, label 1, wins the tie.
    EXPECT_EQ(recognizer.getPrediction(), 1);
    EXPECT_NEAR(recognizer.getConfidence(), 0.0, 1e-6);
}

TEST_F(FaceRecognizerTest, lastRunsFilesPredictTheLabelEqualToThePersonCount) {
    // Labels come out as 0, 1, 1, 2, so p00002_b alone carries label 2 while the person count is
    // 2.
    auto faces = writeFaces("faces", {"p00001_a.tiff", "p00001_b.tiff", "p00002_a.tiff", "p00002_b.tiff"});
    RecognizerProbe recognizer;
    recognizer.setup(500, false, "faces");
    recognizer.update(faces["p00002_b.tiff"]);
    EXPECT_EQ(recognizer.getPrediction(), 2);
    EXPECT_EQ(recognizer.getUniquePersonCount(), 2);
    // personImages has three entries here, one per label, though there are only two people.
    EXPECT_TRUE(samePixels(recognizer.personImage(2), faces["p00002_b.tiff"]));
}

TEST_F(FaceRecognizerTest, queriesBeforeAndAfterSetup) {
    FaceRecognizer fresh;
    // Before setup the queries return zeros and an empty method name.
    EXPECT_EQ(fresh.getPrediction(), 0);
    EXPECT_EQ(fresh.getConfidence(), 0.0);
    EXPECT_EQ(fresh.getMethodName(), "");

    writeFaces("faces", {"p00001_a.tiff", "p00002_a.tiff"});
    FaceRecognizer recognizer;
    recognizer.setup(500, false, "faces");
    // Setup alone predicts nothing, so prediction and confidence stay at zero until update is
    // called.
    EXPECT_EQ(recognizer.getPrediction(), 0);
    EXPECT_EQ(recognizer.getConfidence(), 0.0);
    EXPECT_EQ(recognizer.getImageWidth(), 150.0f);
    EXPECT_EQ(recognizer.getImageHeight(), 150.0f);
    EXPECT_EQ(recognizer.getMethodName(), "eigen");
    EXPECT_EQ(recognizer.getUniquePersonCount(), 2);
}

TEST_F(FaceRecognizerTest, faceOfAnotherSizeIsRejectedByOpenCv) {
    writeFaces("faces", {"p00001_a.tiff", "p00002_a.tiff"});
    FaceRecognizer recognizer;
    // The model expects 150 x 150 faces, that is 22500 pixels.
    recognizer.setup(500, false, "faces");
    try {
        // A 100 x 100 face is passed on to OpenCV, whose own size check throws.
        recognizer.update(faceCrop(0, 0, {100, 100}));
        FAIL() << "no error";
    } catch (const cv::Exception& e) {
        EXPECT_EQ(e.code, cv::Error::StsBadArg);
        EXPECT_THAT(e.what(), HasSubstr("Expected an image with 22500 elements, but got 10000."));
    }
}

// ---------------------------------------------------------------------------
// Drawing (opens a window: run under a display)

TEST_F(FaceRecognizerTest, drawsTheFirstImageOfALabelAndNothingForOtherIds) {
    auto faces = writeFaces("faces", {"p00001_a.tiff", "p00001_b.tiff", "p00002_a.tiff", "p00002_b.tiff"});
    FaceRecognizer recognizer;
    recognizer.setup(500, false, "faces");
    // The window is opened after setup; only drawing needs it.
    ofSetupOpenGL(320, 240, OF_WINDOW);
    const auto drawn = [](const std::function<void()>& draw) {
        // Ends the previous frame so each draw starts on a fresh one.
        ofTestFinishFrame();
        ofBackground(0);
        // White leaves the drawn gray image untinted.
        ofSetColor(255);
        draw();
        ofPixels pixels;
        ofTestReadPixels(pixels);
        cv::Mat gray;
        cv::cvtColor(cv::Mat(static_cast<int>(pixels.getHeight()), static_cast<int>(pixels.getWidth()), CV_8UC3,
                             pixels.getData()),
                     gray, cv::COLOR_RGB2GRAY);
        // Returns the frame as a gray matrix.
        return gray;
    };
    const auto maxDifference = [](const cv::Mat& a, const cv::Mat& b) {
        double difference = 0;
        // Unsigned subtraction saturates at zero, so the two differences summed give the absolute
        // difference at each pixel.
        cv::minMaxLoc(cv::abs(a - b) + cv::abs(b - a), nullptr, &difference);
        return difference;
    };

    // Label 2's first image is p00002_b, drawn 1:1 by both overloads.
    const cv::Mat corner = drawn([&] { recognizer.drawImageOfPerson(2, 10.0f, 20.0f, 150.0f, 150.0f); });
    // A tolerance of 1 allows for rounding in the color round trip.
    EXPECT_LE(maxDifference(corner(cv::Rect(10, 20, 150, 150)), faces["p00002_b.tiff"]), 1.0);
    // Everything right of the drawn face stays black.
    EXPECT_EQ(cv::countNonZero(corner(cv::Rect(170, 0, 150, 240))), 0);
    const cv::Mat point = drawn([&] { recognizer.drawImageOfPerson(2, ofVec3f(165, 20, 0), 150.0f, 150.0f); });
    // The point overload draws at the point's x and y, here 165 and 20.
    EXPECT_LE(maxDifference(point(cv::Rect(165, 20, 150, 150)), faces["p00002_b.tiff"]), 1.0);
    // Nothing is drawn left of column 160.
    EXPECT_EQ(cv::countNonZero(point(cv::Rect(0, 0, 160, 240))), 0);

    // Only labels 0 to 2 exist here; -1 and anything from 3 up draw nothing with either overload.
    for (int id : {-1, 3, 100}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(cv::countNonZero(drawn([&] { recognizer.drawImageOfPerson(id, 0.0f, 0.0f, 320.0f, 240.0f); })), 0);
        EXPECT_EQ(cv::countNonZero(drawn([&] { recognizer.drawImageOfPerson(id, ofVec3f(), 320.0f, 240.0f); })), 0);
    }
}

}  // namespace
