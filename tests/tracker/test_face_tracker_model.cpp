// The face tracker's models read ahead of its set-up: what load() gives for a
// good, a missing and an unreadable landmark model file (damaged size fields
// and truncations among them), that it never logs, and a tracker set up with
// models read on another thread.
#include "FaceTracker.h"
#include "FaceTrackerModel.h"
#include "tracker_frames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using testing::HasSubstr;

const std::string missingPath = "/nonexistent/model/shape_predictor_68_face_landmarks.dat";

// A temporary file with the given content, and the start of dlib's model.
std::string writeTemp(const std::string& name, const std::string& content) {
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

std::string headOfDlibModel(std::size_t bytes) {
    std::ifstream in(DLIB_LANDMARK_MODEL, std::ios::binary);
    std::string head(bytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(bytes));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

// A model's version, a shape of one point at the origin, then a count of
// 2^40 cascades: 21 bytes.
std::string hugeCascadeCount() {
    std::ostringstream out;
    dlib::serialize(1, out);
    dlib::matrix<float, 0, 1> shape(2);
    shape = 0;
    dlib::serialize(shape, out);
    dlib::serialize(static_cast<unsigned long>(1) << 40, out);
    return out.str();
}

TEST(FaceTrackerModelLoad, GivesTheModelOrSaysWhatIsWrongWithTheFileWithoutLogging) {
    const struct {
        const char* what;
        std::string path;
        bool readable;                                     // false: load() throws dlib's error
        bool found;
        std::size_t landmarks;
    } cases[] = {
        {"dlib's 68-point model", DLIB_LANDMARK_MODEL, true, true, 68},
        {"missing: left to setup() to report", missingPath, true, false, 0},
        {"not a shape predictor", writeTemp("not_a_shape_predictor.dat", "not a shape predictor\n"), false, false, 0},
        {"cut short", writeTemp("cut_short.dat", headOfDlibModel(1 << 20)), false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        if (c.readable) {
            const FaceTrackerModel model = FaceTrackerModel::load(c.path);
            EXPECT_EQ(model.getPath(), c.path);
            EXPECT_EQ(model.isFound(), c.found);
            EXPECT_EQ(model.getLandmarkCount(), c.landmarks);
        } else {
            try {
                FaceTrackerModel::load(c.path);
                ADD_FAILURE() << "an unreadable model loaded";
            } catch (const dlib::serialization_error& error) {
                const std::string text = error.what();
                EXPECT_THAT(text, HasSubstr("FaceTracker: landmark model " + c.path + " cannot be read: "));
                EXPECT_EQ(text.find('\n'), std::string::npos) << "one line: " << text;
            }
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "load() never logs";
    }
    for (const char* temp : {"not_a_shape_predictor.dat", "cut_short.dat"}) {
        std::remove((testing::TempDir() + temp).c_str());
    }
}

// A damaged size field or a file cut short anywhere ends in the same error
// as any other unreadable model, naming the file, never in a bare
// std::bad_alloc: a count is refused before anything is made for it when the
// bytes left could not hold it.
TEST(FaceTrackerModelLoad, DamagedSizesAndTruncationsNameTheFile) {
    const std::string huge = hugeCascadeCount();
    ASSERT_EQ(huge.size(), 21u);
    const struct {
        const char* what;
        std::string bytes;
        std::string says;                                  // a part of the error's text
    } cases[] = {
        {"a count of 2^40 cascades in 21 bytes", huge, "a count of 1099511627776 with 0 bytes left in the file"},
        {"empty", "", ""},
        {"cut inside the shape", headOfDlibModel(3), ""},
        {"cut after 21 bytes", headOfDlibModel(21), ""},
        {"cut inside the first tree", headOfDlibModel(4096), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeTemp("damaged.dat", c.bytes);
        try {
            FaceTrackerModel::load(path);
            ADD_FAILURE() << "a damaged model loaded";
        } catch (const dlib::serialization_error& error) {
            const std::string text = error.what();
            EXPECT_THAT(text, HasSubstr("FaceTracker: landmark model " + path + " cannot be read: "));
            EXPECT_THAT(text, HasSubstr(c.says));
            EXPECT_EQ(text.find('\n'), std::string::npos) << "one line: " << text;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "not the model's error: " << error.what();
        }
        std::remove(path.c_str());
    }
}

TEST(FaceTrackerModelLoad, MissingModelIsReportedWhenTheTrackerIsSetUp) {
    FaceTrackerModel model = FaceTrackerModel::load(missingPath);
    FaceTracker tracker;
    testing::internal::CaptureStderr();
    EXPECT_THROW(tracker.setup(std::move(model)), std::runtime_error);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("[ error ] FaceTracker: shape_predictor_68_face_landmarks.dat data file not found at " +
                               missingPath + ".\n\nPlease download and extract it from "));
    EXPECT_FALSE(tracker.isThreadRunning());
}

TEST(FaceTrackerModelLoad, TrackerSetUpWithModelsReadOnAnotherThreadFindsFacesAndLandmarks) {
    std::future<FaceTrackerModel> models =
        std::async(std::launch::async, FaceTrackerModel::load, std::string(DLIB_LANDMARK_MODEL));
    FaceTracker tracker;
    tracker.setup(models.get());
    ASSERT_TRUE(tracker.isThreadRunning());

    const cv::Point at{40, 120};
    const cv::Mat frame = trackerFrames::compose(trackerFrames::scene(), {{trackerFrames::londonFace("001"), at}});
    EXPECT_GT(trackerFrames::feedUntilOldestNear(tracker, frame, at), 0) << "the detector was taken over";
    EXPECT_EQ(tracker.getLeftEye(tracker.getOldestLabel()).size(), 6u) << "and the landmark model";
    tracker.waitForThread(true, -1);
}

}  // namespace
