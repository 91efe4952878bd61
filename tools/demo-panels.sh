#!/usr/bin/env bash
# Puts the demo's panel files (tools/demo-guis/, laid out for a 1920 x 1080
# screen) into a data folder's GUIs/. A file is copied only where GUIs/ holds
# no file of its name, so the operator's own settings are never overwritten,
# and only once for each version of the demo files, so a GUIs/ emptied to go
# back to the defaults stays empty.
#
#   tools/demo-panels.sh <data folder>
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
data=${1:?usage: tools/demo-panels.sh <data folder>}
demo="$repo/tools/demo-guis"
marker="$data/.demo-guis"

sum=$(cat "$demo"/gui_*.xml | sha256sum | cut -d' ' -f1)
[[ -f "$marker" && "$(cat "$marker")" == "$sum" ]] && exit 0

mkdir -p "$data/GUIs"
for file in "$demo"/gui_*.xml; do
  target="$data/GUIs/$(basename "$file")"
  # A link counts as the operator's file too, even one that points nowhere.
  [[ -e "$target" || -L "$target" ]] || cp "$file" "$target"
done
echo "$sum" >"$marker"
