#pragma once
// Kit-private window back end: the one GLFW window with its GL context, sizes
// and frame counters; its callbacks feed the input dispatcher. Main thread only.

#include "ofAppRunner.h"
#include "ofPixels.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

struct GLFWwindow;

namespace ofKitDetail {

class KitWindow {
public:
    // Window and context
    void open(int width, int height, ofWindowMode mode);   // closes a window already open first
    void close();
    bool isOpen() const { return window != nullptr; }
    uint64_t contextGeneration() const;                    // see glContextGeneration()
    void setTitle(const std::string& title);               // kept for a window opened later

    // Placement and appearance
    void setFullscreen(bool on);
    void setPosition(int x, int y);
    void setVerticalSync(bool sync);
    void setCursorVisible(bool visible);
    int width() const { return fbWidth; }                  // framebuffer pixels
    int height() const { return fbHeight; }
    bool closeRequested() const;
    void clearCloseRequest();

    // Frames: beginFrame before drawing; finishFrame swaps, paces and polls events,
    // rethrowing an exception a callback kept.
    void beginFrame() const;
    void finishFrame();
    uint64_t frameNum() const { return frames; }
    float frameRate() const { return rate; }

    void readBackBuffer(ofPixels& out) const;              // 8-bit RGB, top row first

private:
    void installCallbacks();
    void takeSizes(int windowW, int windowH);
    float toFramebufferX(double x) const { return static_cast<float>(x * fbWidth / (winWidth > 0 ? winWidth : 1)); }
    float toFramebufferY(double y) const { return static_cast<float>(y * fbHeight / (winHeight > 0 ? winHeight : 1)); }
    void countFrame();
    void paceToRefresh();
    // Exceptions may not cross GLFW's C code: callbacks keep them for after the poll.
    template <class F>
    void guarded(F&& f) {
        if (callbackError) return;
        try { f(); } catch (...) { callbackError = std::current_exception(); }
    }

    GLFWwindow* window = nullptr;
    std::string title;                                     // the application's; empty until it sets one
    uint64_t generation = 0, nextGeneration = 0;
    int winWidth = 0, winHeight = 0, fbWidth = 0, fbHeight = 0;
    bool fullscreen = false;
    int windowedX = 0, windowedY = 0, windowedW = 0, windowedH = 0;
    std::atomic<uint64_t> frames{0};
    float rate = 0;
    bool haveLastFrame = false;
    std::chrono::steady_clock::time_point lastFrame;
    bool syncWanted = false;
    std::chrono::steady_clock::time_point nextRefresh;
    std::exception_ptr callbackError;
};

KitWindow& kitWindow();

}  // namespace ofKitDetail
