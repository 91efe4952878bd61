// Face recognizer: the application's per-frame recognition steps, the stored
// model's read and the recognizer's set-up, on a 500-image model of 150 x 150
// real face crops built here. Each figure is measured beside OpenCV's own path
// in the same run, and the two are printed with their ratio at the end, as
// these machines are noisy. A check that follows compares every prediction
// with OpenCV's on the London photos through the application's crop, on the
// model built here and, when RECOGNIZER_DEMO_DATA names a data folder holding
// the demo model and its training folder, on the demo model.
#include "EigenfacesFile.h"
#include "FaceInput.h"
#include "FaceRecognizer.h"
#include "studentVote.h"

#include "ofFileUtils.h"
#include "ofImage.h"
#include "ofxCv.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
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

// A 480 x 640 RGB camera frame (one quarter turn) with the photo's face at faceBox.
const ofRectangle faceBox(144, 224, 192, 192);

ofImage cameraFrame(const std::string& photoPath) {
    ofImage photo;
    if (!photo.load(photoPath)) throw std::runtime_error("no photo " + photoPath);
    ofImage frame;
    frame.allocate(480, 640, OF_IMAGE_COLOR);
    cv::Mat frameMat = ofxCv::toCv(frame);
    frameMat.setTo(cv::Scalar(90, 100, 110));
    cv::resize(ofxCv::toCv(photo), frameMat(cv::Rect(0, 80, 480, 480)), cv::Size(480, 480));
    return frame;
}

// ---------------------------------------------------------------------------
// Timing: each benchmark keeps the median of its iterations, printed with its
// counterpart on OpenCV's path at the end.

using Clock = std::chrono::steady_clock;

std::map<std::string, double>& medians() {
    static std::map<std::string, double> table;
    return table;
}

template <typename Step>
void timeIterations(benchmark::State& state, const std::string& figure, Step step) {
    std::vector<double> times;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (times.empty()) return;
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    medians()[figure] = times[times.size() / 2];
}

// The application's recognition steps for a frame with a face, with the
// parts they work on: the crop at the face box scaled into the face image
// (FaceInput), its gray conversion, the prediction and the vote.
struct RecognitionSteps {
    FaceRecognizer recognizer;
    studentVote vote;
    ofImage camImage;                                      // the prepared frame
    ofRectangle faceRect;
    ofImage faceImage;
    cv::Mat crop;
    cv::Mat gray;

    bool cropFace() {
        if (!faceInputScale(ofxCv::toCv(camImage), faceRect, faceImage, crop)) return false;
        faceImage.update();
        return true;
    }
    void recognizeFace() {
        faceInputGray(faceImage, gray);
        recognizer.update(gray);
        vote.recordPrediction(
            {recognizer.getPrediction(), recognizer.getConfidence(), recognizer.getUniquePersonCount()});
    }
};

// The steps with the recognizer set up on the bench model and a frame with a
// face; one per thread count, as OpenCV's pool is set before use.
std::unique_ptr<RecognitionSteps> stepsWithFace(const std::string& folder, const std::string& photoPath) {
    auto steps = std::make_unique<RecognitionSteps>();
    steps->recognizer.setup(modelFaces, true, folder);
    std::ostringstream quiet;
    steps->vote.setup(steps->recognizer.getUniquePersonCount(), quiet);
    steps->faceImage.allocate(static_cast<int>(steps->recognizer.getImageWidth()),
                            static_cast<int>(steps->recognizer.getImageHeight()), OF_IMAGE_COLOR);
    steps->camImage = cameraFrame(photoPath);
    steps->faceRect = ofRectangle(0, 0, 480, 640).getIntersection(faceBox);
    return steps;
}

cv::Ptr<cv::face::EigenFaceRecognizer> readByOpenCv(const std::string& path) {
    cv::Ptr<cv::face::EigenFaceRecognizer> model = cv::face::EigenFaceRecognizer::create(0, DBL_MAX);
    model->read(path);
    return model;
}

const std::string benchPhoto = std::string(SHARED_DATA_DIR) + "/london/smiling/001_08.jpg";

// The installation's steps for one frame with a face, as the application runs
// them: the crop at the face box, bilinear scaling to the recognizer's size,
// gray conversion, prediction and the turn's statistics.
void BM_RecognitionStep(benchmark::State& state) {
    benchData();
    cv::setNumThreads(static_cast<int>(state.range(0)));
    const auto steps = stepsWithFace(folderName, benchPhoto);
    timeIterations(state, "recognition step, " + std::to_string(state.range(0)) + " threads", [&] {
        if (!steps->cropFace()) throw std::runtime_error("empty face box");
        steps->recognizeFace();
        benchmark::DoNotOptimize(steps->recognizer.getConfidence());
    });
}
BENCHMARK(BM_RecognitionStep)->Arg(8)->Arg(2)->Unit(benchmark::kMillisecond);

// The same crop, then OpenCV's predict on a model OpenCV read.
void BM_RecognitionStepOpenCv(benchmark::State& state) {
    benchData();
    cv::setNumThreads(static_cast<int>(state.range(0)));
    static const auto model = readByOpenCv(benchData().modelPath());
    const auto steps = stepsWithFace(folderName, benchPhoto);
    cv::Mat gray;
    timeIterations(state, "recognition step, " + std::to_string(state.range(0)) + " threads/OpenCV", [&] {
        if (!steps->cropFace()) throw std::runtime_error("empty face box");
        faceInputGray(steps->faceImage, gray);
        int label = 0;
        double distance = 0;
        model->predict(gray, label, distance);
        benchmark::DoNotOptimize(distance);
    });
}
BENCHMARK(BM_RecognitionStepOpenCv)->Arg(8)->Arg(2)->Unit(benchmark::kMillisecond);

