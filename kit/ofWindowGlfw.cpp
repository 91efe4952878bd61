// Window back end: the one GLFW window with its GL context, sizes, frame
// pacing and the callbacks that feed input dispatch; the public window calls.
#include "internal/ofWindowGlfw.h"

#include "internal/ofGLContext.h"
#include "internal/ofGLGuards.h"
#include "internal/ofInputDispatch.h"
#include "internal/ofKitInternal.h"
#include "ofTesting.h"
#include "ofUtils.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace ofKitDetail {

KitWindow& kitWindow() {
    // A function-local static, built on first use; every window call in the program goes through
    // this one object.
    static KitWindow w;
    return w;
}

static void onGlfwError(int code, const char* description) {
    ofLogError("ofAppRunner") << "GLFW error " << code << ": " << description;
}

uint64_t KitWindow::contextGeneration() const {
    // glfwGetCurrentContext is per thread, so a nonzero value comes back only on the thread where
    // the live context is current, and 0 elsewhere or with no window.
    return (window && glfwGetCurrentContext() == window) ? generation : 0;
}

void KitWindow::setTitle(const std::string& newTitle) {
    // Stored even with no window, so a window that open() creates later takes this title.
    title = newTitle;
    if (window) glfwSetWindowTitle(window, title.c_str());
}

void KitWindow::setVerticalSync(bool sync) {
    // Kept with no window too; finishFrame reads it to decide on pacing.
    syncWanted = sync;
    if (window) glfwSwapInterval(sync ? 1 : 0);
}

void KitWindow::setCursorVisible(bool visible) {
    if (window) glfwSetInputMode(window, GLFW_CURSOR, visible ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
}

bool KitWindow::closeRequested() const { return window && glfwWindowShouldClose(window); }

void KitWindow::clearCloseRequest() {
    if (window) glfwSetWindowShouldClose(window, GLFW_FALSE);
}

void KitWindow::beginFrame() const {
    if (window) ofKitDetail::beginFrame(fbWidth, fbHeight);
}

// A display that does not answer at once (an X server still starting with
// the machine, or too busy to take the connection) gets a few more tries,
// three seconds in all, before the program gives up.
static bool initialiseGlfw() {
    // Ten tries with nine 300 ms pauses between them: about 2.7 s of waiting, plus the time the
    // tries take.
    const int tries = 10;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        if (glfwInit()) return true;
        if (attempt < tries) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return false;
}

void KitWindow::open(int width, int height, ofWindowMode mode) {
    // An open window is destroyed and GLFW terminated first, so opening again starts from a fresh
    // initialisation.
    close();
    // Installed before glfwInit, so errors during initialisation are logged too.
    glfwSetErrorCallback(onGlfwError);
    if (!initialiseGlfw()) {
        ofLogFatalError("ofAppRunner") << "could not initialise GLFW";
        std::exit(1);
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_AUTO_ICONIFY, GLFW_FALSE);       // an unattended fullscreen window stays up without focus
    // Taken from the request even in fullscreen, so leaving fullscreen gives the size first asked
    // for.
    windowedW = width;                             // what leaving fullscreen returns to
    windowedH = height;
    GLFWmonitor* monitor = mode == OF_FULLSCREEN ? glfwGetPrimaryMonitor() : nullptr;
    const GLFWvidmode* video = monitor ? glfwGetVideoMode(monitor) : nullptr;
    // Fullscreen takes the monitor's current mode; with no primary monitor the window opens
    // windowed at the requested size.
    if (video) {
        width = video->width;
        height = video->height;
    }
    window = glfwCreateWindow(width, height, title.c_str(), monitor, nullptr);
    // Failure ends the program with status 1 after GLFW is terminated.
    if (!window) {
        ofLogFatalError("ofAppRunner") << "could not open a " << width << "x" << height << " OpenGL 2.1 window";
        glfwTerminate();
        std::exit(1);
    }
    fullscreen = monitor != nullptr;
    glfwMakeContextCurrent(window);
    // Each open takes the next number, so a generation saved under an earlier window never matches
    // the new context.
    generation = ++nextGeneration;
    // The driver's swap interval starts at 0 on every new window; a later setVerticalSync asks for
    // 1.
    glfwSwapInterval(0);
    // Window size in screen units and framebuffer size in pixels can differ on a scaled display;
    // both are kept.
    glfwGetWindowSize(window, &winWidth, &winHeight);
    glfwGetFramebufferSize(window, &fbWidth, &fbHeight);
    if (!fullscreen) glfwGetWindowPos(window, &windowedX, &windowedY);
    installCallbacks();
    // The context is current here, and the graphics state needs it to be.
    ofKitDetail::initGraphicsState();
    beginFrame();
}

void KitWindow::close() {
    if (!window) return;
    glfwDestroyWindow(window);
    window = nullptr;
    generation = 0;
    // GLFW is shut down along with the window; open() initialises it again.
    glfwTerminate();
}

void KitWindow::installCallbacks() {
    // The user pointer lets the captureless callbacks find this object, which lives as long as the
    // program.
    glfwSetWindowUserPointer(window, this);
    glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int width, int height) {
        auto* k = static_cast<KitWindow*>(glfwGetWindowUserPointer(w));
        k->winWidth = width;
        k->winHeight = height;
    });
    glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int width, int height) {
        auto* k = static_cast<KitWindow*>(glfwGetWindowUserPointer(w));
        k->fbWidth = width;
        k->fbHeight = height;
    });
    // The scancode is dropped; dispatch gets only the key, the action and the modifiers.
    glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int, int action, int mods) {
        auto* k = static_cast<KitWindow*>(glfwGetWindowUserPointer(w));
        k->guarded([&] { inputDispatcher().key(key, action, mods); });
    });
    glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int codepoint) {
        auto* k = static_cast<KitWindow*>(glfwGetWindowUserPointer(w));
        k->guarded([&] { inputDispatcher().character(codepoint); });
    });
    glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) {
        auto* k = static_cast<KitWindow*>(glfwGetWindowUserPointer(w));
        k->guarded([&] { inputDispatcher().cursor(k->toFramebufferX(x), k->toFramebufferY(y)); });
    });
    glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int) {
        auto* k = static_cast<KitWindow*>(glfwGetWindowUserPointer(w));
        double x = 0, y = 0;
        // A button event carries no position, so the cursor is queried while the event is handled.
        glfwGetCursorPos(w, &x, &y);
        // Every action other than a press is dispatched as Released.
        const auto type = action == GLFW_PRESS ? ofMouseEventArgs::Pressed : ofMouseEventArgs::Released;
        k->guarded([&] { inputDispatcher().mouse(type, k->toFramebufferX(x), k->toFramebufferY(y), button); });
    });
}

