// Math helpers, strings, the clock and the log.
#include "ofTesting.h"
#include "ofUtils.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

// ---------------------------------------------------------------------------
// Math

TEST(Math, Map) {
    // Each row is one call of ofMap and its expected result. The clamp flag limits the result to
    // the output range, whichever of outMin and outMax is larger.
    struct Case {
        const char* name;
        float v, inMin, inMax, outMin, outMax;
        bool clamp;
        float expected;
    };
    // Worked rows: "falling output" maps 2.5 in 0..10 to a quarter of the way from 60 to 0, which
    // is 45. "falling input" maps 8 in 10..0 to (8-10)/(0-10) = 0.2. An input range narrower than
    // FLT_EPSILON counts as empty and gives outMin. A range of exactly FLT_EPSILON is still
    // divided by, so half of it gives 50.
    const std::vector<Case> cases = {
        {"middle", 5, 0, 10, 0, 100, false, 50},
        {"beyond, unclamped", 15, 0, 10, 0, 100, false, 150},
        {"below, unclamped", -5, 0, 10, 0, 100, false, -50},
        {"beyond, clamped", 15, 0, 10, 0, 100, true, 100},
        {"below, clamped", -5, 0, 10, 0, 100, true, 0},
        {"falling output", 2.5f, 0, 10, 60, 0, false, 45},
        {"falling output, clamped above", -5, 0, 10, 60, 0, true, 60},
        {"falling output, clamped below", 20, 0, 10, 60, 0, true, 0},
        {"falling input", 8, 10, 0, 0, 1, false, 0.2f},
        {"falling both", 8, 10, 0, 1, 0, false, 0.8f},
        {"empty input range", 3, 1, 1, 4, 75, false, 4},
        {"empty input range, clamped", 3, 1, 1, 4, 75, true, 4},
        {"input range below epsilon", 3, 1, 1 + 1e-8f, 4, 75, false, 4},
        {"input range below epsilon, falling", 3, 2e-8f, 0, 255, 0, false, 255},
        {"input range of exactly epsilon", FLT_EPSILON / 2, 0, FLT_EPSILON, 0, 100, false, 50},
    };
    for (const Case& c : cases) {
        // The trace adds the row's name to any failure, and the loop goes on, so one run reports
        // every failing row.
        SCOPED_TRACE(c.name);
        // EXPECT_FLOAT_EQ allows a few ULPs of difference, so results like 0.2f and 0.8f pass
        // despite float rounding.
        EXPECT_FLOAT_EQ(ofMap(c.v, c.inMin, c.inMax, c.outMin, c.outMax, c.clamp), c.expected);
    }
}

// An empty input range gives the output minimum, clamped or not; the ranges
// next to it and the statistics' reset values (smallest 1e7, largest -1) give
// finite values inside the output range.
TEST(Math, MapAndNormalizeNeverGiveNaN) {
    // expectedMap must hold both with and without clamping, so every row's mapped value lies
    // inside 4..75 already.
    struct Case {
        const char* name;
        float v, inMin, inMax;
        float expectedMap;                                 // of ofMap(v, inMin, inMax, 4, 75, clamp)
        float expectedNormalized;
    };
    // Worked row "after a reset, a mean in between": (150 - 1e7) / (-1 - 1e7) ≈ 0.9999849. Mapped,
    // that is 4 + 71 × 0.9999849 ≈ 74.99893. A reversed range with largest below smallest is
    // divided by like any other, not treated as empty.
    const std::vector<Case> cases = {
        {"empty at zero", 0, 0, 0, 4, 0},
        {"empty, value inside", 1, 1, 1, 4, 0},
        {"empty, value above", 1e30f, 1, 1, 4, 0},
        {"empty, value below", -1e30f, 1, 1, 4, 0},
        {"empty at the reset minimum", 150, 1e7f, 1e7f, 4, 0},
        {"below epsilon", 2, 1, 1 + 1e-8f, 4, 0},
        {"after a reset, a mean in between", 150, 1e7f, -1, 74.99893f, 0.9999849f},
        {"after a reset, at the minimum", 1e7f, 1e7f, -1, 4, 0},
        {"after a reset, at the maximum", -1, 1e7f, -1, 75, 1},
    };
    for (const Case& c : cases) {
        // Each row runs twice, unclamped and clamped, each under its own trace that ends with the
        // inner loop's body.
        for (bool clamp : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (clamp ? ", clamped" : ""));
            const float mapped = ofMap(c.v, c.inMin, c.inMax, 4, 75, clamp);
            EXPECT_TRUE(std::isfinite(mapped));
            EXPECT_NEAR(mapped, c.expectedMap, 1e-4f);
            // Only clamped calls promise to stay inside the output range; unclamped ones may leave
            // it in general.
            if (clamp) {
                EXPECT_GE(mapped, 4.0f);
                EXPECT_LE(mapped, 75.0f);
            }
        }
        // This trace is opened after the inner loop, so the normalize checks below carry only the
        // row's name.
        SCOPED_TRACE(c.name);
        const float normalized = ofNormalize(c.v, c.inMin, c.inMax);
        EXPECT_TRUE(std::isfinite(normalized));
        EXPECT_NEAR(normalized, c.expectedNormalized, 1e-6f);
    }
}

