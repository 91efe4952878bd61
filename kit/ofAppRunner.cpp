// App runner and window: the GLFW window, input dispatch, the main loop and
// the test hooks that drive them.
#include "ofAppRunner.h"

#include "internal/ofGLContext.h"
#include "internal/ofGLGuards.h"
#include "internal/ofKeyTranslation.h"
#include "internal/ofKitInternal.h"
#include "ofTesting.h"
#include "ofUtils.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <map>
#include <thread>
#include <utility>

namespace {

// ---------------------------------------------------------------------------
// Input: keys, modifiers and mouse buttons, dispatched to the kit's mouse
// listeners and to the current application. The GLFW callbacks and the test
// hooks both come through here.
class InputDispatcher {
public:
    void setApp(ofBaseApp* a) { app = a; }
    bool escapePressed() const { return escape; }
    void clearEscape() { escape = false; }

    void key(int glfwKey, int action, int mods) {
        if (ofKitDetail::isModifierKey(glfwKey)) {
            trackModifier(glfwKey, action != GLFW_RELEASE);
            return;
        }
        if (action == GLFW_RELEASE) {
            release(glfwKey, mods);
            return;
        }
        pendingCharKey = -1;
        if (typesCharacter(glfwKey, mods)) {
            pendingCharKey = glfwKey;              // the character event delivers it
            return;
        }
        press(glfwKey, ofKitDetail::keyCodeFor(glfwKey, mods));
    }

    void character(unsigned int codepoint) {
        const int glfwKey = pendingCharKey;
        pendingCharKey = -1;
        press(glfwKey, static_cast<int>(codepoint));
    }

    void mouse(ofMouseEventArgs::Type type, float x, float y, int button) {
        if (type == ofMouseEventArgs::Pressed) buttons |= 1u << (button & 31);
        if (type == ofMouseEventArgs::Released) buttons &= ~(1u << (button & 31));
        ofMouseEventArgs args;
        args.type = type;
        args.x = x;
        args.y = y;
        args.button = button;
        ofKitMouseEvents().notify(args);
        if (!app) return;
        if (type == ofMouseEventArgs::Pressed) app->mousePressed(static_cast<int>(x), static_cast<int>(y), button);
        if (type == ofMouseEventArgs::Released) app->mouseReleased(static_cast<int>(x), static_cast<int>(y), button);
    }

    // A cursor move is a drag while a button is held.
    void cursor(float x, float y) {
        if (buttons == 0) {
            mouse(ofMouseEventArgs::Moved, x, y, 0);
            return;
        }
        int button = 0;
        while (!(buttons & (1u << button))) ++button;
        mouse(ofMouseEventArgs::Dragged, x, y, button);
    }

    int modifierMods() const {
        return (control() ? GLFW_MOD_CONTROL : 0) | (alt() ? GLFW_MOD_ALT : 0) | (shift() ? GLFW_MOD_SHIFT : 0);
    }

    bool isPressed(int code) const {
        if (code == OF_KEY_CONTROL) return control();
        if (code == OF_KEY_ALT) return alt();
        for (const auto& held : heldKeys)
            if (code == -1 || held.second == code) return true;
        return false;
    }

    // GLFW sends a character event only for keys typed without Control or Alt.
    static bool typesCharacter(int glfwKey, int mods) {
        if (mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT)) return false;
        return ofKitDetail::specialKeyCode(glfwKey) == 0 && ofKitDetail::printableChar(glfwKey, false) != 0;
    }

private:
    void press(int glfwKey, int code) {
        if (code == 0) return;
        if (glfwKey >= 0) heldKeys[glfwKey] = code;
        if (code == OF_KEY_ESC) escape = true;
        if (app) app->keyPressed(code);
    }

    // A release has no character event: it repeats the code its press gave,
    // or derives one from the key and modifiers when the press was not seen.
    void release(int glfwKey, int mods) {
        auto it = heldKeys.find(glfwKey);
        int code = ofKitDetail::keyCodeFor(glfwKey, mods);
        if (it != heldKeys.end()) {
            code = it->second;
            heldKeys.erase(it);
        }
        if (code != 0 && app) app->keyReleased(code);
    }

    void trackModifier(int glfwKey, bool down) {
        auto& flag = modifiers[glfwKey - GLFW_KEY_LEFT_SHIFT];
        flag = down;
    }
    bool held(int left, int right) const {
        return modifiers[left - GLFW_KEY_LEFT_SHIFT] || modifiers[right - GLFW_KEY_LEFT_SHIFT];
    }
    bool control() const { return held(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL); }
    bool alt() const { return held(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT); }
    bool shift() const { return held(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT); }

