// Camera sources for the grabber: V4L2 devices through OpenCV, the recorded
// stream named by KIT_CAMERA_SOURCE and the test hook's scripted camera; how
// their frames are fitted to the set-up size, and their log lines.

#include "internal/ofVideoSources.h"

#include "ofUtils.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace ofKitDetail {

namespace {

// ---------------------------------------------------------------------------
// Device discovery

std::string trimRight(std::string s) {
    // Strips trailing line ends, spaces and tabs that getline leaves in a sysfs name; an all-blank
    // name becomes empty, and probeV4l2 then falls back to the card name or the device path.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// Closes a file descriptor when it goes out of scope.
struct FdGuard {
    // A negative descriptor, as a failed open() gives, is never closed.
    int fd;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
};

// Repeats the ioctl only while a signal interrupts it (EINTR), so a negative result means a real
// failure with errno set by the driver.
int ioctlRetry(int fd, unsigned long request, void* arg) {
    int r;
    do r = ::ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

// Asks for formats by index until VIDIOC_ENUM_FMT fails, which ends the list, and stops at the
// first MJPEG one; a device whose first query fails counts as offering no MJPEG.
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
    // A missing name file leaves name empty rather than failing the probe.
    std::ifstream nameFile("/sys/class/video4linux/video" + std::to_string(index) + "/name");
    std::string name;
    std::getline(nameFile, name);
    entry.v4l2Index = index;
    entry.info.deviceName = trimRight(name);
    entry.info.hardwareName = devPath;

    // Opened only for the queries below; the guard closes it on every return path.
    FdGuard dev{::open(devPath.c_str(), O_RDWR | O_NONBLOCK)};
    if (dev.fd < 0) {
        // Not readable by us (permissions, gone): listed, but unavailable.
        entry.info.bAvailable = false;
        if (entry.info.deviceName.empty()) entry.info.deviceName = devPath;
        return true;
    }
    v4l2_capability caps{};
    // A node that does not answer the capability query is left out of the list, not listed as
    // unavailable.
    if (ioctlRetry(dev.fd, VIDIOC_QUERYCAP, &caps) < 0) return false;
    // With V4L2_CAP_DEVICE_CAPS set, device_caps describes this node alone; otherwise
    // capabilities, which covers the whole physical device, is all there is.
    unsigned int deviceCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(deviceCaps & V4L2_CAP_VIDEO_CAPTURE)) return false;   // metadata and output nodes
    if (entry.info.deviceName.empty()) entry.info.deviceName = reinterpret_cast<const char*>(caps.card);
    entry.info.bAvailable = true;
    // Kept so CameraSource can ask the device for MJPEG when it opens it.
    entry.offersMjpeg = deviceOffersMjpeg(dev.fd);
    return true;
}

// The N of every videoN node, ascending.
std::vector<int> v4l2Indices() {
    std::vector<int> indices;
    std::error_code ec;
    // Falls back to the /dev names when sysfs is absent; an error from either leaves ec set and
    // the loop empty, so no devices are found.
    fs::path root = fs::exists("/sys/class/video4linux", ec) ? fs::path("/sys/class/video4linux") : fs::path("/dev");
    for (const auto& item : fs::directory_iterator(root, ec)) {
        std::string name = item.path().filename().string();
        // Keeps only "video" followed by digits alone: video0 and video12 pass, while video,
        // videoX and video1a are skipped.
        if (name.size() <= 5 || name.compare(0, 5, "video") != 0) continue;
        std::string digits = name.substr(5);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        indices.push_back(std::stoi(digits));
    }
    // Directory order is unspecified; sorting keeps list positions in node order from one call to
    // the next.
    std::sort(indices.begin(), indices.end());
    return indices;
}

bool isImageFile(const fs::path& p) {
    std::string ext = p.extension().string();
    // Compared in lower case, so "SHOT.JPG" counts as an image.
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
        // Hidden files and non-image names are skipped before the file-type check.
        if (name.empty() || name[0] == '.' || !isImageFile(item.path())) continue;
        if (item.is_regular_file(ec)) files.push_back(item.path().string());
    }
    // Byte order is not numeric: "frame10.png" sorts before "frame2.png", so numbered images need
    // zero padding to play in sequence.
    std::sort(files.begin(), files.end());
    return files;
}