TEST(Math, Clamp) {
    struct Case {
        float v, min, max, expected;
    };
    // With the minimum above the maximum, the first test wins. 5 is below the minimum 10, so it
    // gives 10. 15 is not below 10, so it is capped at the maximum 0.
    const std::vector<Case> cases = {
        {5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {0, 0, 10, 0}, {10, 0, 10, 10},
        // Minimum above maximum: below the minimum gives the minimum, otherwise capped at the maximum.
        {5, 10, 0, 10}, {15, 10, 0, 0}, {0.5f, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ofClamp(" << c.v << ", " << c.min << ", " << c.max << ")");
        EXPECT_FLOAT_EQ(ofClamp(c.v, c.min, c.max), c.expected);
    }
}

TEST(Math, Normalize) {
    struct Case {
        float v, min, max, expected;
    };
    // The rows show that ofNormalize clamps: -5 in 0..10 gives 0 and 20 gives 1. {2, 10, 0} gives
    // (2-10)/(0-10) = 0.8. {20000000, 10000000, -1} works out negative and is clamped to 0.
    const std::vector<Case> cases = {
        {5, 0, 10, 0.5f}, {-5, 0, 10, 0}, {20, 0, 10, 1}, {2, 10, 0, 0.8f}, {1500, 1000, 3000, 0.25f},
        // Empty ranges give the output minimum instead of dividing by zero.
        {3, 1, 1, 0}, {1, 1, 1, 0}, {-3, 1, 1, 0}, {0, 0, 0, 0}, {5, 1, 1 + 1e-8f, 0}, {0, 2e-8f, 0, 0},
        {FLT_EPSILON / 2, 0, FLT_EPSILON, 0.5f},
        // The statistics' reset values, largest above smallest: not empty.
        {10000000, 10000000, -1, 0}, {-1, 10000000, -1, 1}, {20000000, 10000000, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ofNormalize(" << c.v << ", " << c.min << ", " << c.max << ")");
        EXPECT_FLOAT_EQ(ofNormalize(c.v, c.min, c.max), c.expected);
    }
}

TEST(Math, Lerp) {
    struct Case {
        float start, stop, amount, expected;
    };
    // An amount of 2 extrapolates past stop, 0 + 2 × 10 = 20, so ofLerp does not clamp its amount.
    const std::vector<Case> cases = {
        {0, 10, 0.25f, 2.5f}, {10, 0, 0.1f, 9}, {3, 7, 0, 3}, {3, 7, 1, 7}, {0, 10, 2, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ofLerp(" << c.start << ", " << c.stop << ", " << c.amount << ")");
        EXPECT_FLOAT_EQ(ofLerp(c.start, c.stop, c.amount), c.expected);
    }
}

TEST(Math, RandomStaysInsideItsRange) {
    std::set<float> seen;
    // 2000 draws per range check the half-open bounds: the lower bound is allowed, the upper
    // never.
    for (int i = 0; i < 2000; ++i) {
        const float a = ofRandom(5.0f);
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 5.0f);
        const float b = ofRandom(-3.0f, -1.0f);
        EXPECT_GE(b, -3.0f);
        EXPECT_LT(b, -1.0f);
        seen.insert(a);
    }
    // More than 1000 distinct values out of 2000 shows the draws are spread out, not stuck on a
    // few results.
    EXPECT_GT(seen.size(), 1000u);
    // A zero-width range returns its one value.
    EXPECT_FLOAT_EQ(ofRandom(2.0f, 2.0f), 2.0f);
}

TEST(Math, DegToRadInSinglePrecision) {
    // 280 × π / 180 ≈ 4.886922, compared in single precision.
    EXPECT_FLOAT_EQ(ofDegToRad(280), 4.886922f);
    EXPECT_FLOAT_EQ(ofDegToRad(180), 3.14159265f);
    EXPECT_FLOAT_EQ(ofDegToRad(0), 0.0f);
}

// ---------------------------------------------------------------------------
// Strings

TEST(Strings, ToStringUsesTheDefaultStream) {
    // The default stream shows six significant digits, so 123.4567 rounds to 123.457. Very small
    // and very large values switch to exponent form.
    EXPECT_EQ(ofToString(123.4567f), "123.457");
    EXPECT_EQ(ofToString(12.5f), "12.5");
    EXPECT_EQ(ofToString(0.0000123456f), "1.23456e-05");
    EXPECT_EQ(ofToString(1000000.0f), "1e+06");
    EXPECT_EQ(ofToString(42), "42");
    EXPECT_EQ(ofToString(-7), "-7");
    EXPECT_EQ(ofToString(0), "0");
}

TEST(Strings, Split) {
    using Pieces = std::vector<std::string>;
    struct Case {
        std::string source, delimiter;
        bool ignoreEmpty, trim;
        Pieces expected;
    };
    // Without ignoreEmpty, each delimiter splits, even at the ends, so an empty source gives one
    // empty piece. An empty delimiter returns the source whole. Trim strips spaces and tabs from
    // each piece before empty pieces are dropped, so " : " becomes an empty piece that ignoreEmpty
    // then removes.
    const std::vector<Case> cases = {
        {"Anna:Novak", ":", false, false, {"Anna", "Novak"}},
        {"Anna", ":", false, false, {"Anna"}},
        {"Anna::Novak", ":", false, false, {"Anna", "", "Novak"}},
        {":Anna:", ":", false, false, {"", "Anna", ""}},
        {"Anna:", ":", false, false, {"Anna", ""}},
        {"", ":", false, false, {""}},
        {" Anna : Novak\t", ":", false, false, {" Anna ", " Novak\t"}},
        {"a, b, c", ", ", false, false, {"a", "b", "c"}},
        {"abc", "", false, false, {"abc"}},
        {"a::b:", ":", true, false, {"a", "b"}},
        {"", ":", true, false, {}},
        {" a \t: b ", ":", false, true, {"a", "b"}},
        {" a : : b", ":", false, true, {"a", "", "b"}},
        {" a : : b", ":", true, true, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.source << "\" at \"" << c.delimiter << "\" ignoreEmpty "
                                        << c.ignoreEmpty << " trim " << c.trim);
        EXPECT_EQ(ofSplitString(c.source, c.delimiter, c.ignoreEmpty, c.trim), c.expected);
    }
}

TEST(Strings, IsStringInStringIsCaseSensitive) {
    EXPECT_TRUE(ofIsStringInString("FaceTime HD Camera", "FaceTime"));
    EXPECT_FALSE(ofIsStringInString("facetime camera", "FaceTime"));
    EXPECT_FALSE(ofIsStringInString("USB Camera", "FaceTime"));
    // An empty search string is found in any string.
    EXPECT_TRUE(ofIsStringInString("abc", ""));
}

// ---------------------------------------------------------------------------
// Clock

class DrivenClock : public testing::Test {
protected:
    // Going back to real time after every test keeps a frozen or driven clock from reaching later
    // tests, even when an assertion fails.
    void TearDown() override { ofTestUseRealTime(); }
};

TEST_F(DrivenClock, SetTimeFreezesTheClock) {
    ofTestSetTime(12.5);
    EXPECT_FLOAT_EQ(ofGetElapsedTimef(), 12.5f);
    EXPECT_EQ(ofGetElapsedTimeMillis(), 12500u);
    // A real sleep while the time is set must not move the clock.
    ofSleepMillis(5);
    EXPECT_FLOAT_EQ(ofGetElapsedTimef(), 12.5f);
    EXPECT_EQ(ofGetElapsedTimeMillis(), 12500u);
}

TEST_F(DrivenClock, AdvanceMovesOnInWholeMilliseconds) {
    ofTestSetTime(10);
    // 10 s plus 0.249 s reads as 10249 ms; one more millisecond reaches 10250.
    ofTestAdvanceTime(0.249);
    EXPECT_EQ(ofGetElapsedTimeMillis(), 10249u);
    EXPECT_FLOAT_EQ(ofGetElapsedTimef(), 10.249f);
    ofTestAdvanceTime(0.001);
    EXPECT_EQ(ofGetElapsedTimeMillis(), 10250u);
    // Setting the time works backwards as well as forwards.
    ofTestSetTime(0);
    EXPECT_EQ(ofGetElapsedTimeMillis(), 0u);
    EXPECT_FLOAT_EQ(ofGetElapsedTimef(), 0.0f);
}

TEST_F(DrivenClock, AdvancesFromSeveralThreadsAllCount) {
    // Four threads each add 1000 × 1 ms, so 1000 + 4000 = 5000 ms. Any lost update between threads
    // would show a smaller count.
    ofTestSetTime(1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) ofTestAdvanceTime(0.001);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(ofGetElapsedTimeMillis(), 5000u);
}

TEST_F(DrivenClock, RealTimeResumesAndRuns) {
    ofTestSetTime(1000);
    ofTestUseRealTime();
    const uint64_t before = ofGetElapsedTimeMillis();
    // 1000 s is 1000000 ms, so a value below that shows the set time was dropped when real time
    // resumed.
    EXPECT_LT(before, 1000000u);
    ofSleepMillis(20);
    // A 20 ms sleep must move the real clock at least 20 ms, in both milliseconds and float
    // seconds.
    EXPECT_GE(ofGetElapsedTimeMillis(), before + 20);
    EXPECT_GE(ofGetElapsedTimef(), static_cast<float>(before + 20) / 1000.0f);
}

// ---------------------------------------------------------------------------
// Log

TEST(Log, LineFormats) {
    struct Case {
        const char* name;
        std::function<void()> write;
        std::string out, err;
    };
    // Notices go to stdout and warnings and worse to stderr. The level tag is padded to seven
    // characters, and a module name is followed by ": ". Verbose and silent messages print nothing
    // at the level these tests run with.
    const std::vector<Case> cases = {
        {"notice", [] { ofLog() << "loaded guis"; }, "[notice ] loaded guis\n", ""},
        {"pieces without spaces", [] { ofLog() << "zoomStage " << 2; }, "[notice ] zoomStage 2\n", ""},
        {"empty notice", [] { ofLog(); }, "[notice ] \n", ""},
        {"notice with module", [] { ofLogNotice("grid") << "ready"; }, "[notice ] grid: ready\n", ""},
        {"warning", [] { ofLogWarning("camera") << "slow"; }, "", "[warning] camera: slow\n"},
        {"error", [] { ofLogError("FaceTracker") << "no model"; }, "", "[ error ] FaceTracker: no model\n"},
        {"error without module", [] { ofLog(OF_LOG_ERROR) << "bad"; }, "", "[ error ] bad\n"},
        {"fatal", [] { ofLogFatalError("ofThreadErrorLogger::exception") << "boom"; }, "",
         "[ fatal ] ofThreadErrorLogger::exception: boom\n"},
        {"verbose is dropped", [] { ofLog(OF_LOG_VERBOSE, "x") << "hidden"; }, "", ""},
        {"silent is dropped", [] { ofLog(OF_LOG_SILENT) << "hidden"; }, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both streams are captured before the write and read back after it, which ends the
        // capture, so each row starts with empty output.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        c.write();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
    }
}

TEST(Log, LinesFromSeveralThreadsStayWhole) {
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // 4 threads × 200 lines gives the 800 lines counted below.
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) ofLog() << "thread " << t << " line " << i << " end";
        });
    }
    for (std::thread& t : threads) t.join();
    std::istringstream lines(testing::internal::GetCapturedStdout());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // rfind with position 0 is a starts-with test. Together with the " end" check, it shows no
        // line mixes pieces from two threads.
        EXPECT_EQ(line.rfind("[notice ] thread ", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 4), " end") << line;
    }
    // Exactly 800 lines means no line was lost or split in two.
    EXPECT_EQ(count, 800);
}