    ofBaseApp* app = nullptr;
    std::map<int, int> heldKeys;                   // GLFW key -> code its press delivered
    bool modifiers[8] = {};                        // left and right shift, control, alt, super
    int pendingCharKey = -1;
    unsigned buttons = 0;
    bool escape = false;
};

// ---------------------------------------------------------------------------
// Window: the one GLFW window with its GL context, sizes and frame counters.
class KitWindow {
public:
    void open(int width, int height, ofWindowMode mode);
    void close();
    bool isOpen() const { return window != nullptr; }
    uint64_t contextGeneration() const {
        return (window && glfwGetCurrentContext() == window) ? generation : 0;
    }

    void setFullscreen(bool on);
    void setPosition(int x, int y);
    void setVerticalSync(bool sync) {
        syncWanted = sync;
        if (window) glfwSwapInterval(sync ? 1 : 0);
    }
    void setCursorVisible(bool visible) {
        if (window) glfwSetInputMode(window, GLFW_CURSOR, visible ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
    }
    int width() const { return fbWidth; }
    int height() const { return fbHeight; }
    bool closeRequested() const { return window && glfwWindowShouldClose(window); }
    void clearCloseRequest() { if (window) glfwSetWindowShouldClose(window, GLFW_FALSE); }

    void beginFrame() const { if (window) ofKitDetail::beginFrame(fbWidth, fbHeight); }
    void finishFrame();
    uint64_t frameNum() const { return frames; }
    float frameRate() const { return rate; }

    InputDispatcher& input() { return dispatcher; }
    void readBackBuffer(ofPixels& out) const;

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
    InputDispatcher dispatcher;
};

KitWindow& kitWindow() {
    static KitWindow w;
    return w;
}

void onGlfwError(int code, const char* description) {
    ofLogError("ofAppRunner") << "GLFW error " << code << ": " << description;
}

void KitWindow::open(int width, int height, ofWindowMode mode) {
    close();
    glfwSetErrorCallback(onGlfwError);
    if (!glfwInit()) {
        ofLogFatalError("ofAppRunner") << "could not initialise GLFW";
        std::exit(1);
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_AUTO_ICONIFY, GLFW_FALSE);       // an unattended fullscreen window stays up without focus
    windowedW = width;                             // what leaving fullscreen returns to
    windowedH = height;
    GLFWmonitor* monitor = mode == OF_FULLSCREEN ? glfwGetPrimaryMonitor() : nullptr;
    const GLFWvidmode* video = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (video) {
        width = video->width;
        height = video->height;
    }
    window = glfwCreateWindow(width, height, "Ostravana", monitor, nullptr);
    if (!window) {
        ofLogFatalError("ofAppRunner") << "could not open a " << width << "x" << height << " OpenGL 2.1 window";
        glfwTerminate();
        std::exit(1);
    }
    fullscreen = monitor != nullptr;
    glfwMakeContextCurrent(window);
    generation = ++nextGeneration;
    glfwSwapInterval(0);
    glfwGetWindowSize(window, &winWidth, &winHeight);
    glfwGetFramebufferSize(window, &fbWidth, &fbHeight);
    if (!fullscreen) glfwGetWindowPos(window, &windowedX, &windowedY);
    installCallbacks();
    ofKitDetail::initGraphicsState();
    beginFrame();
}

void KitWindow::close() {
    if (!window) return;
    glfwDestroyWindow(window);
    window = nullptr;
    generation = 0;
    glfwTerminate();
}

void KitWindow::installCallbacks() {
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
    glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int, int action, int mods) {
        auto* k = static_cast<KitWindow*>(glfwGetWindowUserPointer(w));
        k->guarded([&] { k->dispatcher.key(key, action, mods); });
    });
    glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int codepoint) {
        auto* k = static_cast<KitWindow*>(glfwGetWindowUserPointer(w));
        k->guarded([&] { k->dispatcher.character(codepoint); });
    });
    glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) {
        auto* k = static_cast<KitWindow*>(glfwGetWindowUserPointer(w));
        k->guarded([&] { k->dispatcher.cursor(k->toFramebufferX(x), k->toFramebufferY(y)); });
    });
    glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int) {
        auto* k = static_cast<KitWindow*>(glfwGetWindowUserPointer(w));
        double x = 0, y = 0;
        glfwGetCursorPos(w, &x, &y);
        const auto type = action == GLFW_PRESS ? ofMouseEventArgs::Pressed : ofMouseEventArgs::Released;
        k->guarded([&] { k->dispatcher.mouse(type, k->toFramebufferX(x), k->toFramebufferY(y), button); });
    });
}

