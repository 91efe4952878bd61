#pragma once
// Recorded camera streams for the tests: a folder of numbered frames that the
// kit plays at 30 frames per second as the device "recorded <folder>". Scenes
// are composed upright (480 x 640) from the shared photos and stored turned a
// quarter counter-clockwise, as the installation's sideways camera sees them;
// the default "rotate cam" of 1 turns them upright again, so positions in a
// scene are camera-image positions. framedAt() makes a camera of another
// frame size out of such a frame.

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace recorded {

namespace fs = std::filesystem;

inline fs::path makeTempFolder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
    return pattern;
}

// A shared photo as OpenCV reads it (BGR).
inline cv::Mat sharedPhoto(const std::string& relative) {
    const std::string path = std::string(SHARED_DATA_DIR) + "/" + relative;
    cv::Mat photo = cv::imread(path, cv::IMREAD_COLOR);
    if (photo.empty()) throw std::runtime_error("cannot read " + path);
    return photo;
}

const cv::Size uprightSize(480, 640);

// A background scene filling the upright frame.
inline cv::Mat uprightScene(const std::string& background = "forest-5524569_640.jpg") {
    cv::Mat scene;
    cv::resize(sharedPhoto("backgrounds/" + background), scene, uprightSize, 0, 0, cv::INTER_AREA);
    return scene;
}

// A London photo's head (its central 400 x 400, scaled to 240 x 240) pasted
// with its top-left corner at `at`; the face is about 130 pixels wide.
inline void pasteHead(cv::Mat& scene, const std::string& photoPath, cv::Point at) {
    const cv::Mat photo = sharedPhoto(photoPath);
    cv::Mat head;
    cv::resize(photo(cv::Rect(100, 80, 400, 400)), head, cv::Size(240, 240), 0, 0, cv::INTER_AREA);
    head.copyTo(scene(cv::Rect(at, head.size())));
}

// The upright scene as the sideways camera sees it: 640 x 480.
inline cv::Mat sideways(const cv::Mat& upright) {
    cv::Mat turned;
    cv::rotate(upright, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
    return turned;
}

// A camera frame of `size` with the 4:3 picture in its middle, as large as
// the frame allows, and `surround` (scaled to the whole frame) around it: what
// a camera of another frame size sees of the same scene.
inline cv::Mat framedAt(const cv::Mat& picture, cv::Size size, const cv::Mat& surround) {
    cv::Mat frame;
    cv::resize(surround, frame, size, 0, 0, cv::INTER_AREA);
    const double scale = std::min(static_cast<double>(size.width) / picture.cols,
                                  static_cast<double>(size.height) / picture.rows);
    const cv::Size inner(static_cast<int>(picture.cols * scale + 0.5), static_cast<int>(picture.rows * scale + 0.5));
    cv::Mat scaled;
    cv::resize(picture, scaled, inner, 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    scaled.copyTo(frame(cv::Rect((size.width - inner.width) / 2, (size.height - inner.height) / 2, inner.width,
                                 inner.height)));
    return frame;
}

// A stream folder, removed when it goes; use() points the kit's camera at it
// through KIT_CAMERA_SOURCE and KIT_CAMERA_LOOP while it lives.
class StreamFolder {
public:
    StreamFolder() : root(makeTempFolder("ostravana-stream")) { fs::create_directories(root / "frames"); }
    ~StreamFolder() {
        unsetenv("KIT_CAMERA_SOURCE");
        unsetenv("KIT_CAMERA_LOOP");
        std::error_code error;
        fs::remove_all(root, error);
    }
    StreamFolder(const StreamFolder&) = delete;
    StreamFolder& operator=(const StreamFolder&) = delete;

    // `count` more frames showing the upright scene.
    void addFrames(const cv::Mat& upright, int count) { addCameraFrames(sideways(upright), count); }

    // `count` more frames exactly as the camera gives them: one uncompressed
    // file, linked, so that reading a frame costs next to nothing on a busy machine.
    void addCameraFrames(const cv::Mat& frame, int count) {
        const fs::path picture = root / ("scene" + std::to_string(scenes++) + ".bmp");
        if (!cv::imwrite(picture.string(), frame)) {
            throw std::runtime_error("cannot write " + picture.string());
        }
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "frame%05d.bmp", frames++);
            fs::create_symlink(picture, root / "frames" / name);
        }
    }

    fs::path folder() const { return root / "frames"; }

    // Ends a playing stream now, as an unplugged camera: every picture the
    // frames link to becomes an empty file, which the kit skips as no image,
    // so the stream runs out at once. Each is replaced by a rename, so that a
    // frame being read stays whole.
    void end() const {
        for (int i = 0; i < scenes; ++i) {
            const fs::path empty = root / "empty.bmp";
            std::ofstream{empty};
            fs::rename(empty, root / ("scene" + std::to_string(i) + ".bmp"));
        }
    }

    void use(bool loop) const {
        setenv("KIT_CAMERA_SOURCE", folder().c_str(), 1);
        setenv("KIT_CAMERA_LOOP", loop ? "1" : "0", 1);
    }

private:
    fs::path root;
    int scenes = 0;
    int frames = 0;
};

}  // namespace recorded
