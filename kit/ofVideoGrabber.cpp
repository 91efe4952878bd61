// Camera capture over the sources of ofVideoSources.cpp (V4L2 devices, the
// recorded stream of KIT_CAMERA_SOURCE, the test hook's camera). A capture
// thread fits each frame to the set-up size, converts it to RGB and hands it
// over under a try-lock; update() swaps the newest one in. The same thread
// opens a live camera that stopped again.

#include "ofVideoGrabber.h"

#include "internal/ofVideoSources.h"
#include "ofTesting.h"

#include "ofUtils.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using ofKitDetail::DeviceEntry;
using ofKitDetail::FrameSource;

// ---------------------------------------------------------------------------
// For the test hooks: every grabber alive, the new frames taken so far, and
// the camera that stands in for the devices.

namespace {

std::mutex grabbersMutex;
std::vector<ofVideoGrabber*> grabbers;
std::atomic<uint64_t> framesTaken{0};
std::optional<ofTestCamera> testCamera;                    // under grabbersMutex

std::optional<ofTestCamera> scriptedCamera() {
    std::lock_guard<std::mutex> lock(grabbersMutex);
    return testCamera;
}

// A live camera that fails this many reads in a row, 10 ms apart, has stopped.
constexpr int maxFailedReads = 100;
// A live camera that stopped is opened again after this long, and again until it opens.
constexpr double reopenSeconds = 2;

}  // namespace

struct ofVideoGrabber::Impl {
    int deviceId = 0;
    bool loop = false;
    int setupWidth = 0;                                    // the last setup()'s size; 0 before the first
    int setupHeight = 0;
    cv::Size handedSize;                                   // the frames' size once a source is open; else empty

    // Capture thread and its stop request. `open` opens the chosen source
    // anew; the capture thread calls it again when a live camera stopped.
    std::function<std::unique_ptr<FrameSource>()> open;
    double reopenAfter = reopenSeconds;
    std::unique_ptr<FrameSource> source;
    std::thread worker;
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopRequested = false;

    // Frame hand-over: the thread fills `staging`, swaps it with `handed`
    // under a try-lock; update() swaps `handed` with `current` under the lock.
    cv::Mat fitted;                                        // the capture thread's scaled frame
    ofPixels staging;
    std::mutex handMutex;
    ofPixels handed;
    bool handedNew = false;
    ofPixels current;
    bool frameNew = false;

    bool openChosen(int id);
    void start();
    void stop();
    cv::Size setUp() const { return cv::Size(std::max(setupWidth, 0), std::max(setupHeight, 0)); }
    void captureLoop();
    bool play(bool reopened);
    bool reopen();
    bool stopping();
    bool waitUntil(std::chrono::steady_clock::time_point deadline);
    const cv::Mat& fit(const cv::Mat& frame);
    void deliver(const cv::Mat& frame);
};

// Opens device `id` of the list, or the test hook's camera in its place, and
// keeps the way to open it again; false, with the reason logged, when it fails.
bool ofVideoGrabber::Impl::openChosen(int id) {
    std::string name;
    if (std::optional<ofTestCamera> camera = scriptedCamera()) {
        name = "test camera";
        reopenAfter = camera->reopenSeconds;
        open = [camera = *camera] { return ofKitDetail::openScripted(camera); };
    } else {
        std::vector<DeviceEntry> devices = ofKitDetail::findDevices();
        if (id < 0 || id >= static_cast<int>(devices.size())) {
            ofLogError("ofVideoGrabber") << "setup(): no device " << id << " (" << devices.size() << " listed)";
            return false;
        }
        const DeviceEntry device = devices[static_cast<std::size_t>(id)];
        name = device.info.deviceName;
        if (!device.info.bAvailable) {
            ofLogError("ofVideoGrabber") << "setup(): device " << id << " \"" << name << "\" is unavailable";
            return false;
        }
        reopenAfter = reopenSeconds;
        open = [device, size = setUp()] { return ofKitDetail::openSource(device, size.width, size.height); };
    }
    source = open();
    if (!source) {
        ofLogError("ofVideoGrabber") << "setup(): couldn't open device " << id << " \"" << name << "\"";
        return false;
    }
    ofKitDetail::logSourceSize(source->size, setUp());
    handedSize = setUp().empty() ? source->size : setUp();
    return true;
}