// The new size holds at once; the window's own events confirm it later.
void KitWindow::takeSizes(int windowW, int windowH) {
    const double sx = winWidth > 0 ? static_cast<double>(fbWidth) / winWidth : 1.0;
    const double sy = winHeight > 0 ? static_cast<double>(fbHeight) / winHeight : 1.0;
    winWidth = windowW;
    winHeight = windowH;
    fbWidth = static_cast<int>(windowW * sx + 0.5);
    fbHeight = static_cast<int>(windowH * sy + 0.5);
}

void KitWindow::setFullscreen(bool on) {
    if (!window || on == fullscreen) return;
    if (on) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* video = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!video) return;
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
    constexpr auto refresh = std::chrono::microseconds(16667);
    const clock::time_point now = clock::now();
    if (nextRefresh > now) std::this_thread::sleep_until(nextRefresh);
    nextRefresh = std::max(now, nextRefresh) + refresh;
}

// Counts the frame, swaps, then handles the pending window events; an
// exception from a handler is rethrown here, after the poll.
void KitWindow::finishFrame() {
    if (!window) return;
    countFrame();
    glfwSwapBuffers(window);
    if (syncWanted) paceToRefresh();
    glfwPollEvents();
    if (callbackError) std::rethrow_exception(std::exchange(callbackError, nullptr));
}

void KitWindow::readBackBuffer(ofPixels& out) const {
    if (!window) {
        out.clear();
        return;
    }
    out.allocate(fbWidth, fbHeight, OF_IMAGE_COLOR);
    ofKitDetail::GLPixelStoreGuard alignment(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, fbWidth, fbHeight, GL_RGB, GL_UNSIGNED_BYTE, out.getData());
    // GL reads the bottom row first: swap the rows in place.
    const std::size_t row = static_cast<std::size_t>(fbWidth) * 3;
    unsigned char* data = out.getData();
    for (int top = 0, bottom = fbHeight - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(data + row * top, data + row * (top + 1), data + row * bottom);
}

// ---------------------------------------------------------------------------
// Main loop

std::atomic<bool> stopSignalled{false};
std::atomic<bool> exitRequested{false};
ofBaseApp* handDrivenApp = nullptr;

extern "C" void onStopSignal(int) { stopSignalled.store(true); }

// SIGINT and SIGTERM end the loop gracefully while it runs.
class StopSignals {
public:
    StopSignals() {
        stopSignalled.store(false);
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInt);
        sigaction(SIGTERM, &action, &previousTerm);
    }
    ~StopSignals() {
        sigaction(SIGINT, &previousInt, nullptr);
        sigaction(SIGTERM, &previousTerm, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction previousInt {}, previousTerm {};
};

// The application's exit() as a listener of the exit event.
struct AppExitListener {
    ofBaseApp* app;
    void onExit(ofEventArgs&) { app->exit(); }
};

template <class F>
std::exception_ptr runGuarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        ofLogFatalError() << e.what();
        return std::current_exception();
    } catch (...) {
        ofLogFatalError() << "unknown exception";
        return std::current_exception();
    }
    return nullptr;
}

bool loopShouldEnd(KitWindow& window) {
    return exitRequested.load() || stopSignalled.load() || window.input().escapePressed() || window.closeRequested();
}

// Runs the app (turns < 0: until asked to stop), then the exit event, then
// deletes the app. Returns the first exception that escaped, already logged.
std::exception_ptr runApp(ofBaseApp* app, int turns) {
    KitWindow& window = kitWindow();
    if (!window.isOpen()) window.open(1024, 768, OF_WINDOW);
    exitRequested.store(false);
    window.input().clearEscape();
    window.clearCloseRequest();
    window.input().setApp(app);
    AppExitListener listener{app};
    ofAddListener(ofEvents().exit, &listener, &AppExitListener::onExit, OF_EVENT_ORDER_APP);

    std::exception_ptr error = runGuarded([&] {
        StopSignals signals;                       // a second signal during shutdown ends the process
        app->setup();
        for (int turn = 0; (turns < 0 || turn < turns) && !loopShouldEnd(window); ++turn) {
            app->update();
            window.beginFrame();
            app->draw();
            window.finishFrame();
        }
    });
    std::exception_ptr exitError = runGuarded([] {
        ofEventArgs args;
        ofEvents().exit.notify(args);
    });
    ofRemoveListener(ofEvents().exit, &listener, &AppExitListener::onExit, OF_EVENT_ORDER_APP);
    window.input().setApp(handDrivenApp);
    delete app;
    return error ? error : exitError;
}

}  // namespace

