// The face tracker's per-frame costs on a 640x480 camera-like frame with one
// real face: the gray conversion, the landmark pass for one face (dlib's
// predictor beside the tracker's, warm and cold), the
// detection pass at the 480x360 search size, and the whole main-thread update.
#include "FaceTracker.h"

#include <benchmark/benchmark.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

cv::Mat loadRgb(const std::string& relative) {
    cv::Mat bgr = cv::imread(std::string(SHARED_DATA_DIR) + "/" + relative, cv::IMREAD_COLOR);
    if (bgr.empty()) throw std::runtime_error("cannot read " + relative);
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

// A London portrait's central 400x400, scaled to 240x240, on a scene stretched to 640x480.
cv::Mat cameraFrame() {
    cv::Mat frame;
    cv::resize(loadRgb("backgrounds/forest-5524569_640.jpg"), frame, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    cv::Mat portrait = loadRgb("london/neutral/001_03.jpg");
    cv::Mat face;
    cv::resize(portrait(cv::Rect(100, 80, 400, 400)), face, cv::Size(240, 240), 0, 0, cv::INTER_AREA);
    face.copyTo(frame(cv::Rect(200, 120, 240, 240)));
    return frame;
}

cv::Mat grayOf(const cv::Mat& rgb) {
    cv::Mat gray;
    cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
    return gray;
}

const cv::Rect fullFrame(0, 0, 640, 480);
const int detectorBudget = 480 * 360;

void BM_GrayConversion(benchmark::State& state) {
    const cv::Mat frame = cameraFrame();
    cv::Mat gray;
    for (auto _ : state) {
        cv::cvtColor(frame, gray, cv::COLOR_RGB2GRAY);
        benchmark::DoNotOptimize(gray.data);
    }
}
BENCHMARK(BM_GrayConversion)->Unit(benchmark::kMicrosecond);

void BM_DetectionPass(benchmark::State& state) {
    const cv::Mat gray = grayOf(cameraFrame());
    auto detector = dlib::get_frontal_face_detector();
    const float scale = faceTrackerDetail::detectorScale(fullFrame, detectorBudget);
    cv::Mat detectorImage;
    std::size_t faces = 0;
    for (auto _ : state) {
        faceTrackerDetail::makeDetectorImage(gray, fullFrame, scale, detectorImage);
        std::vector<cv::Rect> rects;
        for (const dlib::rectangle& found : detector(dlib::cv_image<unsigned char>(detectorImage), 0.0)) {
            rects.push_back(faceTrackerDetail::toWorkRect(found, fullFrame, scale));
        }
        faces = rects.size();
        benchmark::DoNotOptimize(rects.data());
    }
    if (faces != 1) state.SkipWithError("the detector did not find the one face");
}
BENCHMARK(BM_DetectionPass)->Unit(benchmark::kMillisecond);

// What the landmark pass does for each tracked face, with dlib's own
// predictor and with the tracker's, side by side. Warm: the same face again
// and again, the model in the caches. Cold: the caches flushed before every
// face, as the drawing and the detector leave them between two frames.
template <typename Predictor>
void landmarkPassPerFace(benchmark::State& state, bool cold) {
    const cv::Mat gray = grayOf(cameraFrame());
    Predictor predictor;
    dlib::deserialize(DLIB_LANDMARK_MODEL) >> predictor;
    cv::Mat detectorImage;
    const float scale = faceTrackerDetail::detectorScale(fullFrame, detectorBudget);
    faceTrackerDetail::makeDetectorImage(gray, fullFrame, scale, detectorImage);
    auto found = dlib::get_frontal_face_detector()(dlib::cv_image<unsigned char>(detectorImage), 0.0);
    if (found.size() != 1) {
        state.SkipWithError("the detector did not find the one face");
        return;
    }
    const cv::Rect r = faceTrackerDetail::toWorkRect(found.front(), fullFrame, scale);
    const dlib::rectangle faceRegion(r.x, r.y, r.x + r.width, r.y + r.height);
    FaceTrackerInputInfo info(640, 480, 640, 480, 0);
    std::vector<char> flush(cold ? std::size_t(96) << 20 : 0);
    char fill = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            std::fill(flush.begin(), flush.end(), ++fill);
            benchmark::ClobberMemory();
            state.ResumeTiming();
        }
        dlib::cv_image<unsigned char> image(gray);
        FaceTrackerInstance face(1, 1, predictor(image, faceRegion), faceRegion, info);
        benchmark::DoNotOptimize(&face);
    }
}
void BM_LandmarkWarm_Dlib(benchmark::State& state) { landmarkPassPerFace<dlib::shape_predictor>(state, false); }
void BM_LandmarkWarm_Tracker(benchmark::State& state) { landmarkPassPerFace<FaceTrackerPredictor>(state, false); }
void BM_LandmarkCold_Dlib(benchmark::State& state) { landmarkPassPerFace<dlib::shape_predictor>(state, true); }
void BM_LandmarkCold_Tracker(benchmark::State& state) { landmarkPassPerFace<FaceTrackerPredictor>(state, true); }
BENCHMARK(BM_LandmarkWarm_Dlib)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LandmarkWarm_Tracker)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LandmarkCold_Dlib)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LandmarkCold_Tracker)->Unit(benchmark::kMicrosecond);

// The main thread's whole update with one tracked face, the worker detecting
// alongside on the frames it raises.
void BM_TrackerUpdateOneFace(benchmark::State& state) {
    const cv::Mat frame = cameraFrame();
    FaceTracker tracker;
    tracker.setup(DLIB_LANDMARK_MODEL);
    for (int i = 0; i < 2000 && !tracker.getFound(); ++i) {
        tracker.update(frame, cv::Rect());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!tracker.getFound()) state.SkipWithError("the tracker did not find the face");
    for (auto _ : state) benchmark::DoNotOptimize(tracker.update(frame, cv::Rect()));
    tracker.waitForThread(true, -1);
}
BENCHMARK(BM_TrackerUpdateOneFace)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