void ofVideoGrabber::Impl::start() {
    stopRequested = false;
    worker = std::thread([this] { captureLoop(); });
}

void ofVideoGrabber::Impl::stop() {
    {
        std::lock_guard<std::mutex> lock(stopMutex);
        stopRequested = true;
    }
    stopSignal.notify_all();
    if (worker.joinable()) worker.join();
    source.reset();
    handedSize = cv::Size();
}

bool ofVideoGrabber::Impl::stopping() {
    std::lock_guard<std::mutex> lock(stopMutex);
    return stopRequested;
}

// Sleeps until the deadline; false when a stop was requested meanwhile.
bool ofVideoGrabber::Impl::waitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(stopMutex);
    return !stopSignal.wait_until(lock, deadline, [this] { return stopRequested; });
}

// A live camera that stops delivering is opened again, as often as it takes;
// a recorded stream that ends stays ended (unless it loops).
void ofVideoGrabber::Impl::captureLoop() {
    bool reopened = false;
    while (play(reopened)) {
        if (!reopen()) return;
        reopened = true;
    }
}

// Delivers the source's frames, a recorded stream's at its own pace. True
// when a live camera stopped delivering; false at the end of a recorded
// stream or on a stop request.
bool ofVideoGrabber::Impl::play(bool reopened) {
    using clock = std::chrono::steady_clock;
    const double fps = source->framesPerSecond();
    const auto startTime = clock::now();
    uint64_t frameIndex = 0;                               // frames delivered since the start
    bool readSinceRewind = false;
    int failures = 0;
    cv::Mat frame;
    while (!stopping()) {
        if (!source->read(frame)) {
            if (source->isRecorded()) {
                if (loop && readSinceRewind && source->rewind()) {
                    readSinceRewind = false;
                    continue;
                }
                ofLogNotice("ofVideoGrabber") << "recorded stream ended after " << frameIndex << " frames";
                return false;
            }
            if (++failures > maxFailedReads) return true;
            if (!waitUntil(clock::now() + std::chrono::milliseconds(10))) return false;
            continue;
        }
        failures = 0;
        readSinceRewind = true;
        if (fps > 0) {
            // Deliver frame k at start + k / fps, so that the pace never drifts.
            auto due = startTime + std::chrono::duration_cast<clock::duration>(
                                       std::chrono::duration<double>(static_cast<double>(frameIndex) / fps));
            if (!waitUntil(due)) return false;
        }
        ++frameIndex;
        if (reopened) {
            ofLogNotice("ofVideoGrabber") << "the camera delivers frames again";
            reopened = false;
        }
        deliver(frame);
    }
    return false;
}

// Lets go of the camera that stopped and tries to open the same device again
// every few seconds until it opens; false when a stop was requested meanwhile.
bool ofVideoGrabber::Impl::reopen() {
    ofLogError("ofVideoGrabber") << "the camera stopped delivering frames; opening it again every " << reopenAfter
                                 << " s";
    source.reset();
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(reopenAfter));
    while (waitUntil(std::chrono::steady_clock::now() + interval)) {
        source = open();
        if (source) {
            ofKitDetail::logSourceSize(source->size, setUp());
            return true;
        }
    }
    return false;
}

// The frame at the set-up size: as it is when it has that size, else cut to
// the set-up aspect around its centre and scaled (by area when shrinking, so
// that fine detail does not alias).
const cv::Mat& ofVideoGrabber::Impl::fit(const cv::Mat& frame) {
    const cv::Size size = setUp();
    if (size.empty() || frame.size() == size) return frame;
    const cv::Rect cut = ofKitDetail::cameraCut(frame.size(), size);
    const int interpolation = cut.width > size.width ? cv::INTER_AREA : cv::INTER_LINEAR;
    cv::resize(frame(cut), fitted, size, 0, 0, interpolation);
    return fitted;
}

