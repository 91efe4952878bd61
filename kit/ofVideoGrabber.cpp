// Camera capture: V4L2 devices through OpenCV, plus a recorded-stream device
// named by KIT_CAMERA_SOURCE. A capture thread fits each frame to the set-up
// size, converts it to RGB and hands it over under a try-lock; update() swaps
// the newest one in. The same thread opens a live camera that stopped again.

#include "ofVideoGrabber.h"

#include "internal/ofVideoGrabberFit.h"
#include "ofTesting.h"

#include "ofUtils.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Device discovery

struct DeviceEntry {
    ofVideoDevice info;
    int v4l2Index = -1;                                    // N of /dev/videoN; -1 for the recorded stream
    std::string sourcePath;                                // the recorded stream's file or folder
    bool offersMjpeg = false;
};

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// Closes a file descriptor when it goes out of scope.
struct FdGuard {
    int fd;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
};

int ioctlRetry(int fd, unsigned long request, void* arg) {
    int r;
    do r = ::ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

bool deviceOffersMjpeg(int fd) {
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (desc.index = 0; ioctlRetry(fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index)
        if (desc.pixelformat == V4L2_PIX_FMT_MJPEG) return true;
    return false;
}

// Fills in a /dev/videoN entry; false when the node is not a capture device.
bool probeV4l2(int index, DeviceEntry& entry) {
    std::string devPath = "/dev/video" + std::to_string(index);
    std::ifstream nameFile("/sys/class/video4linux/video" + std::to_string(index) + "/name");
    std::string name;
    std::getline(nameFile, name);
    entry.v4l2Index = index;
    entry.info.deviceName = trimRight(name);
    entry.info.hardwareName = devPath;

    FdGuard dev{::open(devPath.c_str(), O_RDWR | O_NONBLOCK)};
    if (dev.fd < 0) {
        // Not readable by us (permissions, gone): listed, but unavailable.
        entry.info.bAvailable = false;
        if (entry.info.deviceName.empty()) entry.info.deviceName = devPath;
        return true;
    }
    v4l2_capability caps{};
    if (ioctlRetry(dev.fd, VIDIOC_QUERYCAP, &caps) < 0) return false;
    unsigned int deviceCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(deviceCaps & V4L2_CAP_VIDEO_CAPTURE)) return false;   // metadata and output nodes
    if (entry.info.deviceName.empty()) entry.info.deviceName = reinterpret_cast<const char*>(caps.card);
    entry.info.bAvailable = true;
    entry.offersMjpeg = deviceOffersMjpeg(dev.fd);
    return true;
}

// The N of every videoN node, ascending.
std::vector<int> v4l2Indices() {
    std::vector<int> indices;
    std::error_code ec;
    fs::path root = fs::exists("/sys/class/video4linux", ec) ? fs::path("/sys/class/video4linux") : fs::path("/dev");
    for (const auto& item : fs::directory_iterator(root, ec)) {
        std::string name = item.path().filename().string();
        if (name.size() <= 5 || name.compare(0, 5, "video") != 0) continue;
        std::string digits = name.substr(5);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        indices.push_back(std::stoi(digits));
    }
    std::sort(indices.begin(), indices.end());
    return indices;
}

bool isImageFile(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    static const char* known[] = {".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".ppm", ".pgm", ".webp"};
    return std::any_of(std::begin(known), std::end(known), [&](const char* k) { return ext == k; });
}

// The image files of a folder, sorted by name in byte order.
std::vector<std::string> imageFilesIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        std::string name = item.path().filename().string();
        if (name.empty() || name[0] == '.' || !isImageFile(item.path())) continue;
        if (item.is_regular_file(ec)) files.push_back(item.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The recorded-stream device of KIT_CAMERA_SOURCE, when it names a file or a folder of images.
bool recordedDevice(DeviceEntry& entry) {
    std::string source = environment("KIT_CAMERA_SOURCE");
    if (source.empty()) return false;
    std::string trimmed = source;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::error_code ec;
    bool isFolder = fs::is_directory(trimmed, ec);
    if (!isFolder && !fs::is_regular_file(trimmed, ec)) {
        ofLogWarning("ofVideoGrabber") << "KIT_CAMERA_SOURCE \"" << source << "\" is neither a file nor a folder";
        return false;
    }
    entry.v4l2Index = -1;
    entry.sourcePath = trimmed;
    entry.info.deviceName = "recorded " + fs::path(trimmed).filename().string();
    entry.info.hardwareName = trimmed;
    entry.info.bAvailable = !isFolder || !imageFilesIn(trimmed).empty();
    return true;
}

std::vector<DeviceEntry> findDevices() {
    std::vector<DeviceEntry> devices;
    for (int index : v4l2Indices()) {
        DeviceEntry entry;
        if (probeV4l2(index, entry)) devices.push_back(entry);
    }
    DeviceEntry recorded;
    if (recordedDevice(recorded)) devices.push_back(recorded);
    for (std::size_t i = 0; i < devices.size(); ++i) devices[i].info.id = static_cast<int>(i);
    return devices;
}

// ---------------------------------------------------------------------------
// Frame sources, read on the capture thread.

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual bool read(cv::Mat& bgr) = 0;                   // false at the end or on failure
    virtual bool rewind() { return false; }
    virtual bool isRecorded() const { return false; }
    virtual double framesPerSecond() const { return 0; }   // 0: the device paces itself
    cv::Size size;
};

class CameraSource : public FrameSource {
public:
    CameraSource(const DeviceEntry& device, int width, int height) {
        if (!capture.open(device.v4l2Index, cv::CAP_V4L2)) return;
        if (device.offersMjpeg) capture.set(cv::CAP_PROP_FOURCC, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'));
        capture.set(cv::CAP_PROP_FRAME_WIDTH, width);
        capture.set(cv::CAP_PROP_FRAME_HEIGHT, height);
        // A device can open and still refuse to stream: only a first frame proves it works.
        if (!capture.read(first) || first.empty()) {
            capture.release();
            return;
        }
        size = first.size();
    }
    bool isOpen() const { return capture.isOpened(); }
    bool read(cv::Mat& bgr) override {
        if (!first.empty()) {
            bgr = first;
            first.release();
            return true;
        }
        return capture.read(bgr) && !bgr.empty();
    }

private:
    cv::VideoCapture capture;
    cv::Mat first;                                         // read while opening, delivered first
};

double sanePace(double fps) {
    return (fps > 0 && fps < 1000) ? fps : 30.0;
}

class VideoFileSource : public FrameSource {
public:
    explicit VideoFileSource(std::string path) : path(std::move(path)) {
        if (!rewind()) return;
        fps = sanePace(capture.get(cv::CAP_PROP_FPS));
        size = cv::Size(static_cast<int>(capture.get(cv::CAP_PROP_FRAME_WIDTH)),
                        static_cast<int>(capture.get(cv::CAP_PROP_FRAME_HEIGHT)));
    }
    bool isOpen() const { return capture.isOpened(); }
    bool read(cv::Mat& bgr) override { return capture.read(bgr) && !bgr.empty(); }
    bool rewind() override { return capture.open(path, cv::CAP_ANY); }   // reopening works for every container
    bool isRecorded() const override { return true; }
    double framesPerSecond() const override { return fps; }

private:
    std::string path;
    cv::VideoCapture capture;
    double fps = 30;
};

class ImageFolderSource : public FrameSource {
public:
    explicit ImageFolderSource(const std::string& folder) : files(imageFilesIn(folder)) {
        cv::Mat first;
        if (!files.empty()) first = cv::imread(files.front(), cv::IMREAD_COLOR);
        size = first.size();
    }
    bool isOpen() const { return !size.empty(); }
    bool read(cv::Mat& bgr) override {
        while (next < files.size()) {
            bgr = cv::imread(files[next++], cv::IMREAD_COLOR);
            if (!bgr.empty()) return true;                 // an unreadable file is skipped
        }
        return false;
    }
    bool rewind() override {
        next = 0;
        return true;
    }
    bool isRecorded() const override { return true; }
    double framesPerSecond() const override { return 30; }

private:
    std::vector<std::string> files;
    std::size_t next = 0;
};

// The test hook's camera: a live camera whose frames the test gives. Like a
// device, it counts as open only once it gave a first frame.
class ScriptedSource : public FrameSource {
public:
    explicit ScriptedSource(ofTestCamera camera) : camera(std::move(camera)) {
        if (this->camera.open && this->camera.open() && read(first)) size = first.size();
    }
    bool isOpen() const { return !size.empty(); }
    bool read(cv::Mat& bgr) override {
        if (!first.empty()) {
            bgr = first;
            first.release();
            return true;
        }
        if (!camera.read || !camera.read(pixels) || pixels.getNumChannels() != 3 || !pixels.isAllocated()) return false;
        const cv::Mat rgb(static_cast<int>(pixels.getHeight()), static_cast<int>(pixels.getWidth()), CV_8UC3,
                          pixels.getData());
        cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);         // as a device gives it
        return true;
    }

private:
    ofTestCamera camera;
    ofPixels pixels;
    cv::Mat first;
};

std::unique_ptr<FrameSource> openSource(const DeviceEntry& device, int width, int height) {
    if (device.v4l2Index >= 0) {
        auto camera = std::make_unique<CameraSource>(device, width, height);
        if (camera->isOpen()) return camera;
    } else if (std::error_code ec; fs::is_directory(device.sourcePath, ec)) {
        auto folder = std::make_unique<ImageFolderSource>(device.sourcePath);
        if (folder->isOpen()) return folder;
    } else {
        auto video = std::make_unique<VideoFileSource>(device.sourcePath);
        if (video->isOpen()) return video;
    }
    return nullptr;
}

std::string sizeText(cv::Size size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

// One line per opening: the size the source delivers, and what becomes of it.
void logSourceSize(cv::Size source, cv::Size setUp) {
    std::string line = "the source delivers " + sizeText(source) + " frames";
    const cv::Rect cut = ofKitDetail::cameraCut(source, setUp);
    if (cut.size() != source)
        line += ", cut to " + sizeText(cut.size()) + " around the centre and scaled to " + sizeText(setUp);
    else if (source != setUp && !setUp.empty())
        line += ", scaled to " + sizeText(setUp);
    ofLogNotice("ofVideoGrabber") << line;
}

void logDevices(const std::vector<DeviceEntry>& devices) {
    if (devices.empty()) ofLogNotice("ofVideoGrabber") << "listDevices(): no capture devices found";
    for (const auto& d : devices)
        ofLogNotice("ofVideoGrabber") << d.info.id << ": " << d.info.deviceName
                                      << (d.info.bAvailable ? "" : " - unavailable");
}

}  // namespace

// ---------------------------------------------------------------------------
// Fitting a frame to the set-up size

cv::Rect ofKitDetail::cameraCut(cv::Size source, cv::Size setUp) {
    const cv::Rect whole(cv::Point(0, 0), source);
    if (source.empty() || setUp.empty()) return whole;
    const int64_t wide = int64_t{source.width} * setUp.height, tall = int64_t{source.height} * setUp.width;
    if (wide > tall) {                                     // wider than the set-up aspect: cut the sides
        const int width = static_cast<int>((tall + setUp.height / 2) / setUp.height);
        return cv::Rect((source.width - width) / 2, 0, width, source.height);
    }
    if (tall > wide) {                                     // taller: cut top and bottom
        const int height = static_cast<int>((wide + setUp.width / 2) / setUp.width);
        return cv::Rect(0, (source.height - height) / 2, source.width, height);
    }
    return whole;
}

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
        open = [camera = *camera]() -> std::unique_ptr<FrameSource> {
            auto scripted = std::make_unique<ScriptedSource>(camera);
            return scripted->isOpen() ? std::move(scripted) : nullptr;
        };
    } else {
        std::vector<DeviceEntry> devices = findDevices();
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
        open = [device, size = setUp()] { return openSource(device, size.width, size.height); };
    }
    source = open();
    if (!source) {
        ofLogError("ofVideoGrabber") << "setup(): couldn't open device " << id << " \"" << name << "\"";
        return false;
    }
    logSourceSize(source->size, setUp());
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
            logSourceSize(source->size, setUp());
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
    std::vector<DeviceEntry> devices = findDevices();
    logDevices(devices);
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
    std::string loopSetting = environment("KIT_CAMERA_LOOP");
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
