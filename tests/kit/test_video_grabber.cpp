// Camera: the recorded-stream device (video file and image folder, once and
// looped), frame delivery through update()/isFrameNew()/getPixels(), setup
// without a usable device, the test hooks that restart the cameras and count
// the frames taken, frames of another size fitted to the set-up size, and a
// live camera that stops and is opened again.

#include "internal/ofVideoSources.h"
#include "kit_files.h"
#include "ofTesting.h"
#include "ofVideoGrabber.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <atomic>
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
    testing::internal::CaptureStderr();
    Seen seen = watch(grabber);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("stopped delivering"), std::string::npos) << "a recording is not opened again\n" << errors;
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

// ---------------------------------------------------------------------------
// Frames of another size than the grabber was set up for

TEST(CameraCut, KeepsTheSetUpAspectAroundTheCentre) {
    const struct {
        cv::Size source, setUp;
        cv::Rect cut;
    } cases[] = {
        {{640, 480}, {640, 480}, {0, 0, 640, 480}},        // as set up
        {{1920, 1440}, {640, 480}, {0, 0, 1920, 1440}},    // the same aspect: only scaled
        {{320, 240}, {640, 480}, {0, 0, 320, 240}},
        {{1280, 720}, {640, 480}, {160, 0, 960, 720}},     // wider: the sides go
        {{1920, 1080}, {640, 480}, {240, 0, 1440, 1080}},
        {{1366, 768}, {640, 480}, {171, 0, 1024, 768}},    // an odd margin: the extra pixel on the right
        {{641, 480}, {640, 480}, {0, 0, 640, 480}},        // rounded to whole pixels
        {{480, 640}, {640, 480}, {0, 140, 480, 360}},      // taller: top and bottom go
        {{352, 288}, {640, 480}, {0, 12, 352, 264}},
        {{1280, 720}, {480, 640}, {370, 0, 540, 720}},     // set up for portrait frames
        {{0, 0}, {640, 480}, {0, 0, 0, 0}},                // nothing to cut
        {{1280, 720}, {0, 0}, {0, 0, 1280, 720}},          // no set-up size: the frame as it comes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ofKitDetail::cameraCut(c.source, c.setUp), c.cut) << c.source << " for " << c.setUp;
    }
}

namespace {

// Sets the test hook's camera for one scope.
class TestCameraGuard {
public:
    explicit TestCameraGuard(const ofTestCamera& camera) { ofTestSetCamera(camera); }
    ~TestCameraGuard() { ofTestClearCamera(); }
    TestCameraGuard(const TestCameraGuard&) = delete;
    TestCameraGuard& operator=(const TestCameraGuard&) = delete;
};

// An RGB frame of `size`: blue, with the cut of a 4:3 picture in grey, a red
// block at the cut's top-left corner and a green one at its bottom-right.
ofPixels markedFrame(cv::Size size) {
    ofPixels pixels;
    pixels.allocate(static_cast<std::size_t>(size.width), static_cast<std::size_t>(size.height), 3);
    cv::Mat rgb(size, CV_8UC3, pixels.getData());
    rgb.setTo(cv::Scalar(0, 0, 255));
    const cv::Rect cut = ofKitDetail::cameraCut(size, cv::Size(640, 480));
    rgb(cut).setTo(cv::Scalar::all(128));
    const int block = cut.width / 10;
    rgb(cv::Rect(cut.x, cut.y, block, block)).setTo(cv::Scalar(255, 0, 0));
    rgb(cv::Rect(cut.br().x - block, cut.br().y - block, block, block)).setTo(cv::Scalar(0, 255, 0));
    return pixels;
}

// A live camera that delivers `frame` about every 5 ms.
ofTestCamera steadyCamera(const ofPixels& frame) {
    ofTestCamera camera;
    camera.open = [] { return true; };
    camera.read = [frame](ofPixels& out) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        out = frame;
        return true;
    };
    return camera;
}

cv::Vec3b rgbAt(const ofPixels& p, int x, int y) {
    const std::size_t index = static_cast<std::size_t>(y) * p.getWidth() + static_cast<std::size_t>(x);
    const unsigned char* at = p.getData() + index * 3;
    return cv::Vec3b(at[0], at[1], at[2]);
}

}  // namespace

