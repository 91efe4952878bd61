// Main loop: runs the application's setup, update and draw against the
// window until it is asked to stop, then the exit event; and the test hooks
// that run a bounded loop.
#include "ofAppRunner.h"

#include "internal/ofInputDispatch.h"
#include "internal/ofWindowGlfw.h"
#include "ofEvents.h"
#include "ofTesting.h"
#include "ofUtils.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>

namespace {

using ofKitDetail::inputDispatcher;
using ofKitDetail::KitWindow;
using ofKitDetail::kitWindow;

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
    return exitRequested.load() || stopSignalled.load() || inputDispatcher().escapePressed() || window.closeRequested();
}

// Runs the app (turns < 0: until asked to stop), then the exit event, then
// deletes the app. Returns the first exception that escaped, already logged.
std::exception_ptr runApp(ofBaseApp* app, int turns) {
    KitWindow& window = kitWindow();
    if (!window.isOpen()) window.open(1024, 768, OF_WINDOW);
    exitRequested.store(false);
    inputDispatcher().clearEscape();
    window.clearCloseRequest();
    inputDispatcher().setApp(app);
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
    inputDispatcher().setApp(handDrivenApp);
    delete app;
    return error ? error : exitError;
}

}  // namespace

// ---------------------------------------------------------------------------
// Runner

void ofSetupOpenGL(int width, int height, ofWindowMode mode) { kitWindow().open(width, height, mode); }

int ofRunApp(ofBaseApp* app) {
    const std::exception_ptr error = runApp(app, -1);
    kitWindow().close();
    if (error) std::exit(1);
    return 0;
}

// ---------------------------------------------------------------------------
// Test hooks

int ofTestRunApp(ofBaseApp* app, int turns) {
    const std::exception_ptr error = runApp(app, turns < 0 ? 0 : turns);
    if (error) std::rethrow_exception(error);
    return 0;
}

void ofTestRequestExit() { exitRequested.store(true); }

void ofTestSetApp(ofBaseApp* app) {
    handDrivenApp = app;
    inputDispatcher().setApp(app);
}
