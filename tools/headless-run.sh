#!/usr/bin/env bash
# Runs a program on the current (virtual) display for a fixed time, writes a
# screenshot of the screen to the output folder every few seconds, then ends
# the program as a closed window would (SIGTERM) and returns its exit status.
set -uo pipefail
program=$1 seconds=$2 out=$3
mkdir -p "$out"
rm -f "$out"/screenshot-*.png

"$program" &
pid=$!
shot=0
for ((t = 0; t < seconds; t++)); do
  sleep 1
  kill -0 $pid 2>/dev/null || break
  if (( t % 5 == 4 )); then
    shot=$((shot + 1))
    import -window root "$(printf '%s/screenshot-%02d.png' "$out" "$shot")" 2>/dev/null || true
  fi
done
kill -TERM $pid 2>/dev/null
wait $pid
status=$?
echo "ran $program for ${seconds}s; screenshots in $out/"
exit $status