// The new size holds at once; the window's own events confirm it later.
void KitWindow::takeSizes(int windowW, int windowH) {
    // Keeps the current framebuffer-to-window ratio: a 1280 x 720 window with a 2560 x 1440
    // framebuffer (ratio 2), resized to 1920 x 1080, gets 3840 x 2160. A zero window size gives
    // ratio 1.
    const double sx = winWidth > 0 ? static_cast<double>(fbWidth) / winWidth : 1.0;
    const double sy = winHeight > 0 ? static_cast<double>(fbHeight) / winHeight : 1.0;
    winWidth = windowW;
    winHeight = windowH;
    fbWidth = static_cast<int>(windowW * sx + 0.5);
    fbHeight = static_cast<int>(windowH * sy + 0.5);
}

void KitWindow::setFullscreen(bool on) {
    // No window, or already in the asked state: nothing happens.
    if (!window || on == fullscreen) return;
    if (on) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* video = monitor ? glfwGetVideoMode(monitor) : nullptr;
        // With no video mode the window stays windowed and fullscreen keeps its value.
        if (!video) return;
        // The windowed geometry is saved first, so leaving fullscreen can restore it.
        glfwGetWindowPos(window, &windowedX, &windowedY);
        glfwGetWindowSize(window, &windowedW, &windowedH);
        glfwSetWindowMonitor(window, monitor, 0, 0, video->width, video->height, video->refreshRate);
        takeSizes(video->width, video->height);
    } else {
        glfwSetWindowMonitor(window, nullptr, windowedX, windowedY, windowedW, windowedH, GLFW_DONT_CARE);
        takeSizes(windowedW, windowedH);
    }
    fullscreen = on;
}

void KitWindow::setPosition(int x, int y) {
    // Stored even in fullscreen and applied on leaving it, through the saved windowed position.
    windowedX = x;
    windowedY = y;
    if (window && !fullscreen) glfwSetWindowPos(window, x, y);
}

