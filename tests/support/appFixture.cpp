// The application tests' tiny recognizer, built once per test program: real
// face crops found by dlib's detector and cut with the application's recipe,
// trained into a stored model. Kept out of appFixture.h so that the detector's
// templates are compiled here once rather than in every test file.

#include "appFixture.h"

#include "FaceInput.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv.h>

namespace apptest {
namespace {

cv::Rect detectFace(const cv::Mat& bgr) {
    cv::Mat gray;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    static dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    const std::vector<dlib::rectangle> faces = detector(dlib::cv_image<unsigned char>(gray));
    if (faces.empty()) throw std::runtime_error("no face in a fixture photo");
    const dlib::rectangle& f = faces.front();
    const cv::Rect box(static_cast<int>(f.left()), static_cast<int>(f.top()), static_cast<int>(f.width()),
                       static_cast<int>(f.height()));
    return box & cv::Rect(0, 0, bgr.cols, bgr.rows);
}

// The face box shifted by (dx, dy) pixels and cut with the application's own
// recipe into the 150 x 150 gray input.
cv::Mat faceCrop(const cv::Mat& bgr, cv::Rect box, int dx, int dy) {
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    box += cv::Point(dx, dy);
    return faceInputCrop(rgb, ofRectangle(static_cast<float>(box.x), static_cast<float>(box.y),
                                          static_cast<float>(box.width), static_cast<float>(box.height)),
                         150);
}

// Built once per test program, removed when it ends.
class RecognizerData {
public:
    RecognizerData() : root(makeTempFolder("ostravana-app-model")) { detail::buildRecognizerData(root); }
    ~RecognizerData() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    const fs::path root;
};

}  // namespace

namespace detail {

// Builds the training folder and trains the model into `root`.
void buildRecognizerData(const fs::path& root) {
    struct File {
        const char* name;
        const std::string& person;
        int dx, dy;
    };
    // Runs by 6-character prefix: run000 {other, known, known}, run001
    // {known, other, other}, run002 {other}: labels 0, 1, 1, 1, 2, 2, 2.
    const File files[] = {
        {"run000_0.tiff", otherPerson, 0, 0}, {"run000_1.tiff", knownPerson, 3, 0},
        {"run000_2.tiff", knownPerson, -3, 2}, {"run001_0.tiff", knownPerson, 0, 0},
        {"run001_1.tiff", otherPerson, 3, 0}, {"run001_2.tiff", otherPerson, -3, 2},
        {"run002_0.tiff", otherPerson, 0, -3},
    };
    const fs::path folder = root / "Pemdrix_rot+crop";
    fs::create_directories(folder);
    for (const File& f : files) {
        const cv::Mat photo = sharedPhoto("london/neutral/" + f.person + "_03.jpg");
        if (!cv::imwrite((folder / f.name).string(), faceCrop(photo, detectFace(photo), f.dx, f.dy))) {
            throw std::runtime_error(std::string("cannot write ") + f.name);
        }
    }
    ofSetDataPathRoot(root.string());
    CoutCapture quiet;
    FaceRecognizer trainer;
    trainer.setup(500, false, "Pemdrix_rot+crop");
}

const fs::path& recognizerData() {
    static const fs::path root = [] {
        if (const char* shared = std::getenv("OSTRAVANA_TEST_RECOGNIZER")) {
            if (!fs::exists(fs::path(shared) / "model_eigen_500_Pemdrix_rot+crop.yml"))
                throw std::runtime_error(std::string("no recognizer model in ") + shared);
            return fs::path(shared);
        }
        static const RecognizerData ownData;
        return ownData.root;
    }();
    return root;
}

}  // namespace detail
}  // namespace apptest
