// Face recognizer: the application's per-frame recognition step and the stored
// model's read at start-up, on a 500-image model of 150 x 150 real face crops built here.
#include "FaceRecognizer.h"
#include "ofApp.h"

#include "ofFileUtils.h"
#include "ofImage.h"
#include "ofxCv.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int modelFaces = 500;
const char* const folderName = "bench_faces";

// A temporary data folder holding 500 training crops of the London photos (100
// persons, 5 shifted crops each) and the model trained on them.
class BenchData {
public:
    BenchData() {
        std::string pattern = (fs::temp_directory_path() / "recognizer-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        root = pattern;
        ofSetDataPathRoot(root.string());
        writeCrops();
        FaceRecognizer trainer;
        trainer.setup(modelFaces, false, folderName);
    }
    ~BenchData() { fs::remove_all(root); }
    std::string modelPath() const {
        return (root / ("model_eigen_" + std::to_string(modelFaces) + "_" + folderName + ".yml")).string();
    }

private:
    void writeCrops() {
        std::vector<fs::path> photos;
        for (const auto& entry : fs::directory_iterator(std::string(SHARED_DATA_DIR) + "/london/neutral")) {
            if (entry.path().extension() == ".jpg") photos.push_back(entry.path());
        }
        std::sort(photos.begin(), photos.end());
        if (photos.size() < 100) throw std::runtime_error("fewer than 100 London photos");
        fs::create_directories(root / folderName);
        const int shifts[] = {0, -4, 4, -8, 8};
        for (std::size_t person = 0; person < 100; ++person) {
            const cv::Mat photo = cv::imread(photos[person].string(), cv::IMREAD_GRAYSCALE);
            for (int k = 0; k < 5; ++k) {
                cv::Mat crop;
                cv::resize(photo(cv::Rect(180 + shifts[k], 180, 240, 240)), crop, cv::Size(150, 150));
                const std::string name = photos[person].stem().string().substr(0, 6) + "_" + std::to_string(k) + ".tiff";
                cv::imwrite((root / folderName / name).string(), crop);
            }
        }
    }

    fs::path root;
};

BenchData& benchData() {
    static BenchData data;
    return data;
}

// A 480 x 640 RGB camera frame (one quarter turn) with a face at faceBox.
const ofRectangle faceBox(144, 224, 192, 192);

ofImage cameraFrame() {
    ofImage photo;
    if (!photo.load(std::string(SHARED_DATA_DIR) + "/london/smiling/001_08.jpg")) throw std::runtime_error("no photo");
    ofImage frame;
    frame.allocate(480, 640, OF_IMAGE_COLOR);
    cv::Mat frameMat = ofxCv::toCv(frame);
    frameMat.setTo(cv::Scalar(90, 100, 110));
    cv::resize(ofxCv::toCv(photo), frameMat(cv::Rect(0, 80, 480, 480)), cv::Size(480, 480));
    return frame;
}

// The installation's step for one frame with a face, run by the application
// itself: the crop at the face box, bilinear scaling to the recognizer's size,
// gray conversion, prediction and the turn's statistics.
void BM_RecognitionStep(benchmark::State& state) {
    benchData();
    auto app = std::make_unique<ofApp>();                 // value-initialised, as main() does
    app->recognizer.setup(modelFaces, true, folderName);
    std::ostringstream quiet;
    app->lookUpTable = ofApp::buildLookUpTable(app->recognizer.getUniquePersonCount(), quiet);
    app->faceImage.allocate(static_cast<int>(app->recognizer.getImageWidth()),
                            static_cast<int>(app->recognizer.getImageHeight()), OF_IMAGE_COLOR);
    app->camImage = cameraFrame();
    app->faceRect = ofRectangle(0, 0, 480, 640).getIntersection(faceBox);
    for (auto _ : state) {
        if (!app->cropFace()) {
            state.SkipWithError("empty face box");
            break;
        }
        app->recognizeFace();
        benchmark::DoNotOptimize(app->recognizer.getConfidence());
    }
}
BENCHMARK(BM_RecognitionStep)->Unit(benchmark::kMillisecond);

// The stored model alone: OpenCV's read of the YAML file.
void BM_ModelRead(benchmark::State& state) {
    const std::string path = benchData().modelPath();
    state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    for (auto _ : state) {
        cv::Ptr<cv::face::FaceRecognizer> model = cv::face::EigenFaceRecognizer::create(0, DBL_MAX);
        model->read(path);
        benchmark::DoNotOptimize(model.get());
    }
}
BENCHMARK(BM_ModelRead)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole start-up call: 500 training images listed and loaded, model read.
void BM_StartUp(benchmark::State& state) {
    benchData();
    for (auto _ : state) {
        FaceRecognizer recognizer;
        recognizer.setup(modelFaces, true, folderName);
        benchmark::DoNotOptimize(recognizer.getUniquePersonCount());
    }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
