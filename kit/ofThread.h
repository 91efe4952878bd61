#pragma once
// Threads: a worker thread with a running flag.

#include <atomic>
#include <mutex>
#include <thread>

// ---------------------------------------------------------------------------
// Thread: startThread() runs threadedFunction() on a new thread. An exception
// leaving it is logged at fatal level under "ofThreadErrorLogger::exception"
// and ends the worker; the process goes on.
class ofThread {
public:
    ofThread() = default;
    virtual ~ofThread();                                   // stops and joins a worker still running
    ofThread(const ofThread&) = delete;
    ofThread& operator=(const ofThread&) = delete;

    void startThread();
    void stopThread();                                     // only clears the running flag
    // Clears the flag when stop is true, then waits for the body to return
    // (timeoutMillis -1: no limit). Returns at once on the worker itself or
    // when it has already ended.
    void waitForThread(bool stop = true, long timeoutMillis = -1);
    bool isThreadRunning() const;
    void sleep(long millis);

protected:
    virtual void threadedFunction() = 0;

private:
    void run();
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> finished{true};
    std::mutex joinMutex;
};
