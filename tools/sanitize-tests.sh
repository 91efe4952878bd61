#!/usr/bin/env bash
# Builds the unit tests of every component (labels kit, tracker, recognizer
# and app) with AddressSanitizer (with its leak checker) and
# UndefinedBehaviorSanitizer in build-asan and runs them there: any memory
# error, leak or undefined behaviour fails the test program it happens in.
# Each test program is one ctest test that runs all its cases in one process
# (see tests/CMakeLists.txt); gtest's output names the failing case. The
# scenario tests (label e2e) are not built here: they run the whole program
# against real time, which the instrumented build (two to three times slower)
# cannot keep, and the application tests already drive the same code in
# process under the sanitizers.
#
#   tools/sanitize-tests.sh [extra ctest arguments, e.g. -L app]
#   GTEST_FILTER=<cases> tools/sanitize-tests.sh -R <program>   (some cases)
#
# A test bound to real time is left out (see below).
#
# SANITIZE_JOBS sets the parallel build and test jobs (default: the cores).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-asan
jobs=${SANITIZE_JOBS:-$(nproc)}

export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTRAVANA_ASAN=ON -DOSTRAVANA_BENCH=OFF \
  -DOSTRAVANA_WERROR=ON -DOSTRAVANA_BIN_DIR="$PWD/$build/bin" >/dev/null
labels=(kit tracker recognizer app)
start=$SECONDS
cmake --build "$build" -j"$jobs" --target "${labels[@]/%/_tests}"
echo "sanitize-tests: building took $((SECONDS - start)) s"

# System libraries that are loaded at run time and unloaded again (Mesa's
# driver when the window closes, OpenCV's camera back-ends) leave memory
# behind that only their own, then unmapped, globals pointed to: the leak
# check would report it with a wrong library name or none, so that no
# suppression could name it. A preloaded dlclose() that does nothing keeps
# every library mapped until the end; its leaks then name their library.
keep="$build/keep-libraries.so"
if [[ ! -f "$keep" || "$0" -nt "$keep" ]]; then
  printf '%s\n' '#include <dlfcn.h>' 'extern "C" int dlclose(void*) { return 0; }' |
    c++ -x c++ -shared -fPIC -O2 -o "$keep" -
fi
export LD_PRELOAD="$PWD/$keep${LD_PRELOAD:+ $LD_PRELOAD}"

# Leaks inside uninstrumented system libraries are suppressed by library in
# the suppressions file; ours are not. Undefined behaviour halts at once
# (the build also makes it unrecoverable). The preloaded library comes before
# the sanitizer runtime, which is harmless as it allocates nothing. GCC 12's
# leak checker crashes on this glibc while scanning the thread-local storage
# of libraries loaded at run time unless it leaves __tls_get_addr alone.
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 check_initialization_order=1 strict_init_order=1 detect_stack_use_after_return=1 verify_asan_link_order=0 intercept_tls_get_addr=0 ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"
# Left out: a test that holds the program to a real-time limit which the
# instrumented build (two to three times slower) cannot keep: the detector
# catching up with a moving face within half a stage. The normal test run
# checks it.
slow=TrackingRun.FaceIsFoundAndFollowedUnderOneLabel
filter=${GTEST_FILTER:-*}
if [[ "$filter" == *-* ]]; then filter+=":$slow"; else filter+="-$slow"; fi
export GTEST_FILTER=$filter
only=$(IFS='|'; echo "^(${labels[*]})\$")
tools/with-display.sh ctest --test-dir "$build" --output-on-failure -j"$jobs" -L "$only" "$@"