void KitWindow::countFrame() {
    ++frames;
    const auto now = std::chrono::steady_clock::now();
    if (haveLastFrame) {
        const double dt = std::chrono::duration<double>(now - lastFrame).count();
        if (dt > 0) {
            // A 20 ms frame gives an instant rate of 50; with rate 60 the average becomes 60 * 0.9
            // + 50 * 0.1 = 59. The first measured frame sets the rate directly.
            const float instant = static_cast<float>(1.0 / dt);
            rate = rate > 0 ? rate * 0.9f + instant * 0.1f : instant;
        }
    }
    lastFrame = now;
    haveLastFrame = true;
}

// Vertical sync that the driver ignores (a virtual display, a software
// renderer) is kept by waiting out the rest of a 60 Hz refresh after the
// swap, so the loop never spins faster than a display could show. A swap that
// already waited for the display leaves nothing to wait for.
void KitWindow::paceToRefresh() {
    using clock = std::chrono::steady_clock;
    // One refresh at 60 Hz, about 16.667 ms.
    constexpr auto refresh = std::chrono::microseconds(16667);
    const clock::time_point now = clock::now();
    if (nextRefresh > now) std::this_thread::sleep_until(nextRefresh);
    // After a late swap (now past nextRefresh), the next deadline counts from now, so late frames
    // never bring a burst of unpaced catch-up frames.
    nextRefresh = std::max(now, nextRefresh) + refresh;
}

// Counts the frame, swaps, then handles the pending window events; an
// exception from a handler is rethrown here, after the poll.
void KitWindow::finishFrame() {
    if (!window) return;
    // Counted before the swap, so the rate measures the time from one swap to the next.
    countFrame();
    glfwSwapBuffers(window);
    if (syncWanted) paceToRefresh();
    glfwPollEvents();
    // std::exchange clears the stored exception, so it is thrown only once.
    if (callbackError) std::rethrow_exception(std::exchange(callbackError, nullptr));
}

void KitWindow::readBackBuffer(ofPixels& out) const {
    if (!window) {
        // With no window the result is empty pixels, not a stale image.
        out.clear();
        return;
    }
    out.allocate(fbWidth, fbHeight, OF_IMAGE_COLOR);
    // An alignment of 1 packs rows at width * 3 bytes during the read: width 101 gives 303 bytes,
    // not 304.
    ofKitDetail::GLPixelStoreGuard alignment(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, fbWidth, fbHeight, GL_RGB, GL_UNSIGNED_BYTE, out.getData());
    // GL reads the bottom row first: swap the rows in place.
    const std::size_t row = static_cast<std::size_t>(fbWidth) * 3;
    unsigned char* data = out.getData();
    // Stops at the middle; with an odd height the middle row stays where it is.
    for (int top = 0, bottom = fbHeight - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(data + row * top, data + row * (top + 1), data + row * bottom);
}

}  // namespace ofKitDetail

using ofKitDetail::KitWindow;
using ofKitDetail::kitWindow;

uint64_t ofKitDetail::glContextGeneration() { return kitWindow().contextGeneration(); }

uint64_t ofGetFrameNum() { return kitWindow().frameNum(); }

// ---------------------------------------------------------------------------
// Window

void ofSetWindowTitle(const std::string& title) { kitWindow().setTitle(title); }
void ofSetVerticalSync(bool sync) { kitWindow().setVerticalSync(sync); }
void ofSetWindowPosition(int x, int y) { kitWindow().setPosition(x, y); }
void ofSetFullscreen(bool fullscreen) { kitWindow().setFullscreen(fullscreen); }
void ofShowCursor() { kitWindow().setCursorVisible(true); }
void ofHideCursor() { kitWindow().setCursorVisible(false); }
int ofGetWidth() { return kitWindow().width(); }
int ofGetHeight() { return kitWindow().height(); }
float ofGetFrameRate() { return kitWindow().frameRate(); }

// ---------------------------------------------------------------------------
// Test hooks

void ofTestFinishFrame() {
    KitWindow& window = kitWindow();
    // Ends the frame, then starts the next one at once at the current framebuffer size.
    window.finishFrame();
    window.beginFrame();
}

void ofTestReadPixels(ofPixels& out) { kitWindow().readBackBuffer(out); }
