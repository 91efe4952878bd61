#pragma once
// Camera frames for train_faces: a face photo placed into an upright camera
// frame (480 wide, 640 high) over a background scene, its face found by the
// installation's face tracker and cut out with the installation's FaceInput
// recipe, as the installation sees a viewer.
//
// The tracker reports a face box one detection late, so the installation cuts
// the face out of a later frame than the one it was found on, where the face
// may have moved. A frame set therefore has one detection frame and several
// cut frames with the face moved by a few pixels.

#include "FaceInput.h"
#include "FaceTracker.h"
#include "train_faces_parallel.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace trainFrames {

constexpr int frameWidth = 480, frameHeight = 640;         // the upright working frame
constexpr double photoFaceWidth = 0.36;                    // face width / photo width in the London photos

// A face in a frame set: its width and centre in frame pixels on the
// detection frame, and its moves on the cut frames.
struct Placement {
    double faceWidth = 130, x = 240, y = 300;
    std::vector<cv::Point2d> moves;
    int background = 0;
};

// One cut of a frame set: the gray recognizer input and the box it came from.
struct Cut {
    cv::Mat gray;
    ofRectangle box;
    cv::Point2d move;
};

inline cv::Mat readRgb(const std::string& path) {
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty()) throw std::runtime_error("cannot read the photo " + path);
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

// The background scenes, scaled and cut to fill the frame and softened, as a
// camera focused on a near face sees the room behind it.
inline std::vector<cv::Mat> loadBackgrounds(const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (item.path().extension() == ".jpg") paths.push_back(item.path().string());
    }
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) throw std::runtime_error("no .jpg backgrounds in " + folder);
    std::vector<cv::Mat> scenes;
    for (const std::string& path : paths) {
        const cv::Mat photo = readRgb(path);
        const double scale = std::max(double(frameWidth) / photo.cols, double(frameHeight) / photo.rows);
        cv::Mat scaled, scene;
        cv::resize(photo, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
        const cv::Rect middle((scaled.cols - frameWidth) / 2, (scaled.rows - frameHeight) / 2, frameWidth,
                              frameHeight);
        cv::GaussianBlur(scaled(middle), scene, cv::Size(0, 0), 2.0);
        scenes.push_back(scene);
    }
    return scenes;
}

// A face photo with a soft mask over the head and shoulders, 0 to 1.
struct FacePhoto {
    cv::Mat rgb;                                           // CV_32FC3
    cv::Mat mask;                                          // CV_32FC3
};

inline FacePhoto makeFacePhoto(const cv::Mat& rgb) {
    FacePhoto face;
    rgb.convertTo(face.rgb, CV_32FC3);
    const int w = rgb.cols, h = rgb.rows;
    cv::Mat mask(rgb.size(), CV_32FC1, cv::Scalar(0));
    cv::ellipse(mask, cv::Point(w / 2, h * 46 / 100), cv::Size(w * 27 / 100, h * 37 / 100), 0, 0, 360,
                cv::Scalar(1), -1);
    cv::ellipse(mask, cv::Point(w / 2, h), cv::Size(w * 45 / 100, h * 25 / 100), 0, 0, 360, cv::Scalar(1), -1);
    cv::GaussianBlur(mask, mask, cv::Size(0, 0), w * 0.03);
    cv::cvtColor(mask, face.mask, cv::COLOR_GRAY2RGB);
    return face;
}

// A face photo scaled for one frame set: the face `faceWidth` pixels wide.
struct ScaledFace {
    cv::Mat rgb, mask;                                     // CV_32FC3
};

inline ScaledFace scaleFace(const FacePhoto& face, double faceWidth) {
    const double scale = faceWidth / (photoFaceWidth * face.rgb.cols);
    const int interpolation = scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR;
    ScaledFace scaled;
    cv::resize(face.rgb, scaled.rgb, cv::Size(), scale, scale, interpolation);
    cv::resize(face.mask, scaled.mask, scaled.rgb.size(), 0, 0, interpolation);
    return scaled;
}

