#!/usr/bin/env bash
# Builds the threaded face tracker's tests with ThreadSanitizer in build-tsan
# and runs them. Any data race or lock-order report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-tsan
jobs=${TSAN_JOBS:-3}
target=tracker_test_face_tracker

export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTRAVANA_TSAN=ON -DOSTRAVANA_BENCH=OFF -DOSTRAVANA_WERROR=ON >/dev/null
start=$SECONDS
cmake --build "$build" -j"$jobs" --target "$target"
echo "tsan-tracker: building took $((SECONDS - start)) s"

# Races inside uninstrumented system libraries (their own thread pools) are
# suppressed by name in the suppressions file; ours are not. Mesa's software
# renderer runs single-threaded here so its worker threads stay out of the run.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tracker/tsan.supp ${TSAN_OPTIONS:-}"
export LP_NUM_THREADS=0
# The tests are split into one shard per job (gtest's sharding), each a
# process of its own beside the others; the run fails when any shard fails.
shards=$jobs
pids=()
for ((shard = 0; shard < shards; shard++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard tools/with-display.sh "$build/tests/$target" --gtest_brief=1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