void ofVideoGrabber::Impl::deliver(const cv::Mat& captured) {
    const cv::Mat& frame = fit(captured);
    int w = frame.cols, h = frame.rows;
    if (staging.getWidth() != static_cast<std::size_t>(w) || staging.getHeight() != static_cast<std::size_t>(h) ||
        staging.getNumChannels() != 3)
        staging.allocate(w, h, 3);
    cv::Mat rgb(h, w, CV_8UC3, staging.getData());
    if (frame.channels() == 1)
        cv::cvtColor(frame, rgb, cv::COLOR_GRAY2RGB);
    else if (frame.channels() == 4)
        cv::cvtColor(frame, rgb, cv::COLOR_BGRA2RGB);
    else
        cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);

    std::unique_lock<std::mutex> lock(handMutex, std::try_to_lock);
    if (!lock.owns_lock()) return;                         // the grabber is busy: drop this frame
    std::swap(staging, handed);
    handedNew = true;
}

// ---------------------------------------------------------------------------

ofVideoGrabber::ofVideoGrabber() : impl(std::make_unique<Impl>()) {
    std::lock_guard<std::mutex> lock(grabbersMutex);
    grabbers.push_back(this);
}

ofVideoGrabber::~ofVideoGrabber() {
    close();
    std::lock_guard<std::mutex> lock(grabbersMutex);
    grabbers.erase(std::find(grabbers.begin(), grabbers.end(), this));
}

std::vector<ofVideoDevice> ofVideoGrabber::listDevices() const {
    std::vector<DeviceEntry> devices = ofKitDetail::findDevices();
    ofKitDetail::logDevices(devices);
    std::vector<ofVideoDevice> result;
    for (const auto& d : devices) result.push_back(d.info);
    return result;
}

void ofVideoGrabber::setDeviceID(int id) {
    impl->deviceId = id;
}

bool ofVideoGrabber::setup(int width, int height) {
    close();
    impl->setupWidth = width;
    impl->setupHeight = height;
    if (!impl->openChosen(impl->deviceId)) return false;
    std::string loopSetting = ofKitDetail::environment("KIT_CAMERA_LOOP");
    impl->loop = !loopSetting.empty() && loopSetting != "0";
    impl->start();
    return true;
}

void ofVideoGrabber::close() {
    impl->stop();
    std::lock_guard<std::mutex> lock(impl->handMutex);
    impl->handedNew = false;
    impl->frameNew = false;
    impl->handed.clear();
    impl->staging.clear();
}

void ofVideoGrabber::update() {
    std::lock_guard<std::mutex> lock(impl->handMutex);
    impl->frameNew = impl->handedNew;
    if (!impl->handedNew) return;
    ++framesTaken;
    std::swap(impl->handed, impl->current);
    impl->handedNew = false;
}

bool ofVideoGrabber::isFrameNew() const {
    return impl->frameNew;
}

ofPixels& ofVideoGrabber::getPixels() {
    return impl->current;
}

float ofVideoGrabber::getWidth() const {
    if (impl->current.isAllocated()) return static_cast<float>(impl->current.getWidth());
    return static_cast<float>(impl->handedSize.width);
}

float ofVideoGrabber::getHeight() const {
    if (impl->current.isAllocated()) return static_cast<float>(impl->current.getHeight());
    return static_cast<float>(impl->handedSize.height);
}

// ---------------------------------------------------------------------------
// Test hooks

// The list is copied first: setup() logs, and a grabber's owner may not
// create or destroy grabbers meanwhile anyway (main thread only).
void ofTestRestartCameras() {
    std::vector<ofVideoGrabber*> all;
    {
        std::lock_guard<std::mutex> lock(grabbersMutex);
        all = grabbers;
    }
    for (ofVideoGrabber* grabber : all) {
        if (grabber->impl->setupWidth > 0) grabber->setup(grabber->impl->setupWidth, grabber->impl->setupHeight);
    }
}

uint64_t ofTestCameraFramesTaken() { return framesTaken.load(); }

void ofTestSetCamera(const ofTestCamera& camera) {
    std::lock_guard<std::mutex> lock(grabbersMutex);
    testCamera = camera;
}

void ofTestClearCamera() {
    std::lock_guard<std::mutex> lock(grabbersMutex);
    testCamera.reset();
}
