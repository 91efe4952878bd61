#!/usr/bin/env bash
# Builds the generated parts of the demo data folder data/ (ignored by git).
# Idempotent and quick when everything is up to date.
set -euo pipefail
cd "$(dirname "$0")/.."
data=data

mkdir -p "$data/model" "$data/GUIs"

# Landmark model from Debian's libdlib-data.
model=/usr/share/dlib/shape_predictor_68_face_landmarks.dat
[[ -f "$data/model/shape_predictor_68_face_landmarks.dat" ]] || cp "$model" "$data/model/"

# The original typefaces are not available: DejaVu Sans Condensed stands in,
# under the file names the program asks for.
fonts=/usr/share/fonts/truetype/dejavu
[[ -f "$data/HELVETICALTSTD-COND.ttf" ]] || cp "$fonts/DejaVuSansCondensed.ttf" "$data/HELVETICALTSTD-COND.ttf"
[[ -f "$data/HELVETICALTSTD-BOLDCOND.ttf" ]] || cp "$fonts/DejaVuSansCondensed-Bold.ttf" "$data/HELVETICALTSTD-BOLDCOND.ttf"