// ---------------------------------------------------------------------------
// Kit-internal

uint64_t ofKitDetail::glContextGeneration() { return kitWindow().contextGeneration(); }

ofEvent<ofMouseEventArgs>& ofKitMouseEvents() {
    static ofEvent<ofMouseEventArgs> events;
    return events;
}

uint64_t ofGetFrameNum() { return kitWindow().frameNum(); }

// ---------------------------------------------------------------------------
// Runner and window

void ofSetupOpenGL(int width, int height, ofWindowMode mode) { kitWindow().open(width, height, mode); }

int ofRunApp(ofBaseApp* app) {
    const std::exception_ptr error = runApp(app, -1);
    kitWindow().close();
    if (error) std::exit(1);
    return 0;
}

void ofSetVerticalSync(bool sync) { kitWindow().setVerticalSync(sync); }
void ofSetWindowPosition(int x, int y) { kitWindow().setPosition(x, y); }
void ofSetFullscreen(bool fullscreen) { kitWindow().setFullscreen(fullscreen); }
void ofShowCursor() { kitWindow().setCursorVisible(true); }
void ofHideCursor() { kitWindow().setCursorVisible(false); }
int ofGetWidth() { return kitWindow().width(); }
int ofGetHeight() { return kitWindow().height(); }
float ofGetFrameRate() { return kitWindow().frameRate(); }
bool ofGetKeyPressed(int key) { return kitWindow().input().isPressed(key); }

// ---------------------------------------------------------------------------
// Test hooks: the same dispatch as the window's callbacks.

void ofTestSetModifiers(bool control, bool alt, bool shift) {
    InputDispatcher& input = kitWindow().input();
    const int current = input.modifierMods();
    const std::pair<int, int> keys[] = {{GLFW_MOD_CONTROL, GLFW_KEY_LEFT_CONTROL},
                                        {GLFW_MOD_ALT, GLFW_KEY_LEFT_ALT},
                                        {GLFW_MOD_SHIFT, GLFW_KEY_LEFT_SHIFT}};
    const bool wanted[] = {control, alt, shift};
    for (int i = 0; i < 3; ++i) {
        if (((current & keys[i].first) != 0) == wanted[i]) continue;
        input.key(keys[i].second, wanted[i] ? GLFW_PRESS : GLFW_RELEASE, input.modifierMods());
    }
}

void ofTestKeyPressed(int key) {
    InputDispatcher& input = kitWindow().input();
    const ofKitDetail::KeyStroke stroke = ofKitDetail::keyStrokeFor(key);
    const int mods = input.modifierMods() | stroke.requiredMods;
    input.key(stroke.key, GLFW_PRESS, mods);
    if (InputDispatcher::typesCharacter(stroke.key, mods))
        input.character(static_cast<unsigned>(ofKitDetail::printableChar(stroke.key, (mods & GLFW_MOD_SHIFT) != 0)));
}

void ofTestKeyReleased(int key) {
    InputDispatcher& input = kitWindow().input();
    const ofKitDetail::KeyStroke stroke = ofKitDetail::keyStrokeFor(key);
    input.key(stroke.key, GLFW_RELEASE, input.modifierMods() | stroke.requiredMods);
}

void ofTestMouseMoved(int x, int y) {
    kitWindow().input().mouse(ofMouseEventArgs::Moved, static_cast<float>(x), static_cast<float>(y), 0);
}
void ofTestMousePressed(int x, int y, int button) {
    kitWindow().input().mouse(ofMouseEventArgs::Pressed, static_cast<float>(x), static_cast<float>(y), button);
}
void ofTestMouseDragged(int x, int y, int button) {
    kitWindow().input().mouse(ofMouseEventArgs::Dragged, static_cast<float>(x), static_cast<float>(y), button);
}
void ofTestMouseReleased(int x, int y, int button) {
    kitWindow().input().mouse(ofMouseEventArgs::Released, static_cast<float>(x), static_cast<float>(y), button);
}

int ofTestRunApp(ofBaseApp* app, int turns) {
    const std::exception_ptr error = runApp(app, turns < 0 ? 0 : turns);
    if (error) std::rethrow_exception(error);
    return 0;
}

void ofTestRequestExit() { exitRequested.store(true); }

void ofTestSetApp(ofBaseApp* app) {
    handDrivenApp = app;
    kitWindow().input().setApp(app);
}

void ofTestFinishFrame() {
    KitWindow& window = kitWindow();
    window.finishFrame();
    window.beginFrame();
}

void ofTestReadPixels(ofPixels& out) { kitWindow().readBackBuffer(out); }
