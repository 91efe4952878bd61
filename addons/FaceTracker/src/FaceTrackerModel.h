#pragma once
// FaceTrackerModel: the two models of the face tracker, ready to be handed to
// FaceTracker::setup: dlib's built-in frontal face detector and the 68-point
// landmark model read from its file. Reading the landmark model is by far the
// slowest part of the tracker's set-up (about a second and a half for dlib's
// published file), so an owner can read it ahead, beside other work, and set
// the tracker up with the result later.
//
// Thread safety
// - load() may run on any thread, several at once: it reads only its own file
//   and dlib's built-in detector data, and writes no log and no shared state.
//   It reads the detector on a second thread of its own, beside the landmark
//   model, and returns (or throws) only after that thread has ended.
// - An object belongs to one thread at a time: the one that loaded it until it
//   is handed over (through a future, say), then the thread that moves it into
//   FaceTracker::setup, which is the main thread.

#include "FaceTrackerPredictor.h"

#include <dlib/image_processing/object_detector.h>
#include <dlib/image_processing/scan_fhog_pyramid.h>

#include <cstddef>
#include <string>

// dlib's frontal face detector type, spelled out: its own header also holds
// the detector's built-in data, which costs every file that includes it
// seconds to compile; only FaceTrackerModel.cpp reads that data.
using FaceTrackerDetector = dlib::object_detector<dlib::scan_fhog_pyramid<dlib::pyramid_down<6>>>;

class FaceTrackerModel {
public:
    // Reads the landmark model at landmarkModelPath (a data path, as given to
    // FaceTracker::setup) and the face detector. A missing file is no error
    // here: isFound() is false, nothing is read, and FaceTracker::setup
    // reports it where the set-up happens. A file that is not a dlib shape
    // predictor throws dlib::serialization_error naming the path, with dlib's
    // own text on the same line.
    static FaceTrackerModel load(const std::string& landmarkModelPath);

    const std::string& getPath() const;                    // as given to load()
    bool isFound() const;                                  // the landmark model file exists
    std::size_t getLandmarkCount() const;                  // points per face; 0 without a model

private:
    friend class FaceTracker;                              // moves the models into itself in setup()

    std::string path;
    bool found = false;
    FaceTrackerDetector faceDetector;
    FaceTrackerPredictor landmarkPredictor;
};
