// FaceRecognizer's stored model read ahead of set-up: readStoredModel runs on
// another thread without output, and a set-up handed its result prints,
// predicts and fails exactly as one that reads the file itself.
#include "FaceRecognizer.h"

#include "ofFileUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Relative to the data root; shared by the fixture, readStoredModel and every setup call.
const char* const folder = "faces";

// A data folder with four gray 150 x 150 face crops of three people and the
// model trained on them.
class StoredModelTest : public ::testing::Test {
protected:
    // Every test starts with four faces, two of them p00001, and a model file already trained on
    // them.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "stored-model-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        ofSetDataPathRoot(root.string());
        fs::create_directories(root / folder);
        const char* const files[] = {"p00001_a.tiff", "p00001_b.tiff", "p00002_a.tiff", "p00003_a.tiff"};
        for (int i = 0; i < 4; ++i) {
            const std::string photo = std::string(SHARED_DATA_DIR) + "/london/neutral/00" + std::to_string(i + 1) +
                                      "_03.jpg";
            const cv::Mat gray = cv::imread(photo, cv::IMREAD_GRAYSCALE);
            ASSERT_FALSE(gray.empty()) << photo;
            cv::Mat crop;
            cv::resize(gray(cv::Rect(180, 180, 240, 240)), crop, cv::Size(150, 150), 0, 0, cv::INTER_LINEAR);
            // The .tiff extension makes imwrite store the crops as TIFF.
            ASSERT_TRUE(cv::imwrite((root / folder / files[i]).string(), crop));
            faces.push_back(crop);
        }
        FaceRecognizer trainer;
        // Training output is captured only to keep it out of the test log.
        testing::internal::CaptureStdout();
        trainer.setup(500, false, folder);
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override { fs::remove_all(root); }

    // The file training writes and the tests remove, rewrite or read.
    fs::path modelFile() const { return root / (std::string("model_eigen_500_") + folder + ".yml"); }

    // Sets the recognizer up, reading the model in place or taking it from a
    // read begun on another thread; returns the output, and the error text if any.
    static std::string setUp(FaceRecognizer& recognizer, bool readAhead, std::string& error) {
        std::future<FaceRecognizer::StoredModel> stored;
        // The read is launched before output capture starts and runs while setup starts, so the
        // two overlap.
        if (readAhead) stored = std::async(std::launch::async, FaceRecognizer::readStoredModel, 500, folder);
        testing::internal::CaptureStdout();
        try {
            if (readAhead) {
                // Setup takes a callable; calling it waits for the read begun above and hands its
                // result over.
                recognizer.setup(500, true, folder, [&stored] { return stored.get(); });
            } else {
                recognizer.setup(500, true, folder);
            }
        } catch (const cv::Exception& e) {
            error = e.what();
        }
        return testing::internal::GetCapturedStdout();
    }

    fs::path root;
    std::vector<cv::Mat> faces;
};

TEST_F(StoredModelTest, ModelReadOnAnotherThreadPredictsAsTheOneReadInPlace) {
    // A readable model must give a non-empty result, or the comparison below would not test a read
    // ahead.
    ASSERT_FALSE(FaceRecognizer::readStoredModel(500, folder).empty()) << "the trained model is read ahead";
    FaceRecognizer inPlace, ahead;
    std::string inPlaceError, aheadError;
    const std::string inPlaceOutput = setUp(inPlace, false, inPlaceError);
    const std::string aheadOutput = setUp(ahead, true, aheadError);
    EXPECT_EQ(aheadError, "");
    EXPECT_EQ(inPlaceError, "");
    // Handing setup the read-ahead result must not change a single printed line.
    EXPECT_EQ(aheadOutput, inPlaceOutput);
    EXPECT_THAT(aheadOutput, HasSubstr("model .yml supposedly existing\nloaded 500 faces with model eigen\n"));
    for (const cv::Mat& face : faces) {
        inPlace.update(face);
        ahead.update(face);
        EXPECT_EQ(ahead.getPrediction(), inPlace.getPrediction());
        // Exact equality: both paths must hold the same model.
        EXPECT_EQ(ahead.getConfidence(), inPlace.getConfidence());
    }
}

TEST_F(StoredModelTest, FileThatCannotBeReadAheadFailsWhereTheModelIsRead) {
    const struct {
        const char* what;
        // A null content removes the file and writes nothing.
        const char* content;                               // nullptr: the file is missing
        // Text the error must contain; empty for the malformed file, where only the prefix is
        // checked.
        const char* says;
    } cases[] = {
        {"missing", nullptr, "File can't be opened for reading!"},
        {"not YAML", "garbage: [ 1, 2\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove does nothing when the file is already gone, so each case starts from its own
        // state.
        fs::remove(modelFile());
        if (c.content) std::ofstream(modelFile(), std::ios::binary) << c.content;

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // An empty result leaves the failure to setup, which then reads the file itself.
        EXPECT_TRUE(FaceRecognizer::readStoredModel(500, folder).empty()) << "left to set-up";
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the read ahead prints nothing";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "and logs nothing";

        FaceRecognizer inPlace, ahead;
        std::string inPlaceError, aheadError;
        const std::string inPlaceOutput = setUp(inPlace, false, inPlaceError);
        const std::string aheadOutput = setUp(ahead, true, aheadError);
        EXPECT_THAT(aheadError, HasSubstr("stored model " + modelFile().string() + ": "));
        EXPECT_THAT(aheadError, HasSubstr(c.says));
        // Both paths must fail with the same text.
        EXPECT_EQ(aheadError, inPlaceError);
        EXPECT_EQ(aheadOutput, inPlaceOutput);
        const std::string lastLine = "model .yml supposedly existing\n";
        // The model line is the last printed line: the error ends setup right after it on both
        // paths.
        EXPECT_EQ(aheadOutput.rfind(lastLine), aheadOutput.size() - lastLine.size()) << aheadOutput;
    }
}

}  // namespace