// The recorded-stream device of KIT_CAMERA_SOURCE, when it names a file or a folder of images.
bool recordedDevice(DeviceEntry& entry) {
    std::string source = environment("KIT_CAMERA_SOURCE");
    if (source.empty()) return false;
    // Trailing slashes are trimmed, keeping a lone "/", so "clips/" gives the name "recorded
    // clips" rather than an empty file name.
    std::string trimmed = source;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::error_code ec;
    bool isFolder = fs::is_directory(trimmed, ec);
    if (!isFolder && !fs::is_regular_file(trimmed, ec)) {
        ofLogWarning("ofVideoGrabber") << "KIT_CAMERA_SOURCE \"" << source << "\" is neither a file nor a folder";
        return false;
    }
    // A negative v4l2Index is what makes openSource treat this entry as a file or folder.
    entry.v4l2Index = -1;
    entry.sourcePath = trimmed;
    entry.info.deviceName = "recorded " + fs::path(trimmed).filename().string();
    entry.info.hardwareName = trimmed;
    // A file is listed as available whatever it holds; a folder only when it has at least one
    // image file.
    entry.info.bAvailable = !isFolder || !imageFilesIn(trimmed).empty();
    return true;
}

// ---------------------------------------------------------------------------
// Frame sources, read on the capture thread.

