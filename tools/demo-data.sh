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

# A checksum of a step's recipe: the files and arguments its output depends
# on (the tools' sources, not their binaries, so that a relink or another
# build folder does not redo the step).
recipe_sum() {
  {
    local item
    for item in "$@"; do
      if [[ -f "$item" ]]; then sha256sum "$item"; else echo "$item"; fi
    done
  } | sha256sum | cut -d' ' -f1
}

# True when the marker file holds the checksum.
up_to_date() {
  local marker=$1 sum=$2
  [[ -f "$marker" && "$(cat "$marker")" == "$sum" ]]
}

# ---------------------------------------------------------------------------
# Steps

folders() {
  # GUIs/ must exist for the panels to be saved.
  mkdir -p "$data/model" "$data/GUIs"
}

panels() {
  # The demo's panel files for a 1920 x 1080 screen, where GUIs/ has none of that name.
  tools/demo-panels.sh "$data"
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
  local photos="$shared/london/neutral" maker sum
  sum=$(recipe_sum "$list" tools/make_portraits.cpp)
  up_to_date "$stamp" "$sum" && return 0
  maker=$(tool make_portraits)
  if [[ ! -d "$photos" ]]; then
    echo "demo-data: the photo folder $photos is missing" >&2
    exit 1
  fi
  rm -rf "$data/portraits"
  mkdir -p "$data/portraits"
  "$maker" "$photos" "$list" "$data/portraits"
  echo "$sum" >"$stamp"
}

training() {
  # The recognizer's training folder and stored model, trained on the
  # students' neutral photos placed into camera frames (about two and a half
  # minutes on two cores). Rebuilt when the student list, the trainer's source
  # or the crop recipe changes.
  local folder="Pemdrix_rot+crop" model="model_eigen_500_Pemdrix_rot+crop.yml"
  local list=tools/demo-students.txt marker="$data/.training-recipe" trainer args sum
  args=(--students "$list" --photos "$shared/london/neutral" --suffix _03.jpg --backgrounds "$shared/backgrounds"
        --data "$data" --folder "$folder" --max-faces 500 --landmarks /usr/share/dlib/shape_predictor_68_face_landmarks.dat)
  sum=$(recipe_sum "$list" tools/train_faces.cpp tools/train_faces_*.h addons/FaceRecognizer/src/FaceInput.h \
    addons/FaceRecognizer/src/FaceInput.cpp "${args[@]}")
  if [[ -f "$data/$model" && -d "$data/$folder" ]] && up_to_date "$marker" "$sum"; then
    return 0
  fi
  trainer=$(tool train_faces)
  echo "demo-data: training the recognizer on $(grep -c . "$list") students"
  rm -f "$marker"
  "$trainer" "${args[@]}" >/dev/null
  echo "$sum" >"$marker"
}

streams() {
  # Recorded camera streams for running without a camera and for checks by
  # hand, all recorded sideways as the installation's camera sees the scene
  # (the default "rotate cam" of 1 turns them upright). They show the
  # students' smiling photos, which the recognizer was not trained on.
  #   demo.avi         the demo scenario: faces come and go with long absences, two at once near the end (60 s)
  #   one-student.avi  one student for 10 s
  #   still.avi        one student who does not move, 5 s
  local list=tools/demo-students.txt out="$data/streams" marker="$data/streams/.recipe" maker sum
  sum=$(recipe_sum "$list" tools/make_streams.cpp streams-v1)
  up_to_date "$marker" "$sum" && return 0
  maker=$(tool make_streams)
  # make_streams draws its extra faces from <data>/london/neutral: a folder of
  # links to the students' smiling photos takes its place.
  local pool
  pool=$(mktemp -d)
  trap 'rm -rf "$pool"; trap - RETURN' RETURN
  mkdir -p "$pool/london/neutral"
  ln -s "$shared/backgrounds" "$pool/backgrounds"
  local id
  while read -r id; do
    if [[ -n "$id" ]]; then ln -s "$shared/london/smiling/${id}_08.jpg" "$pool/london/neutral/${id}_08.jpg"; fi
  done <"$list"
  local first second
  first=$(sed -n 1p "$list")
  second=$(sed -n 8p "$list")
  rm -rf "$out"
  mkdir -p "$out"
  echo "demo-data: recording the camera streams"
  "$maker" --out "$out/demo.avi" --kind demo --sideways --data "$pool" \
    --face "$pool/london/neutral/${first}_08.jpg" --background "$shared/backgrounds/forest-5524569_640.jpg" >/dev/null
  "$maker" --out "$out/one-student.avi" --kind face --sideways --data "$pool" \
    --face "$pool/london/neutral/${second}_08.jpg" --background "$shared/backgrounds/tree-736885_640.jpg" >/dev/null
  "$maker" --out "$out/still.avi" --kind still --sideways --data "$pool" \
    --face "$pool/london/neutral/${first}_08.jpg" --background "$shared/backgrounds/mountains-615428_640.jpg" >/dev/null
  echo "$sum" >"$marker"
}

# ---------------------------------------------------------------------------

folders
panels
landmark_model
fonts
portraits
training
streams
