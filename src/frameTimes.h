#pragma once
// Per-turn timing of the application's stages for measuring the frame budget.
// When the environment variable OSTRAVANA_FRAME_TIMES names a file, every
// turn appends one line to it, written out as the turn ends (the start-up
// bench waits for the first): the time since launch in seconds, whether a
// face was found, then the whole
// update and draw and each stage within them, in milliseconds. Otherwise
// nothing is measured or written.
//
// Thread safety: none; the main thread measures and writes.

#include <chrono>
#include <cstdio>
#include <string>

class frameTimes {
public:
    enum stage { update, draw, prepare, tracking, crop, recognition, stages, grid, stageCount };

    frameTimes() = default;
    ~frameTimes();
    frameTimes(const frameTimes&) = delete;
    frameTimes& operator=(const frameTimes&) = delete;

    void openFromEnvironment();                            // OSTRAVANA_FRAME_TIMES, if set
    bool enabled() const { return file != nullptr; }
    void add(stage s, double ms) { stageMs[s] += ms; }
    // Writes the turn's line and starts the next turn from zero.
    void endTurn(float now, bool face);

    // Measures the scope into a stage (or nowhere when timing is off).
    class scope {
    public:
        scope(frameTimes& times, stage s);
        ~scope();
        scope(const scope&) = delete;
        scope& operator=(const scope&) = delete;

    private:
        frameTimes* times;
        stage which;
        std::chrono::steady_clock::time_point start;
    };

private:
    std::FILE* file = nullptr;
    double stageMs[stageCount] = {};
};
