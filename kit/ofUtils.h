#pragma once
// Utilities: math, strings, time and logging.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Math. A range is empty when its ends differ by less than FLT_EPSILON.
float ofClamp(float value, float min, float max);          // below min gives min, else capped at max
float ofLerp(float start, float stop, float amount);       // start + (stop - start) * amount
float ofNormalize(float value, float min, float max);      // (v - min) / (max - min) clamped to 0..1; 0 if empty
// Linear map; outMin for an empty input range; clamp keeps the result between outMin and outMax.
float ofMap(float value, float inMin, float inMax, float outMin, float outMax, bool clamp = false);
float ofRandom(float max);                                 // uniform in [0, max)
float ofRandom(float min, float max);                      // uniform in [min, max)
float ofDegToRad(float degrees);

// ---------------------------------------------------------------------------
// Strings
template <class T>
std::string ofToString(const T& value) {                   // a default stream: six significant digits
    std::ostringstream out;
    out << value;
    return out.str();
}
// Splits at every delimiter; empty pieces are kept unless ignoreEmpty, pieces trimmed only when trim.
std::vector<std::string> ofSplitString(const std::string& source, const std::string& delimiter,
                                       bool ignoreEmpty = false, bool trim = false);
bool ofIsStringInString(const std::string& haystack, const std::string& needle);

// ---------------------------------------------------------------------------
// Time, counted from the start of the program (or from the driven clock in tests).
float ofGetElapsedTimef();                                 // seconds
uint64_t ofGetElapsedTimeMillis();                         // milliseconds
void ofSleepMillis(int millis);

// ---------------------------------------------------------------------------
// Logging. Notices go to standard output as "[notice ] text"; warnings, errors
// and fatal errors go to standard error as "[ error ] module: text".
enum ofLogLevel { OF_LOG_VERBOSE, OF_LOG_NOTICE, OF_LOG_WARNING, OF_LOG_ERROR, OF_LOG_FATAL_ERROR, OF_LOG_SILENT };

class ofLog {
public:
    ofLog();                                               // a notice without module
    ofLog(ofLogLevel level, const std::string& module = "");
    ~ofLog();                                              // writes the line and flushes
    ofLog(const ofLog&) = delete;
    ofLog& operator=(const ofLog&) = delete;

    template <class T>
    ofLog& operator<<(const T& value) {
        message << value;
        return *this;
    }

protected:
    ofLogLevel level;
    std::string module;
    std::ostringstream message;
};

class ofLogNotice : public ofLog {
public:
    explicit ofLogNotice(const std::string& module = "") : ofLog(OF_LOG_NOTICE, module) {}
};
class ofLogWarning : public ofLog {
public:
    explicit ofLogWarning(const std::string& module = "") : ofLog(OF_LOG_WARNING, module) {}
};
class ofLogError : public ofLog {
public:
    explicit ofLogError(const std::string& module = "") : ofLog(OF_LOG_ERROR, module) {}
};
class ofLogFatalError : public ofLog {
public:
    explicit ofLogFatalError(const std::string& module = "") : ofLog(OF_LOG_FATAL_ERROR, module) {}
};
