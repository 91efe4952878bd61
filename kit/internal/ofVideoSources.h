#pragma once
// Kit-private: the grabber's sources. Device discovery (V4L2 nodes and the
// recorded stream of KIT_CAMERA_SOURCE), the frame sources its capture thread
// reads, how their frames are fitted to the set-up size, and the log lines
// about them.

#include "ofTesting.h"
#include "ofVideoGrabber.h"

#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <vector>

namespace ofKitDetail {

// ---------------------------------------------------------------------------
// Devices

struct DeviceEntry {
    ofVideoDevice info;
    int v4l2Index = -1;                                    // N of /dev/videoN; -1 for the recorded stream
    std::string sourcePath;                                // the recorded stream's file or folder
    bool offersMjpeg = false;
};

// The capture devices, then the recorded stream when KIT_CAMERA_SOURCE names one.
std::vector<DeviceEntry> findDevices();
void logDevices(const std::vector<DeviceEntry>& devices);
std::string environment(const char* name);                 // empty when unset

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

// The device opened for frames of about width x height; null when it cannot
// be opened. A camera counts as open only once it gave a first frame.
std::unique_ptr<FrameSource> openSource(const DeviceEntry& device, int width, int height);
// The test hook's camera as a live camera; null when it does not open.
std::unique_ptr<FrameSource> openScripted(const ofTestCamera& camera);

// ---------------------------------------------------------------------------
// Fitting frames to the set-up size. A source of the set-up aspect is only
// scaled; one of another aspect is first cut to that aspect around its
// centre, so that faces keep their shape.

// The largest rectangle of the set-up aspect centred in a source frame, in
// whole pixels; the whole frame when the aspects are equal, or when either
// size is empty.
cv::Rect cameraCut(cv::Size source, cv::Size setUp);
// One line per opening: the size the source delivers, and what becomes of it.
void logSourceSize(cv::Size source, cv::Size setUp);

}  // namespace ofKitDetail
