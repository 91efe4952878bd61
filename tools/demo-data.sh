#!/usr/bin/env bash
# Builds the generated parts of the demo data folder data/ (ignored by git).
# Idempotent and quick when everything is up to date.
#
#   tools/demo-data.sh [build folder]     (default: build)
#
# The build folder holds the built tools (tools/<name> inside it). The face
# photos come from the shared photo folder beside the repository.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
build="${1:-build}"
[[ "$build" = /* ]] || build="$repo/$build"
data=data

shared="$repo/../shared/data"
[[ -d "$shared" ]] || shared=/work/shared/data

# A tool from the build folder; stops with a clear message when it is not built.
tool() {
  local exe="$build/tools/$1"
  if [[ ! -x "$exe" ]]; then
    echo "demo-data: $exe is missing; build the project first" >&2
    exit 1
  fi
  echo "$exe"
}

# True when the target is missing or older than any of the sources.
stale() {
  local target=$1
  shift
  [[ -e "$target" ]] || return 0
  local src
  for src in "$@"; do
    [[ "$src" -nt "$target" ]] && return 0
  done
  return 1
}

# ---------------------------------------------------------------------------
# Steps

folders() {
  # GUIs/ starts empty so the panels can be saved.
  mkdir -p "$data/model" "$data/GUIs"
}

landmark_model() {
  # Landmark model from Debian's libdlib-data.
  local model=/usr/share/dlib/shape_predictor_68_face_landmarks.dat
  [[ -f "$data/model/shape_predictor_68_face_landmarks.dat" ]] || cp "$model" "$data/model/"
}

fonts() {
  # The original typefaces are not available: DejaVu Sans Condensed stands in,
  # under the file names the program asks for.
  local dejavu=/usr/share/fonts/truetype/dejavu
  [[ -f "$data/HELVETICALTSTD-COND.ttf" ]] || cp "$dejavu/DejaVuSansCondensed.ttf" "$data/HELVETICALTSTD-COND.ttf"
  [[ -f "$data/HELVETICALTSTD-BOLDCOND.ttf" ]] || cp "$dejavu/DejaVuSansCondensed-Bold.ttf" "$data/HELVETICALTSTD-BOLDCOND.ttf"
}

portraits() {
  # 43 students from the London Set's neutral photos, in the order of
  # tools/demo-students.txt; the folder is rebuilt whole when the list or the
  # tool changes.
  local list=tools/demo-students.txt stamp="$data/portraits/.complete"
  local photos="$shared/london/neutral" maker
  maker=$(tool make_portraits)
  stale "$stamp" "$list" "$maker" || return 0
  if [[ ! -d "$photos" ]]; then
    echo "demo-data: the photo folder $photos is missing" >&2
    exit 1
  fi
  rm -rf "$data/portraits"
  mkdir -p "$data/portraits"
  "$maker" "$photos" "$list" "$data/portraits"
  touch "$stamp"
}

# ---------------------------------------------------------------------------

folders
landmark_model
fonts
portraits
