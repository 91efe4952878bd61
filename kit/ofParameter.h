#pragma once
// Settings values: a named value with minimum and maximum whose setter tells
// its listeners. Copies share one value, as the panels' controls do.
//
// Threads: nothing here locks, so a parameter and all its copies belong to
// the main thread (setup, update, draw, input handlers and the panels); a worker
// that needs a value gets a copy of it handed over by the main thread. set()
// calls the listeners at once, on the calling thread, in the order they were
// added; a listener must not add or remove listeners of the same value while
// it runs. get() and the conversions return a reference into the shared value:
// it stays valid while any copy of the parameter lives and shows the next set().

#include "ofGeometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

template <class T>
class ofParameter {
public:
    using Listener = std::function<void(const T&)>;

    ofParameter() : value(std::make_shared<Value>()) {}
    ofParameter(const std::string& name, const T& v) : ofParameter() { set(name, v); }
    ofParameter(const std::string& name, const T& v, const T& min, const T& max) : ofParameter() { set(name, v, min, max); }

    ofParameter& set(const T& v) {
        value->value = v;
        for (auto& l : value->listeners) l.second(value->value);
        return *this;
    }
    ofParameter& set(const std::string& name, const T& v) { setName(name); return set(v); }
    ofParameter& set(const std::string& name, const T& v, const T& min, const T& max) {
        setName(name); setMin(min); setMax(max); return set(v);
    }
    ofParameter& operator=(const T& v) { return set(v); }
    ofParameter& setName(const std::string& name) { value->name = name; return *this; }
    ofParameter& setMin(const T& min) { value->min = min; return *this; }
    ofParameter& setMax(const T& max) { value->max = max; return *this; }

    const T& get() const { return value->value; }
    operator const T&() const { return value->value; }
    const T* operator->() const { return &value->value; }
    const std::string& getName() const { return value->name; }
    const T& getMin() const { return value->min; }
    const T& getMax() const { return value->max; }

    // Returns an id for removeListener.
    int addListener(Listener listener) {
        value->listeners.emplace_back(++value->nextId, std::move(listener));
        return value->nextId;
    }
    void removeListener(int id) {
        auto& ls = value->listeners;
        for (auto it = ls.begin(); it != ls.end(); ++it)
            if (it->first == id) { ls.erase(it); return; }
    }

private:
    struct Value {
        T value{};
        T min{};
        T max{};
        std::string name;
        int nextId = 0;
        std::vector<std::pair<int, Listener>> listeners;
    };
    std::shared_ptr<Value> value;
};
