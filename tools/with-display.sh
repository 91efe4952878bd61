#!/usr/bin/env bash
# Runs a command with a display: the current one when it answers, otherwise a
# virtual one (Xvfb, 1920x1080x24) that lives as long as the command. Xvfb
# picks a free display number itself (-displayfd), so parallel runs never share one.
set -uo pipefail

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi

numberFile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [[ -s "$numberFile" ]] && break
  kill -0 $xvfb_pid 2>/dev/null || break
  sleep 0.1
done
number=$(tr -d '[:space:]' <"$numberFile")
rm -f "$numberFile"
if [[ -z "$number" ]] || ! kill -0 $xvfb_pid 2>/dev/null; then
  kill $xvfb_pid 2>/dev/null
  echo "with-display: could not start a virtual display" >&2
  exit 1
fi

export DISPLAY=":$number"
"$@"
status=$?
kill $xvfb_pid 2>/dev/null
wait $xvfb_pid 2>/dev/null
exit $status
