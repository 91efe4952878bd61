#!/usr/bin/env bash
# Builds the face tracker's tests with ThreadSanitizer in build-tsan and runs
# them (CTest label "tracker"). Any data race or lock-order report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-tsan
jobs=${TSAN_JOBS:-3}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTRAVANA_TSAN=ON -DOSTRAVANA_BENCH=OFF -DOSTRAVANA_WERROR=ON >/dev/null

targets=()
for src in tests/tracker/test_*.cpp; do
  targets+=("tracker_$(basename "$src" .cpp)")
done
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

# Races inside uninstrumented system libraries (their own thread pools) are
# suppressed by name in the suppressions file; ours are not.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tracker/tsan.supp ${TSAN_OPTIONS:-}"
tools/with-display.sh ctest --test-dir "$build" -L tracker --output-on-failure -j"$jobs"
