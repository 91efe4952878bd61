// The portraits decoded ahead of the grid's set-up: what decodePortraits
// gives for whole, missing, short and mixed portrait folders, that it says
// nothing, and that a set-up handed its result on another thread loads,
// prints and reports exactly as one that decodes in place.

#include "appFixture.h"
#include "imageGrid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

using apptest::CoutCapture;
using apptest::DataFolder;

namespace {

bool samePixels(const ofImage& a, const ofImage& b) {
    const ofPixels& p = a.getPixels();
    const ofPixels& q = b.getPixels();
    return p.getWidth() == q.getWidth() && p.getHeight() == q.getHeight() &&
           p.getNumChannels() == q.getNumChannels() && p.size() == q.size() &&
           (p.size() == 0 || std::memcmp(p.getData(), q.getData(), p.size()) == 0);
}

// 41 portraits, a folder and a file that is no image among them, and a hidden file.
void addMixedPortraits(const DataFolder& data) {
    data.addPortraits(41);
    std::filesystem::create_directories(data.path("portraits/p05_folder"));
    data.write("portraits/p10_broken.jpg", "not an image");
    data.write("portraits/.DS_Store", "hidden files are not students");
}

class DecodedPortraits : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::ensureWindow();
        data.addFonts();
    }

    // A grid set up as the application does it, decoding in place or taking
    // the portraits decoded on another thread; keeps the output and the log.
    std::unique_ptr<imageGrid> setUpGrid(bool ahead, std::string& output, std::string& log) {
        std::future<imageGrid::decodedPortraits> decoded;
        if (ahead) decoded = std::async(std::launch::async, imageGrid::decodePortraits);
        auto grid = std::make_unique<imageGrid>();
        grid->gridColumns = 8;
        grid->gridRows = 6;
        CoutCapture capture;
        testing::internal::CaptureStderr();
        if (ahead) {
            grid->setup(8, 6, [&decoded] { return decoded.get(); });
        } else {
            grid->setup(8, 6);
        }
        log = testing::internal::GetCapturedStderr();
        output = capture.text();
        return grid;
    }

    DataFolder data;
};

}  // namespace

TEST_F(DecodedPortraits, GivesTheListedImageFilesOrNothingWithoutOutput) {
    const struct {
        const char* what;
        std::function<void(const DataFolder&)> fill;
        std::size_t decoded;
        std::vector<std::string> leftOut;                  // listed entries that set-up loads itself
    } cases[] = {
        {"the first 43 of 44", [](const DataFolder& d) { d.addPortraits(44); }, 43, {"p43.jpg"}},
        {"folder missing", [](const DataFolder&) {}, 0, {}},
        {"42 entries", [](const DataFolder& d) { d.addPortraits(42); }, 0, {}},
        {"a folder and a file that is no image", addMixedPortraits, 41, {"p05_folder", "p10_broken.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder fresh;
        c.fill(fresh);
        CoutCapture capture;
        testing::internal::CaptureStderr();
        const imageGrid::decodedPortraits decoded = imageGrid::decodePortraits();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(capture.text(), "");
        EXPECT_EQ(decoded.size(), c.decoded);
        for (const std::string& entry : c.leftOut) EXPECT_EQ(decoded.count(entry), 0u) << entry;
        for (const auto& [file, image] : decoded) {
            ofImage inPlace;
            inPlace.load("portraits/" + file);
            EXPECT_TRUE(image.isAllocated()) << file;
            EXPECT_TRUE(samePixels(image, inPlace)) << file;
        }
    }
}

TEST_F(DecodedPortraits, SetUpWithPortraitsDecodedOnAnotherThreadIsTheSetUpInPlace) {
    addMixedPortraits(data);
    std::string inPlaceOutput, inPlaceLog, aheadOutput, aheadLog;
    const auto inPlace = setUpGrid(false, inPlaceOutput, inPlaceLog);
    const auto ahead = setUpGrid(true, aheadOutput, aheadLog);
    EXPECT_EQ(aheadOutput, inPlaceOutput);
    EXPECT_EQ(aheadLog, inPlaceLog) << "the unreadable entries are reported at set-up";
    EXPECT_NE(aheadLog.find("p10_broken.jpg"), std::string::npos) << aheadLog;
    ASSERT_EQ(ahead->images.size(), 43u);
    ASSERT_EQ(inPlace->images.size(), 43u);
    for (int i = 0; i < 43; ++i) {
        EXPECT_TRUE(samePixels(ahead->images[i], inPlace->images[i])) << i;
        EXPECT_TRUE(samePixels(ahead->smallImages[i], inPlace->smallImages[i])) << i;
    }
    EXPECT_FALSE(ahead->images[6].isAllocated()) << "the folder entry stays empty";
}