// The stored model alone, with the recognizer's reader and with OpenCV's.
void BM_ModelRead(benchmark::State& state) {
    const std::string path = benchData().modelPath();
    state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    cv::setNumThreads(-1);
    timeIterations(state, "model read", [&] {
        cv::Ptr<cv::face::EigenFaceRecognizer> model = cv::face::EigenFaceRecognizer::create(0, DBL_MAX);
        readEigenfacesModel(*model, path);
        benchmark::DoNotOptimize(model.get());
    });
}
BENCHMARK(BM_ModelRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ModelReadOpenCv(benchmark::State& state) {
    const std::string path = benchData().modelPath();
    timeIterations(state, "model read/OpenCV", [&] { benchmark::DoNotOptimize(readByOpenCv(path).get()); });
}
BENCHMARK(BM_ModelReadOpenCv)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole start-up call: 500 training images listed and loaded, model read
// and laid out for prediction.
void BM_StartUp(benchmark::State& state) {
    benchData();
    cv::setNumThreads(-1);
    timeIterations(state, "set-up", [&] {
        FaceRecognizer recognizer;
        recognizer.setup(modelFaces, true, folderName);
        benchmark::DoNotOptimize(recognizer.getUniquePersonCount());
    });
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same images loaded by the recognizer, the model read by OpenCV.
void BM_StartUpOpenCv(benchmark::State& state) {
    const std::string path = benchData().modelPath();
    timeIterations(state, "set-up/OpenCV", [&] {
        FaceRecognizer recognizer;
        recognizer.loadTrainingImages(folderName, modelFaces);
        benchmark::DoNotOptimize(readByOpenCv(path).get());
    });
}
BENCHMARK(BM_StartUpOpenCv)->Unit(benchmark::kMillisecond)->Iterations(3);

void printRatios() {
    std::printf("\n%-34s %12s %12s %8s\n", "median of", "recognizer", "OpenCV", "ratio");
    for (const auto& [figure, ms] : medians()) {
        const auto other = medians().find(figure + "/OpenCV");
        if (other == medians().end()) continue;
        std::printf("%-34s %9.3f ms %9.3f ms %8.4f\n", figure.c_str(), ms, other->second, ms / other->second);
    }
}

// ---------------------------------------------------------------------------
// Label identity: every London photo, neutral and smiling, pasted into the
// frame and cut at the face box and at boxes moved around it; the
// recognizer's answer against OpenCV's predict on the same gray face.

struct Identity {
    int faces = 0;
    int sameLabel = 0;
    double worstRelative = 0;
};

Identity compareWithOpenCv(RecognitionSteps& steps, const cv::face::FaceRecognizer& model) {
    Identity result;
    const std::string london = std::string(SHARED_DATA_DIR) + "/london/";
    std::vector<std::string> photos;
    for (const char* set : {"neutral", "smiling"}) {
        for (const auto& entry : fs::directory_iterator(london + set)) {
            if (entry.path().extension() == ".jpg") photos.push_back(entry.path().string());
        }
    }
    std::sort(photos.begin(), photos.end());
    cv::Mat gray;
    for (const std::string& photo : photos) {
        steps.camImage = cameraFrame(photo);
        for (const int dx : {-12, 0, 12}) {
            for (const int dy : {-12, 0, 12}) {
                steps.faceRect = ofRectangle(faceBox.x + dx, faceBox.y + dy, faceBox.width, faceBox.height);
                if (!steps.cropFace()) continue;
                faceInputGray(steps.faceImage, gray);
                int label = 0;
                double distance = 0;
                model.predict(gray, label, distance);
                steps.recognizer.update(gray);
                ++result.faces;
                if (steps.recognizer.getPrediction() == label) ++result.sameLabel;
                result.worstRelative =
                    std::max(result.worstRelative, std::abs(steps.recognizer.getConfidence() - distance) / distance);
            }
        }
    }
    return result;
}

void printIdentity(const std::string& what, const Identity& identity) {
    std::printf("%-34s %d faces, %d with OpenCV's label, distances within %.2e of OpenCV's\n", what.c_str(),
                identity.faces, identity.sameLabel, identity.worstRelative);
}

void checkIdentity() {
    std::printf("\nlabel identity with OpenCV's predict\n");
    cv::setNumThreads(-1);
    {
        const auto steps = stepsWithFace(folderName, benchPhoto);
        printIdentity("bench model", compareWithOpenCv(*steps, *readByOpenCv(benchData().modelPath())));
    }
    const char* demo = std::getenv("RECOGNIZER_DEMO_DATA");
    if (demo == nullptr) return;
    const std::string folder = "Pemdrix_rot+crop";
    ofSetDataPathRoot(demo);
    const auto steps = stepsWithFace(folder, benchPhoto);
    const auto model = readByOpenCv(ofToDataPath("model_eigen_" + std::to_string(modelFaces) + "_" + folder + ".yml"));
    printIdentity("demo model", compareWithOpenCv(*steps, *model));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    printRatios();
    checkIdentity();
    benchmark::Shutdown();
    return 0;
}
