// Worker threads (start, stop, wait, exceptions, destruction) and the
// exit event's listener order.

#include "ofEvents.h"
#include "ofThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Polls a condition; generous bound so that a slow machine never fails a test by timing.
template <class F>
bool eventually(F condition) {
    // The loop checks at most 20000 times about a millisecond apart, roughly 20 seconds. The final
    // check still reports a condition that turned true on the last pass.
    for (int i = 0; i < 20000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

// Counts loop passes until asked to stop.
class Counter : public ofThread {
public:
    // Both fields are atomic because the worker writes them while the test thread reads them.
    std::atomic<int> passes{0};
    std::atomic<bool> returned{false};

protected:
    void threadedFunction() override {
        // The running flag is tested on every pass, so a stop takes effect within one pass.
        while (isThreadRunning()) {
            ++passes;
            sleep(1);
        }
        // returned is set only after the loop exits, so it shows that the body ran to its end.
        returned = true;
    }
};

// Runs a function as its body.
class Worker : public ofThread {
public:
    // The body gets the worker itself, so it can call waitForThread or isThreadRunning from
    // inside.
    explicit Worker(std::function<void(Worker&)> body) : body(std::move(body)) {}
    // ~Worker runs before ~ofThread, so joining here keeps the body function alive for as long as
    // the thread runs.
    ~Worker() override { waitForThread(true, -1); }

protected:
    void threadedFunction() override { body(*this); }

private:
    std::function<void(Worker&)> body;
};

}  // namespace

TEST(Thread, StartRunsTheBodyAndWaitStopsIt) {
    Counter counter;
    EXPECT_FALSE(counter.isThreadRunning());
    counter.startThread();
    EXPECT_TRUE(counter.isThreadRunning());
    ASSERT_TRUE(eventually([&] { return counter.passes > 2; }));
    // With true the wait also stops the thread, and -1 waits with no time limit.
    counter.waitForThread(true, -1);
    EXPECT_FALSE(counter.isThreadRunning());
    EXPECT_TRUE(counter.returned);
    int after = counter.passes;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The pass count stays the same after the wait, so the thread has really ended and is not
    // still counting.
    EXPECT_EQ(counter.passes, after);
}

TEST(Thread, StopOnlyClearsTheFlagAndTheBodyEndsAtItsNextTest) {
    Counter counter;
    counter.startThread();
    // stopThread only clears the flag and does not join. isThreadRunning is false at once while
    // the body may still be running.
    counter.stopThread();
    EXPECT_FALSE(counter.isThreadRunning());
    // false waits without stopping again, until the body reaches its next flag test and returns.
    counter.waitForThread(false, -1);
    EXPECT_TRUE(counter.returned);
}

TEST(Thread, CanBeStartedAgainAfterItEnded) {
    Counter counter;
    counter.startThread();
    // The default arguments stop the worker and wait for it, because Counter returns once the flag
    // is cleared.
    counter.waitForThread();
    // returned is reset so that the second run has to set it again.
    counter.returned = false;
    counter.startThread();
    EXPECT_TRUE(counter.isThreadRunning());
    counter.waitForThread();
    EXPECT_TRUE(counter.returned);
}

TEST(Thread, WaitOnTheWorkerItselfReturnsAtOnce) {
    std::atomic<bool> waited{false};
    Worker worker([&](Worker& self) {
        self.waitForThread(false, -1);                     // would deadlock if it joined itself
        waited = true;
    });
    worker.startThread();
    worker.waitForThread(false, -1);
    EXPECT_TRUE(waited);
}

TEST(Thread, WaitAfterTheBodyReturnedReturnsAtOnce) {
    std::atomic<bool> done{false};
    Worker worker([&](Worker&) { done = true; });
    worker.startThread();
    // Once the body has returned, the running flag clears on its own with no stop call.
    ASSERT_TRUE(eventually([&] { return !worker.isThreadRunning(); }));
    EXPECT_TRUE(done);
    worker.waitForThread(true, -1);
    // Both waits, the second with a timeout of 0, return for a thread that has already ended.
    worker.waitForThread(true, 0);
    EXPECT_FALSE(worker.isThreadRunning());
}

TEST(Thread, WaitWithATimeoutLeavesABusyWorkerRunning) {
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    Worker worker([&](Worker&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ended = true;
    });
    worker.startThread();
    worker.waitForThread(true, 20);                        // the body ignores the flag
    EXPECT_FALSE(ended);
    release = true;
    // Once released, the body ends, and an unlimited wait joins it.
    worker.waitForThread(true, -1);
    EXPECT_TRUE(ended);
}

TEST(Thread, AnExceptionIsLoggedAndEndsOnlyTheWorker) {
    Worker worker([](Worker&) { throw std::runtime_error("detector failed: bad frame"); });
    testing::internal::CaptureStderr();
    worker.startThread();
    worker.waitForThread(false, -1);
    std::string err = testing::internal::GetCapturedStderr();
    // The exception's message is written to stderr under this logger name.
    EXPECT_NE(err.find("ofThreadErrorLogger::exception"), std::string::npos) << err;
    EXPECT_NE(err.find("detector failed: bad frame"), std::string::npos) << err;
    EXPECT_FALSE(worker.isThreadRunning());

    // The process goes on, and so can the thread object.
    Counter counter;
    counter.startThread();
    EXPECT_TRUE(counter.isThreadRunning());
    counter.waitForThread();
}

// Touches nothing of a derived object, which is gone when ~ofThread joins it.
static std::atomic<int> loopPasses{0};
// The counters are kept outside Loop, as the comment above explains, so the test can read them
// after the object is gone.
static std::atomic<bool> loopReturned{false};
class Loop : public ofThread {
    void threadedFunction() override {
        while (isThreadRunning()) {
            ++loopPasses;
            sleep(1);
        }
        loopReturned = true;
    }
};

TEST(Thread, DestructorStopsAndJoinsARunningWorker) {
    {
        Loop loop;
        loop.startThread();
        // At least one pass must have run, so the thread is inside its loop when the scope ends.
        ASSERT_TRUE(eventually([] { return loopPasses > 0; }));
        EXPECT_TRUE(loop.isThreadRunning());
    }
    // ~Loop and then ~ofThread run at the closing brace. The body ends its loop and returns before
    // the join finishes.
    EXPECT_TRUE(loopReturned);
}


TEST(Thread, StartingARunningThreadKeepsTheOneWorker) {
    std::atomic<int> bodies{0};
    Worker worker([&](Worker& self) {
        ++bodies;
        while (self.isThreadRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    worker.startThread();
    testing::internal::CaptureStderr();
    // The second start is made while the worker is running. Its stderr output is captured and
    // dropped.
    worker.startThread();
    testing::internal::GetCapturedStderr();
    worker.waitForThread();
    // Only one body ran, so the second start made no second worker.
    EXPECT_EQ(bodies, 1);
}

// ---------------------------------------------------------------------------
// Exit event

namespace {

struct Listener {
    // All listeners of one test append to the same vector, so the calls record the order in which
    // they were notified.
    std::vector<std::string>* calls;
    std::string name;
    // event is needed only by onExitOnce, which removes itself from that event.
    ofEvent<ofEventArgs>* event = nullptr;
    void onExit(ofEventArgs&) { calls->push_back(name); }
    // The prime mark separates this method's calls from onExit in the log.
    void onExitOther(ofEventArgs&) { calls->push_back(name + "'"); }
    void onExitOnce(ofEventArgs&) {
        calls->push_back(name);
        // The listener removes itself while the event is being notified.
        ofRemoveListener(*event, this, &Listener::onExitOnce);
    }
};

void fire(ofEvent<ofEventArgs>& event) {
    ofEventArgs args;
    event.notify(args);
}

}  // namespace

TEST(ExitEvent, IsOneProcessWideEvent) {
    // The same address on each call shows that ofEvents() hands out one object.
    EXPECT_EQ(&ofEvents().exit, &ofEvents().exit);
    std::vector<std::string> calls;
    Listener app{&calls, "app"}, tracker{&calls, "tracker"};
    ofAddListener(ofEvents().exit, &tracker, &Listener::onExit, 200);
    // app is registered after tracker but is expected to run first, so the priority
    // OF_EVENT_ORDER_APP sorts before 200.
    ofAddListener(ofEvents().exit, &app, &Listener::onExit, OF_EVENT_ORDER_APP);
    fire(ofEvents().exit);
    // The listeners are removed from the process-wide event, so it is empty again, which the last
    // EXPECT checks.
    ofRemoveListener(ofEvents().exit, &tracker, &Listener::onExit);
    ofRemoveListener(ofEvents().exit, &app, &Listener::onExit);
    EXPECT_EQ(calls, (std::vector<std::string>{"app", "tracker"}));
    EXPECT_EQ(ofEvents().exit.size(), 0u);
}

TEST(ExitEvent, AscendingPrioritiesThenRegistrationOrder) {
    ofEvent<ofEventArgs> event;
    std::vector<std::string> calls;
    Listener a{&calls, "a200"}, b{&calls, "b0"}, c{&calls, "c100"}, d{&calls, "d100"}, e{&calls, "e0"};
    ofAddListener(event, &a, &Listener::onExit, 200);
    ofAddListener(event, &b, &Listener::onExit, 0);
    ofAddListener(event, &c, &Listener::onExit, 100);
    ofAddListener(event, &d, &Listener::onExit, 100);
    ofAddListener(event, &e, &Listener::onExit, 0);
    fire(event);
    // Lower priorities run first. Listeners with equal priorities run in the order they were
    // added: b before e and c before d.
    EXPECT_EQ(calls, (std::vector<std::string>{"b0", "e0", "c100", "d100", "a200"}));
}

TEST(ExitEvent, AddingTheSameListenerAgainReplacesIt) {
    ofEvent<ofEventArgs> event;
    std::vector<std::string> calls;
    Listener a{&calls, "a"}, b{&calls, "b"};
    ofAddListener(event, &a, &Listener::onExit, 0);
    ofAddListener(event, &b, &Listener::onExit, 100);
    ofAddListener(event, &a, &Listener::onExit, 200);       // moves behind b, once
    ofAddListener(event, &a, &Listener::onExitOther, 50);   // another method: a listener of its own
    // There are three listeners: a.onExit, now at 200; b at 100; and a.onExitOther at 50.
    EXPECT_EQ(event.size(), 3u);
    fire(event);
    EXPECT_EQ(calls, (std::vector<std::string>{"a'", "b", "a"}));
}

TEST(ExitEvent, AListenerMayRemoveItselfWhileNotified) {
    ofEvent<ofEventArgs> event;
    std::vector<std::string> calls;
    Listener once{&calls, "once", &event}, always{&calls, "always"};
    ofAddListener(event, &once, &Listener::onExitOnce, 100);
    ofAddListener(event, &always, &Listener::onExit, 200);
    fire(event);
    fire(event);
    // once runs before always (100 before 200) on the first notify only, and always runs on both.
    EXPECT_EQ(calls, (std::vector<std::string>{"once", "always", "always"}));
    EXPECT_EQ(event.size(), 1u);
}

TEST(ExitEvent, RemovedListenersAreNotCalled) {
    ofEvent<ofEventArgs> event;
    std::vector<std::string> calls;
    Listener a{&calls, "a"}, b{&calls, "b"};
    ofAddListener(event, &a, &Listener::onExit, 100);
    ofAddListener(event, &b, &Listener::onExit, 100);
    // This removal gives the priority and the second one leaves it out. Both match a listener
    // added at 100.
    ofRemoveListener(event, &a, &Listener::onExit, 100);
    ofRemoveListener(event, &a, &Listener::onExit);         // removing twice does nothing
    fire(event);
    EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
}
