#!/usr/bin/env bash
# Installs what is missing, builds, prepares the demo data folder and runs the
# installation. Without a camera it watches the recorded demo stream. Without
# a display it runs under a virtual one for a fixed time and writes
# screenshots to out/.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
# New build folders use Ninja, which builds independent targets in parallel.
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
tools/demo-data.sh

program=bin/ostravana
[[ -x "$program" ]] || program=build/tools/kitdemo

if ! ls /dev/video* >/dev/null 2>&1 && [[ -f data/streams/demo.avi ]]; then
  export KIT_CAMERA_SOURCE="$PWD/data/streams/demo.avi" KIT_CAMERA_LOOP=1
fi

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  exec "$program"
fi
exec tools/with-display.sh tools/headless-run.sh "$program" "${RUN_SECONDS:-75}" out
