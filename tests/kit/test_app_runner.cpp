// App runner: the order of the application's calls, the exit event, errors,
// key and mouse dispatch through the input hooks, and the window size.
#include "internal/ofKitInternal.h"
#include "kit_frames.h"
#include "ofImage.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The window size given to the global environment. The windowed case of the size test expects
// exactly these values.
constexpr int kWidth = 640, kHeight = 480;

// Registered during static initialisation, so the window exists before any test runs. Google Test
// takes ownership of the environment; the pointer is kept only so that the call runs.
const auto* const windowEnvironment =
    ::testing::AddGlobalTestEnvironment(new kittest::WindowEnvironment(kWidth, kHeight));

using Log = std::vector<std::string>;

// Writes every call it receives into a log; can throw from one of them.
class RecordingApp : public ofBaseApp {
public:
    explicit RecordingApp(Log& log) : log(log) {}
    // Logging "destroyed" lets the tests see that the runner deleted the app, and when, relative
    // to the exit calls.
    ~RecordingApp() override { log.push_back("destroyed"); }
    void setup() override { record("setup"); }
    void update() override {
        // The turn is counted before anything else, so onUpdate receives 1 on the first update, 2
        // on the second, and so on.
        ++turn;
        record("update");
        // The hook runs after the log entry. A key press it triggers is therefore logged after
        // this turn's "update".
        if (onUpdate) onUpdate(turn);
    }
    // setup, update, draw and keyPressed go through record and can throw. exit, keyReleased and
    // the mouse calls push to the log directly and never throw.
    void draw() override { record("draw"); }
    void exit() override { log.push_back("exit"); }
    void keyPressed(int key) override { record("pressed " + std::to_string(key)); }
    void keyReleased(int key) override { log.push_back("released " + std::to_string(key)); }
    void mousePressed(int x, int y, int b) override { log.push_back(mouseText("app pressed", x, y, b)); }
    void mouseReleased(int x, int y, int b) override { log.push_back(mouseText("app released", x, y, b)); }

    // Shared with MouseListener so that kit and app entries use the same "<what> x,y button" form
    // and interleave in one log.
    static std::string mouseText(const std::string& what, int x, int y, int button) {
        return what + " " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(button);
    }

    // Compared with the exact log entry. For example, "pressed 120" throws when 'x' (code 120) is
    // pressed.
    std::string throwIn;                           // a call name, or "pressed <key>"
    std::function<void(int)> onUpdate;

private:
    void record(const std::string& call) {
        log.push_back(call);
        if (call == throwIn) throw std::runtime_error(call + " failed");
    }
    Log& log;
    int turn = 0;
};

