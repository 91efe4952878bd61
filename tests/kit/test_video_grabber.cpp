// Camera: the recorded-stream device (video file and image folder, once and
// looped), frame delivery through update()/isFrameNew()/getPixels(), setup
// without a usable device, and the test hooks that restart the cameras and
// count the frames taken.

#include "kit_files.h"
#include "ofTesting.h"
#include "ofVideoGrabber.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sets or clears an environment variable for one scope.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::optional<std::string>& value) : name(name) {
        if (const char* old = std::getenv(name)) previous = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

const cv::Vec3b kMarkerBgr(30, 10, 200);                   // a red block, top left

// A 640 x 480 scene: a real face photo pasted on a background, moved by k pixels,
// with the red marker block and frame number k written into a grey block.
cv::Mat sceneFrame(int k) {
    static const cv::Mat background = [] {
        cv::Mat bg = cv::imread(SHARED_DATA_DIR "/backgrounds/forest-5524569_640.jpg");
        cv::resize(bg, bg, cv::Size(640, 480));
        return bg;
    }();
    static const cv::Mat face = [] {
        cv::Mat photo = cv::imread(SHARED_DATA_DIR "/london/neutral/001_03.jpg");
        cv::resize(photo, photo, cv::Size(300, 300), 0, 0, cv::INTER_AREA);
        return photo;
    }();
    cv::Mat frame = background.clone();
    face.copyTo(frame(cv::Rect(170 + k % 20, 90 + k % 7, face.cols, face.rows)));
    frame(cv::Rect(0, 0, 64, 64)).setTo(cv::Scalar(kMarkerBgr[0], kMarkerBgr[1], kMarkerBgr[2]));
    frame(cv::Rect(64, 0, 64, 64)).setTo(cv::Scalar::all(k * 8 % 256));
    return frame;
}

void writeVideo(const std::string& path, int frames) {
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30, cv::Size(640, 480));
    ASSERT_TRUE(writer.isOpened());
    for (int k = 0; k < frames; ++k) writer.write(sceneFrame(k));
}

// Numbered PNG images, written out of order so that only the name sorts them.
void writeFolder(const std::string& folder, int frames) {
    fs::create_directories(folder);
    for (int k = frames - 1; k >= 0; --k) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%03d.png", k);
        ASSERT_TRUE(cv::imwrite(folder + name, sceneFrame(k)));
    }
}

struct Seen {
    int frames = 0;
    std::vector<int> numbers;                              // frame numbers read from the grey block
    bool allRgb640x480 = true;
    bool markerIsRed = true;
};

// Polls the grabber every few milliseconds until no new frame has come for a
// second (or `enough` frames were seen).
Seen watch(ofVideoGrabber& grabber, int enough = 1 << 30) {
    using clock = std::chrono::steady_clock;
    Seen seen;
    auto lastNew = clock::now();
    while (clock::now() - lastNew < std::chrono::seconds(1) && seen.frames < enough) {
        grabber.update();
        if (grabber.isFrameNew()) {
            lastNew = clock::now();
            ++seen.frames;
            ofPixels& p = grabber.getPixels();
            seen.allRgb640x480 &= p.getWidth() == 640 && p.getHeight() == 480 && p.getNumChannels() == 3;
            const unsigned char* marker = p.getData() + (20 * p.getWidth() + 20) * 3;
            seen.markerIsRed &= marker[0] > 150 && marker[1] < 60 && marker[2] < 80;
            seen.numbers.push_back(p.getData()[(20 * p.getWidth() + 90) * 3] / 8);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return seen;
}

int lastIndex(const std::vector<ofVideoDevice>& devices) {
    return static_cast<int>(devices.size()) - 1;
}

}  // namespace

TEST(VideoGrabber, RecordedVideoIsTheLastDeviceAndPlaysOnceInRealTime) {
    const kittest::TempFolder temp("kit_grabber");
    const std::string clip = temp.file("clip.avi");
    writeVideo(clip, 60);
    EnvGuard source("KIT_CAMERA_SOURCE", clip);
    EnvGuard loop("KIT_CAMERA_LOOP", std::nullopt);

    ofVideoGrabber grabber;
    testing::internal::CaptureStdout();
    std::vector<ofVideoDevice> devices = grabber.listDevices();
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(devices.empty());
    const ofVideoDevice& recorded = devices.back();
    EXPECT_EQ(recorded.deviceName, "recorded clip.avi");
    EXPECT_TRUE(recorded.bAvailable);
    EXPECT_EQ(recorded.id, lastIndex(devices));
    EXPECT_NE(log.find("recorded clip.avi"), std::string::npos) << log;

    grabber.setDeviceID(recorded.id);
    ASSERT_TRUE(grabber.setup(640, 480));
    Seen seen = watch(grabber);
    EXPECT_GE(seen.frames, 50);
    EXPECT_LE(seen.frames, 60);
    EXPECT_TRUE(seen.allRgb640x480);
    EXPECT_TRUE(seen.markerIsRed);
    EXPECT_EQ(grabber.getWidth(), 640);
    EXPECT_EQ(grabber.getHeight(), 480);

    // Played once: nothing more arrives, as from an unplugged camera.
    grabber.update();
    EXPECT_FALSE(grabber.isFrameNew());
}

TEST(VideoGrabber, FolderOfNumberedImagesPlaysInNameOrder) {
    const kittest::TempFolder temp("kit_grabber");
    const std::string folder = temp.file("frames");
    writeFolder(folder, 12);
    EnvGuard source("KIT_CAMERA_SOURCE", folder + "/");
    EnvGuard loop("KIT_CAMERA_LOOP", std::nullopt);

    ofVideoGrabber grabber;
    std::vector<ofVideoDevice> devices = grabber.listDevices();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices.back().deviceName, "recorded frames");
    grabber.setDeviceID(lastIndex(devices));
    ASSERT_TRUE(grabber.setup(640, 480));
    Seen seen = watch(grabber);
    EXPECT_GE(seen.frames, 10);
    EXPECT_LE(seen.frames, 12);
    EXPECT_TRUE(seen.allRgb640x480);
    EXPECT_TRUE(seen.markerIsRed);
    EXPECT_TRUE(std::is_sorted(seen.numbers.begin(), seen.numbers.end()));
    EXPECT_EQ(seen.numbers.back(), 11);
}

