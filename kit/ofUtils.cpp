// Utilities: math, strings, time (with the test clock) and logging.
#include "ofUtils.h"
#include "ofTesting.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>

// ---------------------------------------------------------------------------
// Math

float ofClamp(float value, float min, float max) {
    // Tests the lower bound first, so with min above max the result depends on the side:
    // ofClamp(5, 3, 1) gives 1, ofClamp(2, 3, 1) gives 3.
    return value < min ? min : std::min(value, max);
}

float ofLerp(float start, float stop, float amount) {
    return start + (stop - start) * amount;
}

float ofNormalize(float value, float min, float max) {
    // An empty range would divide by zero; like ofMap it gives the output minimum.
    if (std::fabs(max - min) < FLT_EPSILON) return 0.0f;
    // For example, 15 in 10..20 gives (15 - 10) / 10 = 0.5; a reversed range works too: 15 in
    // 20..10 gives -5 / -10 = 0.5.
    return ofClamp((value - min) / (max - min), 0.0f, 1.0f);
}

float ofMap(float value, float inMin, float inMax, float outMin, float outMax, bool clamp) {
    if (std::fabs(inMax - inMin) < FLT_EPSILON) return outMin;
    // For example, 5 from 0..10 onto 100..200 gives 100 + 0.5 * 100 = 150; values outside the
    // input range extrapolate unless clamp is set.
    const float out = outMin + (value - inMin) / (inMax - inMin) * (outMax - outMin);
    if (!clamp) return out;
    // ofClamp wants its lower end first, so a reversed output range is passed with its ends
    // swapped: 250 onto 200..100 becomes ofClamp(250, 100, 200) = 200.
    return outMax < outMin ? ofClamp(out, outMax, outMin) : ofClamp(out, outMin, outMax);
}

namespace {

// One engine for the whole process, seeded once.
float uniformUnit() {
    static std::mutex mutex;
    // The engine is shared by every thread, so each draw takes the mutex; the seed comes from
    // std::random_device, so runs differ.
    static std::mt19937 engine{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(engine);
}

}  // namespace

float ofRandom(float max) {
    return ofRandom(0.0f, max);
}

float ofRandom(float min, float max) {
    // An empty range returns its single value without drawing a number.
    if (min == max) return min;
    const float v = min + uniformUnit() * (max - min);
    // Rounding may reach the excluded end; step back inside.
    const bool beyond = max > min ? v >= max : v <= max;
    return beyond ? std::nextafter(max, min) : v;
}

float ofDegToRad(float degrees) {
    constexpr double pi = 3.14159265358979323846;
    return degrees * static_cast<float>(pi / 180.0);
}

// ---------------------------------------------------------------------------
// Strings

namespace {

std::string trimBlanks(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    // Only spaces and tabs count as blanks; a piece made only of them becomes empty.
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> ofSplitString(const std::string& source, const std::string& delimiter,
                                       bool ignoreEmpty, bool trim) {
    std::vector<std::string> raw;
    if (delimiter.empty()) {
        // An empty delimiter never splits: the whole source is the single piece.
        raw.push_back(source);
    } else {
        std::size_t start = 0;
        for (;;) {
            const std::size_t hit = source.find(delimiter, start);
            if (hit == std::string::npos) break;
            raw.push_back(source.substr(start, hit - start));
            start = hit + delimiter.size();
        }
        // The text after the last delimiter is always a piece, so "a,,b" gives "a", "", "b", "a,"
        // ends with an empty piece, and an empty source gives one empty piece.
        raw.push_back(source.substr(start));
    }
    std::vector<std::string> pieces;
    pieces.reserve(raw.size());
    for (std::string& piece : raw) {
        // Trimming comes before the emptiness test, so with both flags a piece of only blanks is
        // dropped.
        if (trim) piece = trimBlanks(piece);
        if (ignoreEmpty && piece.empty()) continue;
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

bool ofIsStringInString(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// ---------------------------------------------------------------------------
// Time. The real clock counts from program start; tests may freeze it at a
// chosen time (kept in whole microseconds so that set times read back exactly).

namespace {

using Clock = std::chrono::steady_clock;

const Clock::time_point& startTime() {
    static const Clock::time_point start = Clock::now();
    return start;
}
// Touch the start time during static initialisation so it marks program start.
const bool startTimeTaken = (startTime(), true);

std::atomic<bool> clockFrozen{false};
std::atomic<int64_t> frozenMicros{0};

int64_t elapsedMicros() {
    if (clockFrozen.load()) return frozenMicros.load();
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - startTime()).count();
}

// Rounding to whole microseconds makes a set time of 0.1 s store exactly 100000, so it reads back
// as 0.1.
int64_t toMicros(double seconds) { return std::llround(seconds * 1e6); }

}  // namespace

float ofGetElapsedTimef() {
    return static_cast<float>(static_cast<double>(elapsedMicros()) / 1e6);
}

uint64_t ofGetElapsedTimeMillis() {
    // A frozen time set below zero reads as 0 milliseconds, while ofGetElapsedTimef still gives
    // the negative value.
    return static_cast<uint64_t>(std::max<int64_t>(0, elapsedMicros()) / 1000);
}

void ofSleepMillis(int millis) {
    if (millis > 0) std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}

void ofTestSetTime(double seconds) {
    frozenMicros.store(toMicros(seconds));
    clockFrozen.store(true);
}

void ofTestAdvanceTime(double seconds) {
    // A running clock is first frozen at its current reading, so advancing by 0.5 s from a real
    // 3.2 s leaves it frozen at 3.7 s.
    if (!clockFrozen.load()) ofTestSetTime(static_cast<double>(elapsedMicros()) / 1e6);
    frozenMicros.fetch_add(toMicros(seconds));
}

void ofTestUseRealTime() {
    clockFrozen.store(false);
}

// ---------------------------------------------------------------------------
// Logging: one line per message, written whole under one lock and flushed.

namespace {

std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}

const char* levelPrefix(ofLogLevel level) {
    switch (level) {
        case OF_LOG_NOTICE: return "[notice ] ";
        case OF_LOG_WARNING: return "[warning] ";
        case OF_LOG_ERROR: return "[ error ] ";
        case OF_LOG_FATAL_ERROR: return "[ fatal ] ";
        default: return nullptr;                           // verbose and silent print nothing
    }
}

}  // namespace

ofLog::ofLog() : level(OF_LOG_NOTICE) {}

ofLog::ofLog(ofLogLevel lvl, const std::string& mod) : level(lvl), module(mod) {}

ofLog::~ofLog() {
    const char* prefix = levelPrefix(level);
    // Verbose and silent messages are discarded here, even though the stream collected their text.
    if (!prefix) return;
    std::string line = prefix;
    if (!module.empty()) line += module + ": ";
    line += message.str();
    line += '\n';
    std::ostream& out = level == OF_LOG_NOTICE ? std::cout : std::cerr;
    // The line is built before locking, so the lock covers only the write and flush, and lines
    // from different threads never interleave.
    std::lock_guard<std::mutex> lock(logMutex());
    out << line;
    out.flush();
}