// The scene (CV_32FC3) with the scaled face's centre at (x, y).
inline cv::Mat compose(const cv::Mat& sceneFloat, const ScaledFace& face, double x, double y) {
    const cv::Point origin(int(std::lround(x - face.rgb.cols * 0.5)), int(std::lround(y - face.rgb.rows * 0.5)));
    const cv::Rect placed = cv::Rect(origin, face.rgb.size()) & cv::Rect(0, 0, sceneFloat.cols, sceneFloat.rows);
    cv::Mat frame = sceneFloat.clone();
    if (!placed.empty()) {
        const cv::Rect inFace(placed.tl() - origin, placed.size());
        cv::Mat target = frame(placed);
        target += face.mask(inFace).mul(face.rgb(inFace) - target);
    }
    cv::Mat out;
    frame.convertTo(out, CV_8UC3);
    return out;
}

// ---------------------------------------------------------------------------
// Face finding with the installation's tracker.

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class FaceFinder {
public:
    explicit FaceFinder(const std::string& landmarkModel) { tracker.setup(landmarkModel); }
    ~FaceFinder() { tracker.waitForThread(true, -1); }
    FaceFinder(const FaceFinder&) = delete;
    FaceFinder& operator=(const FaceFinder&) = delete;

    // The box of the face in `rgb`. Detections lag the frames and labels outlive
    // a face, so the tracker first sees a blank frame until it reports no face
    // (searched in a corner only, which is quick): the first face found after
    // that was detected on this frame.
    bool find(const cv::Mat& rgb, ofRectangle& box) {
        if (blank.size() != rgb.size() || blank.type() != rgb.type()) blank = cv::Mat::zeros(rgb.size(), rgb.type());
        if (!feedUntil(blank, cv::Rect(0, 0, 8, 8), false)) return false;
        if (!feedUntil(rgb, cv::Rect(), true)) return false;
        box = tracker.getBoundingBox(tracker.getOldestLabel());
        return box.width > 0 && box.height > 0;
    }

private:
    bool feedUntil(const cv::Mat& frame, const cv::Rect& searched, bool found) {
        const auto start = std::chrono::steady_clock::now();
        while (secondsSince(start) < 20.0) {
            if (tracker.update(frame, searched) == found) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    FaceTracker tracker;
    cv::Mat blank;
};

// The detection frame goes to the tracker; each cut frame is cut at its box.
// No cuts when the tracker finds no face. The scaled face and the scene are
// made once for the frame set, so that many cut frames cost little.
inline std::vector<Cut> cutFrameSet(FaceFinder& finder, const std::vector<cv::Mat>& scenes, const FacePhoto& face,
                                    const Placement& p, int size) {
    cv::Mat sceneFloat;
    scenes.at(p.background % scenes.size()).convertTo(sceneFloat, CV_32FC3);
    const ScaledFace scaled = scaleFace(face, p.faceWidth);
    ofRectangle box;
    if (!finder.find(compose(sceneFloat, scaled, p.x, p.y), box)) return {};
    std::vector<Cut> cuts;
    for (const cv::Point2d& move : p.moves) {
        const cv::Mat frame = compose(sceneFloat, scaled, p.x + move.x, p.y + move.y);
        cv::Mat gray = faceInputCrop(frame, box, size);
        if (!gray.empty()) cuts.push_back({gray, box, move});
    }
    return cuts;
}

// ---------------------------------------------------------------------------
// Work on several trackers at once.

// Runs job(finder, index) for every index below `count`, spread over the finders.
inline void runOnFinders(std::vector<std::unique_ptr<FaceFinder>>& finders, int count,
                         const std::function<void(FaceFinder&, int)>& job) {
    trainParallel::forEachIndex(count, static_cast<int>(finders.size()),
                                [&](int worker, int index) { job(*finders[worker], index); });
}

}  // namespace trainFrames