class CameraSource : public FrameSource {
public:
    CameraSource(const DeviceEntry& device, int width, int height) {
        // On any failure the constructor returns with capture closed, so isOpen() is false and
        // openSource discards it.
        if (!capture.open(device.v4l2Index, cv::CAP_V4L2)) return;
        // The format is set before the size, so the width and height are requested against MJPEG
        // when the device offers it.
        if (device.offersMjpeg) capture.set(cv::CAP_PROP_FOURCC, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'));
        // Width and height are only a request; the device may choose another size, which the first
        // frame reveals.
        capture.set(cv::CAP_PROP_FRAME_WIDTH, width);
        capture.set(cv::CAP_PROP_FRAME_HEIGHT, height);
        // A device can open and still refuse to stream: only a first frame proves it works.
        if (!capture.read(first) || first.empty()) {
            capture.release();
            return;
        }
        // The size the device really delivers, later fitted with cameraCut.
        size = first.size();
    }
    bool isOpen() const { return capture.isOpened(); }
    bool read(cv::Mat& bgr) override {
        if (!first.empty()) {
            // Hands out the frame read while opening exactly once; releasing it here makes later
            // calls read from the device.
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

// A reported rate outside (0, 1000) falls back to 30: 25 stays 25, while 0 (no rate in the
// container) or 1200 become 30.
double sanePace(double fps) {
    return (fps > 0 && fps < 1000) ? fps : 30.0;
}

class VideoFileSource : public FrameSource {
public:
    explicit VideoFileSource(std::string path) : path(std::move(path)) {
        // When the file cannot be opened, fps and size keep their defaults and isOpen() is false.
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
    // The first image is decoded only to learn the size; reading still starts at files[0], since
    // next is 0. When that first file cannot be decoded, size stays empty and the whole folder
    // counts as not open.
    explicit ImageFolderSource(const std::string& folder) : files(imageFilesIn(folder)) {
        cv::Mat first;
        if (!files.empty()) first = cv::imread(files.front(), cv::IMREAD_COLOR);
        size = first.size();
    }
    bool isOpen() const { return !size.empty(); }
    bool read(cv::Mat& bgr) override {
        // Skips files that cannot be decoded; once every file is used, it returns false until
        // rewind() sets next back to 0.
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
        // An empty open callable, a false return from it or no first frame leave size empty, so
        // isOpen() is false. The read here runs ScriptedSource::read and, with first still empty,
        // asks the test's camera.
        if (this->camera.open && this->camera.open() && read(first)) size = first.size();
    }
    bool isOpen() const { return !size.empty(); }
    bool read(cv::Mat& bgr) override {
        if (!first.empty()) {
            bgr = first;
            first.release();
            return true;
        }
        // Anything but allocated 3-channel pixels counts as no frame.
        if (!camera.read || !camera.read(pixels) || pixels.getNumChannels() != 3 || !pixels.isAllocated()) return false;
        // Wraps the pixel buffer without copying, with rows packed at width * 3 bytes; cvtColor
        // writes its own result into bgr, so bgr does not point into pixels.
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

std::string sizeText(cv::Size size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

}  // namespace

// ---------------------------------------------------------------------------
// Devices and sources

std::string environment(const char* name) {
    // An unset variable and one set to an empty value both give "".
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<DeviceEntry> findDevices() {
    std::vector<DeviceEntry> devices;
    for (int index : v4l2Indices()) {
        DeviceEntry entry;
        if (probeV4l2(index, entry)) devices.push_back(entry);
    }
    DeviceEntry recorded;
    if (recordedDevice(recorded)) devices.push_back(recorded);
    // Ids are positions after filtering: capture nodes video0 and video2 with a metadata node
    // video1 give ids 0 and 1, and a recorded source then gets 2.
    for (std::size_t i = 0; i < devices.size(); ++i) devices[i].info.id = static_cast<int>(i);
    return devices;
}

std::unique_ptr<FrameSource> openSource(const DeviceEntry& device, int width, int height) {
    // A device that fails to open gives nullptr; no other device is tried instead.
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

// One line per opening: the size the source delivers, and what becomes of it.
void logSourceSize(cv::Size source, cv::Size setUp) {
    std::string line = "the source delivers " + sizeText(source) + " frames";
    // For 1280 x 720 set up at 640 x 480, cameraCut gives 960 x 720, and the line reads "cut to
    // 960 x 720 around the centre and scaled to 640 x 480".
    const cv::Rect cut = cameraCut(source, setUp);
    // When nothing is cut only the sizes are compared; an empty set-up size logs the source size
    // alone.
    if (cut.size() != source)
        line += ", cut to " + sizeText(cut.size()) + " around the centre and scaled to " + sizeText(setUp);
    else if (source != setUp && !setUp.empty())
        line += ", scaled to " + sizeText(setUp);
    ofLogNotice("ofVideoGrabber") << line;
}

void logDevices(const std::vector<DeviceEntry>& devices) {
    // An empty list still logs one line, so a missing camera shows in the log.
    if (devices.empty()) ofLogNotice("ofVideoGrabber") << "listDevices(): no capture devices found";
    for (const auto& d : devices)
        ofLogNotice("ofVideoGrabber") << d.info.id << ": " << d.info.deviceName
                                      << (d.info.bAvailable ? "" : " - unavailable");
}

std::unique_ptr<FrameSource> openScripted(const ofTestCamera& camera) {
    auto scripted = std::make_unique<ScriptedSource>(camera);
    if (scripted->isOpen()) return scripted;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Fitting a frame to the set-up size

cv::Rect cameraCut(cv::Size source, cv::Size setUp) {
    // An empty source or set-up size leaves the whole frame.
    const cv::Rect whole(cv::Point(0, 0), source);
    if (source.empty() || setUp.empty()) return whole;
    // Compares aspects by cross-multiplying in 64 bits, with no division and no int overflow.
    const int64_t wide = int64_t{source.width} * setUp.height, tall = int64_t{source.height} * setUp.width;
    if (wide > tall) {                                     // wider than the set-up aspect: cut the sides
        // Rounds to the nearest pixel: for 1280 x 720 set up at 640 x 480, tall = 460800 and width
        // = (460800 + 240) / 480 = 960, and the cut starts at x = 160.
        const int width = static_cast<int>((tall + setUp.height / 2) / setUp.height);
        return cv::Rect((source.width - width) / 2, 0, width, source.height);
    }
    if (tall > wide) {                                     // taller: cut top and bottom
        // For 640 x 480 set up at 1280 x 720, wide = 460800 and height = (460800 + 640) / 1280 =
        // 360, and the cut starts at y = 60.
        const int height = static_cast<int>((wide + setUp.width / 2) / setUp.width);
        return cv::Rect(0, (source.height - height) / 2, source.width, height);
    }
    // Equal aspects, such as 1280 x 720 set up at 640 x 360: nothing is cut, and the frame is only
    // scaled.
    return whole;
}

}  // namespace ofKitDetail