// Whatever the source delivers, the frames come at the set-up size: the 4:3
// picture inside fills them exactly (its corner blocks at the corners, none of
// the blue around it), and one line names the source's size.
TEST(VideoGrabber, FramesOfAnotherSizeAreCutToTheSetUpAspectAndScaled) {
    const std::string cutAndScaled = " around the centre and scaled to 640 x 480";
    const struct {
        cv::Size source;
        std::string line;
    } cases[] = {
        {{640, 480}, "the source delivers 640 x 480 frames"},
        {{1920, 1440}, "the source delivers 1920 x 1440 frames, scaled to 640 x 480"},
        {{1280, 720}, "the source delivers 1280 x 720 frames, cut to 960 x 720" + cutAndScaled},
        {{480, 640}, "the source delivers 480 x 640 frames, cut to 480 x 360" + cutAndScaled},
        {{320, 200}, "the source delivers 320 x 200 frames, cut to 267 x 200" + cutAndScaled},
    };
    const cv::Vec3b red(255, 0, 0), green(0, 255, 0), grey(128, 128, 128);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        TestCameraGuard camera(steadyCamera(markedFrame(c.source)));
        ofVideoGrabber grabber;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(grabber.setup(640, 480));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log, "[notice ] ofVideoGrabber: " + c.line + "\n");
        EXPECT_EQ(grabber.getWidth(), 640);
        EXPECT_EQ(grabber.getHeight(), 480);
        Seen seen = watch(grabber, 3);
        ASSERT_EQ(seen.frames, 3);
        EXPECT_TRUE(seen.allRgb640x480);
        const ofPixels& p = grabber.getPixels();
        EXPECT_EQ(rgbAt(p, 2, 2), red);
        EXPECT_EQ(rgbAt(p, 637, 477), green);
        EXPECT_EQ(rgbAt(p, 637, 2), grey);
        EXPECT_EQ(rgbAt(p, 2, 477), grey);
        EXPECT_EQ(rgbAt(p, 320, 240), grey);
    }
}

// A live camera that stops delivering (unplugged, say) is let go and opened
// again every reopenSeconds on the capture thread until it opens; frames then
// flow again. One line says it was lost, one that frames come again.
TEST(VideoGrabber, CameraThatStopsIsOpenedAgainAndDeliversAgain) {
    std::atomic<int> opens{0}, reads{0};
    std::atomic<bool> unplugged{false};
    const ofPixels frame = markedFrame(cv::Size(640, 480));
    ofTestCamera script;
    script.reopenSeconds = 0.1;
    // Opens the first time, then fails twice while unplugged, then opens.
    script.open = [&] { return ++opens == 1 || opens > 3; };
    // Twenty frames, then nothing while unplugged; frames again once opened anew.
    script.read = [&](ofPixels& out) {
        if (++reads > 20 && opens <= 3) unplugged = true;
        if (unplugged && opens <= 3) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        out = frame;
        return true;
    };
    TestCameraGuard camera(script);
    ofVideoGrabber grabber;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(grabber.setup(640, 480));

    using clock = std::chrono::steady_clock;
    int before = 0, after = 0;
    const auto limit = clock::now() + std::chrono::seconds(20);
    while (after < 10 && clock::now() < limit) {
        grabber.update();
        if (grabber.isFrameNew()) ++(opens > 3 ? after : before);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    grabber.close();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_GT(before, 0);
    EXPECT_EQ(after, 10) << "frames flow again";
    EXPECT_EQ(opens.load(), 4) << "opened once, then tried until it opened";
    auto count = [](const std::string& text, const std::string& line) {
        std::size_t n = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(errors, "[ error ] ofVideoGrabber: the camera stopped delivering frames; opening it again every "
                            "0.1 s\n"),
              1u)
        << errors;
    EXPECT_EQ(count(out, "[notice ] ofVideoGrabber: the camera delivers frames again\n"), 1u) << out;
    EXPECT_EQ(count(out, "[notice ] ofVideoGrabber: the source delivers 640 x 480 frames\n"), 2u)
        << "once per opening\n"
        << out;
}
