#include "frameTimes.h"

#include <cstdlib>

frameTimes::~frameTimes() {
    if (file) std::fclose(file);
}

void frameTimes::openFromEnvironment() {
    const char* path = std::getenv("OSTRAVANA_FRAME_TIMES");
    if (!path || !*path || file) return;
    file = std::fopen(path, "w");
    if (!file) return;
    // Line by line, so that a reader sees each turn as it ends (the start-up
    // bench waits for the first one).
    std::setvbuf(file, nullptr, _IOLBF, BUFSIZ);
    std::fputs("time\tface\tupdate\tdraw\tprepare\ttracking\tcrop\trecognition\tstages\tgrid\n", file);
}

void frameTimes::endTurn(float now, bool face) {
    if (!file) return;
    std::fprintf(file, "%.3f\t%d", now, face ? 1 : 0);
    for (double& ms : stageMs) {
        std::fprintf(file, "\t%.3f", ms);
        ms = 0;
    }
    std::fputc('\n', file);
}

// The clock is read only while timing is on.
frameTimes::scope::scope(frameTimes& times, stage s)
    : times(times.enabled() ? &times : nullptr), which(s),
      start(times.enabled() ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point()) {}

frameTimes::scope::~scope() {
    if (!times) return;
    times->add(which, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}
