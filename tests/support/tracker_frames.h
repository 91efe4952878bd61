#pragma once
// Camera-like 640x480 RGB frames for the face tracker tests: real face
// photographs from the shared data folder pasted onto a background scene, and
// a loop that feeds one frame to the threaded tracker until its worker has
// caught up.

#include "FaceTracker.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>

namespace trackerFrames {

const int frameWidth = 640;
const int frameHeight = 480;
const int faceSize = 240;                                  // pasted face photo, pixels per side

inline std::string sharedData(const std::string& relative) { return std::string(SHARED_DATA_DIR) + "/" + relative; }

// An 8-bit RGB picture of a shared data file.
inline cv::Mat loadRgb(const std::string& relative) {
    cv::Mat bgr = cv::imread(sharedData(relative), cv::IMREAD_COLOR);
    if (bgr.empty()) throw std::runtime_error("cannot read " + sharedData(relative));
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

// A London portrait (600x600) cut to its central 400x400, head and a little
// shoulder, and scaled to faceSize: large enough for the detector at the
// tracker's 480x360 search size.
inline cv::Mat londonFace(const std::string& id) {
    cv::Mat portrait = loadRgb("london/neutral/" + id + "_03.jpg");
    cv::Mat face;
    cv::resize(portrait(cv::Rect(100, 80, 400, 400)), face, cv::Size(faceSize, faceSize), 0, 0, cv::INTER_AREA);
    return face;
}

// A scene without people, stretched to the frame size.
inline cv::Mat scene(const std::string& name = "forest-5524569_640.jpg") {
    cv::Mat frame;
    cv::resize(loadRgb("backgrounds/" + name), frame, cv::Size(frameWidth, frameHeight), 0, 0, cv::INTER_AREA);
    return frame;
}

struct Placement {
    cv::Mat face;
    cv::Point at;                                          // top-left corner in the frame
};

inline cv::Mat compose(const cv::Mat& background, std::initializer_list<Placement> faces) {
    cv::Mat frame = background.clone();
    for (const Placement& p : faces) p.face.copyTo(frame(cv::Rect(p.at, p.face.size())));
    return frame;
}

// Where the detected face of a photo pasted at `at` is centred: the face sits a
// little below the middle of the cut portrait.
inline cv::Point2f faceCentre(cv::Point at) {
    return {at.x + faceSize * 0.5f, at.y + faceSize * 0.5f + 25.0f};
}

inline bool boxNear(const ofRectangle& box, cv::Point2f centre, float tolerance = 50.0f) {
    if (box.width <= 0 || box.height <= 0) return false;
    const float dx = box.x + box.width * 0.5f - centre.x;
    const float dy = box.y + box.height * 0.5f - centre.y;
    return dx * dx + dy * dy < tolerance * tolerance;
}

// Feeds the same frame, with a short pause between updates, until done() holds
// after an update. Returns the number of updates it took, or -1 when it never
// held within maxUpdates. The pause lets the worker take the frame; nothing is
// judged by the clock.
inline int feedUntil(FaceTracker& tracker, const cv::Mat& frame, const std::function<bool()>& done,
                     cv::Rect searchRegion = cv::Rect(), int maxUpdates = 3000) {
    for (int updates = 1; updates <= maxUpdates; ++updates) {
        tracker.update(frame, searchRegion);
        if (done()) return updates;
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    return -1;
}

// The common wait: the oldest current face sits near a pasted photo's face.
inline int feedUntilOldestNear(FaceTracker& tracker, const cv::Mat& frame, cv::Point at) {
    return feedUntil(tracker, frame, [&] {
        return tracker.getFound() && boxNear(tracker.getBoundingBox(tracker.getOldestLabel()), faceCentre(at));
    });
}

}  // namespace trackerFrames