TEST(VideoGrabber, LoopSettingStartsTheStreamAgain) {
    const kittest::TempFolder temp("kit_grabber");
    const std::string folder = temp.file("short");
    writeFolder(folder, 6);
    EnvGuard source("KIT_CAMERA_SOURCE", folder);
    EnvGuard loop("KIT_CAMERA_LOOP", std::string("1"));

    ofVideoGrabber grabber;
    grabber.setDeviceID(lastIndex(grabber.listDevices()));
    ASSERT_TRUE(grabber.setup(640, 480));
    Seen seen = watch(grabber, 20);
    EXPECT_EQ(seen.frames, 20);
    EXPECT_FALSE(std::is_sorted(seen.numbers.begin(), seen.numbers.end()));   // 0..5, 0..5, ...
    grabber.close();                                       // stops a stream that never ends
    grabber.update();
    EXPECT_FALSE(grabber.isFrameNew());
}

TEST(VideoGrabber, NoUsableDeviceGivesNoFramesAndNoCrash) {
    EnvGuard source("KIT_CAMERA_SOURCE", std::nullopt);
    ofVideoGrabber grabber;
    const int count = static_cast<int>(grabber.listDevices().size());
    for (int id : {count, count + 3, -1}) {
        grabber.setDeviceID(id);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(grabber.setup(640, 480)) << "device " << id;
        testing::internal::GetCapturedStderr();
        grabber.update();
        EXPECT_FALSE(grabber.isFrameNew());
        EXPECT_FALSE(grabber.getPixels().isAllocated());
    }
}

TEST(VideoGrabber, BrokenOrMissingRecordingOpensNothing) {
    const kittest::TempFolder temp("kit_grabber");
    const std::string broken = temp.file("broken.avi");
    std::ofstream(broken) << "not a video";
    {
        EnvGuard source("KIT_CAMERA_SOURCE", broken);
        ofVideoGrabber grabber;
        std::vector<ofVideoDevice> devices = grabber.listDevices();
        ASSERT_FALSE(devices.empty());
        EXPECT_EQ(devices.back().deviceName, "recorded broken.avi");
        grabber.setDeviceID(lastIndex(devices));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(grabber.setup(640, 480));
        testing::internal::GetCapturedStderr();
        grabber.update();
        EXPECT_FALSE(grabber.isFrameNew());
    }
    {
        EnvGuard source("KIT_CAMERA_SOURCE", temp.file("missing.avi"));
        ofVideoGrabber grabber;
        testing::internal::CaptureStderr();
        std::vector<ofVideoDevice> devices = grabber.listDevices();
        testing::internal::GetCapturedStderr();
        for (const auto& d : devices) EXPECT_EQ(d.deviceName.rfind("recorded", 0), std::string::npos);
    }
}

TEST(VideoGrabber, DestroyedWhileStreamingStopsTheCaptureThread) {
    const kittest::TempFolder temp("kit_grabber");
    const std::string clip = temp.file("clip.avi");
    writeVideo(clip, 60);
    EnvGuard source("KIT_CAMERA_SOURCE", clip);
    EnvGuard loop("KIT_CAMERA_LOOP", std::string("1"));
    for (int round = 0; round < 3; ++round) {
        ofVideoGrabber grabber;
        grabber.setDeviceID(lastIndex(grabber.listDevices()));
        ASSERT_TRUE(grabber.setup(640, 480));
        EXPECT_EQ(watch(grabber, 2).frames, 2);
    }
}

// The restart hook opens every grabber that was set up again, with the
// environment as it is now: another recorded folder plays from its first
// frame. A grabber never set up stays closed. Every frame update() takes is
// counted, and only those.
TEST(VideoGrabber, TestHooksRestartTheCamerasAndCountTheFramesTaken) {
    const kittest::TempFolder temp("kit_grabber");
    writeFolder(temp.file("first"), 12);
    writeFolder(temp.file("second"), 4);
    EnvGuard source("KIT_CAMERA_SOURCE", temp.file("first"));
    EnvGuard loop("KIT_CAMERA_LOOP", std::nullopt);

    ofVideoGrabber grabber;
    ofVideoGrabber idle;
    grabber.setDeviceID(lastIndex(grabber.listDevices()));
    ASSERT_TRUE(grabber.setup(640, 480));
    const uint64_t before = ofTestCameraFramesTaken();
    Seen seen = watch(grabber, 5);
    ASSERT_EQ(seen.frames, 5);
    EXPECT_EQ(ofTestCameraFramesTaken() - before, 5u) << "one count per new frame, none for the polls between";

    setenv("KIT_CAMERA_SOURCE", temp.file("second").c_str(), 1);
    ofTestRestartCameras();
    seen = watch(grabber);
    EXPECT_GE(seen.frames, 3);
    EXPECT_LE(seen.frames, 4);
    EXPECT_LE(seen.numbers.front(), 1) << "from its first frames";
    EXPECT_EQ(seen.numbers.back(), 3) << "the second folder";
    EXPECT_EQ(ofTestCameraFramesTaken() - before, 5u + static_cast<uint64_t>(seen.frames));
    idle.update();
    EXPECT_FALSE(idle.isFrameNew()) << "a grabber never set up stays closed";
}
