#pragma once
// Events: listeners called in ascending priority, equal priorities in the order
// they were added. Adding the same listener again replaces it.
//
// Threads: an event has no lock, so adding, removing and notifying belong to
// the main thread. notify() calls every listener on the calling thread from a
// copy of the list taken at its start: a listener added or removed meanwhile
// counts from the next notify. The event keeps the owner's raw pointer: remove
// the listener before the owner goes. The runner notifies ofEvents().exit once,
// on the main thread, after the main loop has ended; the window's input events
// come from its event poll on the main thread too.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Priorities and arguments
enum ofEventOrder { OF_EVENT_ORDER_BEFORE_APP = 0, OF_EVENT_ORDER_APP = 100, OF_EVENT_ORDER_AFTER_APP = 200 };

class ofEventArgs {};

// ---------------------------------------------------------------------------
// Event: a list of listeners (owner and member function) for one kind of args.
template <class Args>
class ofEvent {
public:
    template <class Owner>
    void add(Owner* owner, void (Owner::*method)(Args&), int priority) {
        remove(owner, method);
        Entry e{owner, methodKey(method), priority, order++, [owner, method](Args& a) { (owner->*method)(a); }};
        auto pos = entries.begin();
        while (pos != entries.end() && pos->priority <= priority) ++pos;
        entries.insert(pos, std::move(e));
    }
    template <class Owner>
    void remove(Owner* owner, void (Owner::*method)(Args&)) {
        auto key = methodKey(method);
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->owner == owner && it->method == key) { entries.erase(it); return; }
    }
    // Calls every listener; a listener may remove itself while it runs.
    void notify(Args& args) {
        auto snapshot = entries;
        for (auto& e : snapshot) e.call(args);
    }
    std::size_t size() const { return entries.size(); }

private:
    template <class M>
    static std::string methodKey(M method) {
        return std::string(reinterpret_cast<const char*>(&method), sizeof(method));
    }
    struct Entry {
        const void* owner;
        std::string method;
        int priority;
        unsigned long order;
        std::function<void(Args&)> call;
    };
    std::vector<Entry> entries;
    unsigned long order = 0;
};

// ---------------------------------------------------------------------------
// The process-wide events, and adding and removing listeners
struct ofCoreEvents {
    ofEvent<ofEventArgs> exit;
};
ofCoreEvents& ofEvents();

template <class Args, class Owner>
void ofAddListener(ofEvent<Args>& event, Owner* owner, void (Owner::*method)(Args&),
                   int priority = OF_EVENT_ORDER_AFTER_APP) {
    event.add(owner, method, priority);
}
template <class Args, class Owner>
void ofRemoveListener(ofEvent<Args>& event, Owner* owner, void (Owner::*method)(Args&),
                      int priority = OF_EVENT_ORDER_AFTER_APP) {
    (void)priority;
    event.remove(owner, method);
}
