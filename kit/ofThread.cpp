// Worker threads with a running flag.

#include "ofThread.h"

#include "ofUtils.h"

#include <chrono>
#include <exception>

namespace {

// The ofThread whose body runs on the calling thread, if any. Lets a worker
// recognise calls on itself without touching the std::thread object, which
// another thread may be joining at that moment.
thread_local const ofThread* currentWorker = nullptr;

}  // namespace

ofThread::~ofThread() {
    if (currentWorker == this) {
        // Destroyed from its own body: nobody can join it any more.
        running = false;
        if (thread.joinable()) thread.detach();
        return;
    }
    waitForThread(true, -1);
}

void ofThread::startThread() {
    std::lock_guard<std::mutex> lock(joinMutex);
    if (!finished) {
        ofLogWarning("ofThread") << "startThread(): thread already running";
        return;
    }
    if (thread.joinable()) thread.join();                 // a body that ended but was not joined
    running = true;
    finished = false;
    // Return once the worker is about to call the body: an owner destroyed right
    // after starting then almost never catches the call before its dispatch.
    std::atomic<bool> entered{false};
    thread = std::thread([this, &entered] {
        currentWorker = this;
        entered = true;
        run();
    });
    while (!entered) std::this_thread::yield();
}

void ofThread::stopThread() {
    running = false;
}

void ofThread::waitForThread(bool stop, long timeoutMillis) {
    if (stop) running = false;
    if (currentWorker == this) return;                    // waiting for oneself would never end

    if (timeoutMillis >= 0) {
        // Poll the finished flag until the deadline; join only a body that has returned.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
        while (!finished && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!finished) return;
    }
    std::lock_guard<std::mutex> lock(joinMutex);
    if (thread.joinable()) thread.join();
}

bool ofThread::isThreadRunning() const {
    return running;
}

void ofThread::sleep(long millis) {
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}

void ofThread::run() {
    try {
        threadedFunction();
    } catch (const std::exception& e) {
        ofLogFatalError("ofThreadErrorLogger::exception") << e.what();
    } catch (...) {
        ofLogFatalError("ofThreadErrorLogger::exception") << "unknown exception";
    }
    running = false;
    currentWorker = nullptr;
    finished = true;
}
