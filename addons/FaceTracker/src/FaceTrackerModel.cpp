#include "FaceTrackerModel.h"

#include "ofFileUtils.h"
#include "ofUtils.h"

#include <dlib/image_processing/frontal_face_detector.h>

#include <future>

namespace {

// The lines of a text, each trimmed, joined by single spaces.
std::string oneLine(const std::string& text) {
    std::string joined;
    for (const std::string& line : ofSplitString(text, "\n", true, true)) {
        joined += (joined.empty() ? "" : " ") + line;
    }
    return joined;
}

}  // namespace

// The two reads take about as long as each other, so the detector's runs on
// a thread of its own beside the landmark model's. Leaving by an error waits
// for it (the future's destructor).
FaceTrackerModel FaceTrackerModel::load(const std::string& landmarkModelPath) {
    FaceTrackerModel model;
    model.path = landmarkModelPath;
    const ofFile modelFile(landmarkModelPath, ofFile::ReadOnly, true);
    model.found = modelFile.exists();
    if (!model.found) return model;
    std::future<FaceTrackerDetector> detector =
        std::async(std::launch::async, [] { return dlib::get_frontal_face_detector(); });
    try {
        dlib::deserialize(modelFile.path()) >> model.landmarkPredictor;
    } catch (const dlib::serialization_error& e) {
        // dlib's text spans several lines; start-up errors are reported as one.
        throw dlib::serialization_error("FaceTracker: landmark model " + landmarkModelPath +
                                        " cannot be read: " + oneLine(e.what()));
    }
    model.faceDetector = detector.get();
    return model;
}

const std::string& FaceTrackerModel::getPath() const { return path; }

bool FaceTrackerModel::isFound() const { return found; }

std::size_t FaceTrackerModel::getLandmarkCount() const {
    return static_cast<std::size_t>(landmarkPredictor.num_parts());
}