int count(const Log& log, const std::string& entry) {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

// ---------------------------------------------------------------------------
// Main loop

TEST(RunApp, SetupOnceThenUpdateBeforeDrawEachTurn) {
    Log log;
    // The frame counter is global across tests, so the check uses the difference from this
    // starting value.
    const uint64_t framesBefore = ofGetFrameNum();
    // The runner takes the raw pointer and deletes it; "destroyed" at the end of the log shows
    // this. The 3 limits the run to three turns.
    EXPECT_EQ(ofTestRunApp(new RecordingApp(log), 3), 0);
    const Log expected = {"setup", "update", "draw", "update", "draw", "update", "draw", "exit", "destroyed"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(ofGetFrameNum() - framesBefore, 3u);
    EXPECT_GT(ofGetFrameRate(), 0.0f);
}

struct ExitListeners {
    Log* log;
    void before(ofEventArgs&) { log->push_back("listener 0"); }
    void after(ofEventArgs&) { log->push_back("listener 200"); }
};

TEST(RunApp, ExitEventRunsTheAppExitAtPriority100ThenDeletesTheApp) {
    Log log;
    ExitListeners listeners{&log};
    // The after-app listener is added first. The logged order then shows that priority, not the
    // order of adding, decides the sequence.
    ofAddListener(ofEvents().exit, &listeners, &ExitListeners::after, OF_EVENT_ORDER_AFTER_APP);
    ofAddListener(ofEvents().exit, &listeners, &ExitListeners::before, OF_EVENT_ORDER_BEFORE_APP);
    ofTestRunApp(new RecordingApp(log), 1);
    ofRemoveListener(ofEvents().exit, &listeners, &ExitListeners::after, OF_EVENT_ORDER_AFTER_APP);
    ofRemoveListener(ofEvents().exit, &listeners, &ExitListeners::before, OF_EVENT_ORDER_BEFORE_APP);
    // Only the last four entries are compared; setup, update and draw come before them.
    const Log tail(log.end() - 4, log.end());
    EXPECT_EQ(tail, (Log{"listener 0", "exit", "listener 200", "destroyed"}));
}

TEST(RunApp, AnExceptionIsLoggedThenTheExitEventRunsAndItIsRethrown) {
    struct Case {
        std::string throwIn;
        int updates;                               // update calls before the loop ended
    };
    // setup throws before any update (0). update logs and then throws in turn 1 (1). draw throws
    // after the first update (1). In turn 2, onUpdate presses 'x' and keyPressed throws (2).
    const Case cases[] = {{"setup", 0}, {"update", 1}, {"draw", 1}, {"pressed 120", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.throwIn);
        Log log;
        ExitListeners listeners{&log};
        ofAddListener(ofEvents().exit, &listeners, &ExitListeners::after, OF_EVENT_ORDER_AFTER_APP);
        auto* app = new RecordingApp(log);
        app->throwIn = c.throwIn;
        // Set in every case but reached only when a second update runs, that is, in the key case.
        app->onUpdate = [](int turn) { if (turn == 2) ofTestKeyPressed('x'); };
        ::testing::internal::CaptureStderr();
        // Five turns is more than any case reaches, so each run ends through its exception.
        EXPECT_THROW(ofTestRunApp(app, 5), std::runtime_error);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ofRemoveListener(ofEvents().exit, &listeners, &ExitListeners::after, OF_EVENT_ORDER_AFTER_APP);
        EXPECT_NE(err.find(c.throwIn + " failed"), std::string::npos) << err;
        EXPECT_EQ(count(log, "update"), c.updates);
        const Log tail(log.end() - 3, log.end());
        // Even after an exception, the app's exit, the after-app listener and the deletion all
        // run, in that order.
        EXPECT_EQ(tail, (Log{"exit", "listener 200", "destroyed"}));
    }
}

TEST(RunApp, EscapeOrAnExitRequestEndsTheLoop) {
    struct Case {
        const char* name;
        std::function<void()> stop;
    };
    const Case cases[] = {
        {"ESC", [] { ofTestKeyPressed(OF_KEY_ESC); }},
        {"exit request", [] { ofTestRequestExit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        auto* app = new RecordingApp(log);
        // The stop request comes during turn 2's update, yet that turn's draw still runs: two
        // updates and two draws, and the run returns 0.
        app->onUpdate = [&](int turn) { if (turn == 2) c.stop(); };
        EXPECT_EQ(ofTestRunApp(app, 10), 0);
        EXPECT_EQ(count(log, "update"), 2);
        EXPECT_EQ(count(log, "draw"), 2);
        EXPECT_EQ(log.back(), "destroyed");
    }
    Log log;
    // A run started after a stopped one must not end at once. The ESC or exit request from the
    // earlier run must not carry over.
    EXPECT_EQ(ofTestRunApp(new RecordingApp(log), 2), 0);
    EXPECT_EQ(count(log, "update"), 2) << "a new run starts afresh";
}

// ofRunApp itself ends the process on errors, so it runs in a child process.
class SignalApp : public ofBaseApp {
public:
    SignalApp(int signal, std::shared_ptr<ofImage> image, bool throwInDraw)
        : signal(signal), image(std::move(image)), throwInDraw(throwInDraw) {}
    void update() override {
        // The signal is raised on the third update, after two full frames have been drawn.
        if (++turn == 3) std::raise(signal);
    }
    void draw() override {
        // The image is drawn every frame, so it has a texture under the window's context when the
        // loop ends.
        image->draw(0, 0);
        if (throwInDraw) throw std::runtime_error("draw failed");
    }
    void exit() override { std::fprintf(stderr, "app exit ran\n"); }

private:
    int signal;
    std::shared_ptr<ofImage> image;
    bool throwInDraw;
    int turn = 0;
};

// The image outlives the window: its texture must not be deleted without a context.
void runInChild(int signal, bool throwInDraw) {
    auto image = std::make_shared<ofImage>();
    image->allocate(8, 8, OF_IMAGE_COLOR);
    // ofRunApp returns a status instead of throwing. The child passes that status to std::exit so
    // the death test can check the exit code.
    const int status = ofRunApp(new SignalApp(signal, image, throwInDraw));
    // The last reference is dropped after the window is gone. "image released" proves that this
    // step returned rather than crashed.
    image.reset();
    std::fprintf(stderr, "image released\n");
    std::exit(status);
}

TEST(RunAppDeathTest, SignalsEndTheLoopGracefully) {
    // The threadsafe style re-runs the test binary for the child, so the window is set up fresh
    // there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // For SIGINT and SIGTERM alike: exit code 0, with the app's exit printed before the image
        // is released.
        EXPECT_EXIT(runInChild(signal, false), ::testing::ExitedWithCode(0), "app exit ran.*image released");
    }
}

TEST(RunAppDeathTest, AnExceptionIsFatalAfterTheExitEvent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The throw in the first draw comes before the third update, so the signal is never raised.
    // The status is 1, and the error is printed before the app's exit runs.
    EXPECT_EXIT(runInChild(SIGTERM, true), ::testing::ExitedWithCode(1), "draw failed.*app exit ran");
}

// ---------------------------------------------------------------------------
// Input, hand-driven through the hooks

class InputTest : public ::testing::Test {
protected:
    // The hooks below deliver input to this fixture's app, with no run loop.
    void SetUp() override { ofTestSetApp(&app); }
    void TearDown() override {
        ofTestSetModifiers(false, false, false);
        // Modifiers are cleared and the app detached so that no held modifier or dangling app
        // reaches the next test.
        ofTestSetApp(nullptr);
    }
    Log log;
    // Declared after log, so the reference binds to a constructed log. Members are destroyed in
    // reverse order, so the destructor's "destroyed" is pushed while log still exists.
    RecordingApp app{log};
};

TEST_F(InputTest, KeyCodes) {
    struct Case {
        const char* name;
        bool control, alt, shift;
        int key, expected;
    };
    // Control turns a letter into its position in the alphabet (c is 3, a is 1), even with Alt.
    // Alt alone changes nothing. Shift gives the shifted character ('1' becomes '!'). Tab, Return,
    // Backspace and Delete become their ASCII codes, and the arrows keep their own codes.
    const Case cases[] = {
        {"letter", false, false, false, 'c', 'c'},
        {"Control+C", true, false, false, 'c', 3},
        {"Control+A", true, false, false, 'a', 1},
        {"Control+Alt+C", true, true, false, 'c', 3},
        {"Alt+F", false, true, false, 'f', 'f'},
        {"Shift+A", false, false, true, 'a', 'A'},
        {"Shift+1", false, false, true, '1', '!'},
        {"upper case", false, false, false, 'G', 'G'},
        {"Tab", false, false, false, OF_KEY_TAB, 9},
        {"Space", false, false, false, ' ', 32},
        {"Return", false, false, false, OF_KEY_RETURN, 13},
        {"Backspace", false, false, false, OF_KEY_BACKSPACE, 8},
        {"Delete", false, false, false, OF_KEY_DEL, 127},
        {"Left", false, false, false, OF_KEY_LEFT, OF_KEY_LEFT},
        {"Down", false, false, false, OF_KEY_DOWN, OF_KEY_DOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        ofTestSetModifiers(c.control, c.alt, c.shift);
        EXPECT_EQ(ofGetKeyPressed(OF_KEY_CONTROL), c.control);
        EXPECT_EQ(ofGetKeyPressed(OF_KEY_ALT), c.alt);
        ofTestKeyPressed(c.key);
        // The pressed state is kept under the produced code, not the raw key: after Control+C,
        // code 3 is held.
        EXPECT_TRUE(ofGetKeyPressed(c.expected));
        ofTestKeyReleased(c.key);
        EXPECT_FALSE(ofGetKeyPressed(c.expected));
        ofTestSetModifiers(false, false, false);
        // The app receives the produced code on both press and release.
        EXPECT_EQ(log, (Log{"pressed " + std::to_string(c.expected), "released " + std::to_string(c.expected)}));
        EXPECT_FALSE(ofGetKeyPressed(OF_KEY_CONTROL));
        EXPECT_FALSE(ofGetKeyPressed(OF_KEY_ALT));
    }
}

TEST_F(InputTest, ReleaseRepeatsThePressCodeWhenModifiersChangedBetween) {
    ofTestSetModifiers(false, false, true);
    ofTestKeyPressed('a');
    ofTestSetModifiers(false, false, false);
    ofTestKeyReleased('a');
    // The release reports 65 ('A'), the code from the press, although Shift was let go in between,
    // and it clears that code's held state.
    EXPECT_EQ(log, (Log{"pressed 65", "released 65"}));
    EXPECT_FALSE(ofGetKeyPressed('A'));
}

struct MouseListener {
    Log* log;
    void onMouse(ofMouseEventArgs& e) {
        // Indexed by the event type, so the list's order has to follow the type values.
        static const char* names[] = {"moved", "pressed", "dragged", "released"};
        log->push_back(RecordingApp::mouseText(std::string("kit ") + names[e.type], static_cast<int>(e.x),
                                               static_cast<int>(e.y), e.button));
    }
};

TEST_F(InputTest, MouseGoesToKitListenersFirstThenToTheApp) {
    MouseListener listener{&log};
    ofAddListener(ofKitMouseEvents(), &listener, &MouseListener::onMouse, OF_EVENT_ORDER_BEFORE_APP);
    ofTestMouseMoved(5, 6);
    ofTestMousePressed(10, 20, 0);
    ofTestMouseDragged(15, 25, 0);
    ofTestMouseReleased(15, 25, 0);
    ofTestMousePressed(30, 40, 2);
    ofTestMouseReleased(30, 40, 2);
    ofRemoveListener(ofKitMouseEvents(), &listener, &MouseListener::onMouse, OF_EVENT_ORDER_BEFORE_APP);
    // Moves and drags show up only as kit entries, because the app logs only presses and releases.
    // For each press and release, the kit listener's entry comes before the app's.
    const Log expected = {"kit moved 5,6 0",       "kit pressed 10,20 0",  "app pressed 10,20 0",
                          "kit dragged 15,25 0",   "kit released 15,25 0", "app released 15,25 0",
                          "kit pressed 30,40 2",   "app pressed 30,40 2",  "kit released 30,40 2",
                          "app released 30,40 2"};
    EXPECT_EQ(log, expected);
}

// ---------------------------------------------------------------------------
// Window

TEST(Window, SizeFollowsFullscreenAtOnce) {
    // The primary monitor's current mode gives the size the window takes in fullscreen.
    const GLFWvidmode* screen = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(screen, nullptr);
    struct Case {
        bool fullscreen;
        int width, height;
    };
    // Fullscreen first, then back to the 640 by 480 window. The second case also shows that
    // leaving fullscreen restores the window size.
    const Case cases[] = {{true, screen->width, screen->height}, {false, kWidth, kHeight}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullscreen ? "fullscreen" : "window");
        ofSetFullscreen(c.fullscreen);
        EXPECT_EQ(ofGetWidth(), c.width);
        EXPECT_EQ(ofGetHeight(), c.height);
        // The size has to hold right after the switch, after three finished frames, and in the
        // read-back frame buffer.
        for (int i = 0; i < 3; ++i) ofTestFinishFrame();
        EXPECT_EQ(ofGetWidth(), c.width);
        EXPECT_EQ(ofGetHeight(), c.height);
        ofPixels frame;
        ofTestReadPixels(frame);
        EXPECT_EQ(frame.getWidth(), static_cast<std::size_t>(c.width));
        EXPECT_EQ(frame.getHeight(), static_cast<std::size_t>(c.height));
    }
}

// A virtual display ignores the swap interval: the loop keeps the refresh
// rate itself.
TEST(Window, VerticalSyncKeepsTheLoopAtTheRefreshRate) {
    using clock = std::chrono::steady_clock;
    const auto framesTake = [](bool sync) {
        ofSetVerticalSync(sync);
        // One frame is finished before timing starts, so the measurement begins on a frame
        // boundary.
        ofTestFinishFrame();                               // the pace starts from here
        const clock::time_point start = clock::now();
        for (int i = 0; i < 30; ++i) ofTestFinishFrame();
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    // Thirty frames at 60 per second take 0.5 s. The bound of 29/60 leaves one frame of slack.
    EXPECT_GE(framesTake(true), 29 / 60.0) << "no faster than 60 frames a second";
    // Sync is switched off again so that later tests are not slowed to the refresh rate.
    framesTake(false);                                     // the other tests run free
}

TEST(Window, FrameNumberCountsFinishedFrames) {
    const uint64_t before = ofGetFrameNum();
    ofTestFinishFrame();
    ofTestFinishFrame();
    // Each finished frame adds exactly one to the counter.
    EXPECT_EQ(ofGetFrameNum(), before + 2);
}

}  // namespace
