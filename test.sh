#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, prepares
# the demo data folder and runs every test (under a virtual display when there
# is no display). With --sanitize (or OSTRAVANA_SANITIZE=1), as CI runs it, it
# then runs the threaded face tracker's tests again under ThreadSanitizer and
# all the tests under AddressSanitizer and UndefinedBehaviorSanitizer, each in
# a build of its own.
set -euo pipefail
cd "$(dirname "$0")"

sanitize=${OSTRAVANA_SANITIZE:-0}
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
  esac
done

# Each phase prints how long it took, to see where a slow machine spends its time.
phase() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "test.sh: $name took $((SECONDS - start)) s"
}

phase "installing" tools/install-deps.sh
jobs=$(nproc)
# New build folders use Ninja, which builds independent targets in parallel.
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DOSTRAVANA_WERROR=ON >/dev/null
# The demo data needs only the program's libraries and three tools: it is made
# while the tests and benchmarks build, which fills the cores its steps leave idle.
demo_data_beside_the_build() {
  local status=0 builder
  cmake --build build -j"$jobs" &
  builder=$!
  tools/demo-data.sh build || status=$?
  wait "$builder" || status=$?
  return "$status"
}
phase "building the program and the demo data tools" \
  cmake --build build -j"$jobs" --target ostravana make_portraits train_faces make_streams
phase "demo data, beside building the tests" demo_data_beside_the_build
phase "tests" tools/with-display.sh ctest --test-dir build --output-on-failure -j"$jobs"
if [[ "$sanitize" == 1 ]]; then
  phase "tracker tests under ThreadSanitizer" env TSAN_JOBS="$jobs" tools/tsan-tracker.sh
  phase "tests under AddressSanitizer" env SANITIZE_JOBS="$jobs" tools/sanitize-tests.sh
fi
