#pragma once
// Whether the camera counts as lost. A camera that stops delivering leaves the
// tracker's last answer standing, a face included; once no new frame has come
// for longer than a short limit, the installation takes the camera as lost and
// carries on as after frames without a face, until frames come again. The
// clock is an argument, so tests drive it with one of their own.
//
// Thread safety: none; the main thread owns it.

#include <string>

class cameraWatch {
public:
    // Seconds without a new frame after which the camera counts as lost: 30
    // frames at 30 fps, and still 5 at the 5 fps a webcam may drop to in dim
    // light, so a working camera is never taken as lost; yet short beside the
    // 5 s after which a viewer who went counts as gone.
    static constexpr double lostAfter = 1.0;

    struct result {
        bool lost = false;                                 // the camera counts as lost after this turn
        std::string line;                                  // the line to print, empty for none
    };

    // One turn at `now` (seconds): whether the grabber had a new frame. A
    // camera that never delivered a frame is not lost: it left nothing behind.
    result update(double now, bool newFrame);
    bool isLost() const { return lost; }

private:
    bool delivered = false;                                // a frame has come since the start
    double lastFrameTime = 0;
    bool lost = false;
};
