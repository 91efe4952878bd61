#pragma once
// Helpers for the application tests: one window per test program, a data
// folder of its own for each test (with a tiny recognizer model of real face
// crops), capture of standard output, recorded camera streams written from
// real photos, and a loop of hand-driven main-loop turns.

#include "ofApp.h"
#include "ofMain.h"
#include "ofTesting.h"
#include "recordedStreams.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace apptest {

namespace fs = std::filesystem;
using recorded::makeTempFolder;
using recorded::sharedPhoto;

// The window the application draws into, opened once per test program.
inline void ensureWindow() {
    static const bool opened = [] {
        ofSetupOpenGL(1024, 768, OF_WINDOW);
        return true;
    }();
    (void)opened;
}

inline std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// The London Set's neutral photos, sorted by name.
inline std::vector<fs::path> londonPhotos() {
    std::vector<fs::path> photos;
    for (const auto& entry : fs::directory_iterator(fs::path(SHARED_DATA_DIR) / "london" / "neutral")) {
        if (entry.path().extension() == ".jpg") photos.push_back(entry.path());
    }
    std::sort(photos.begin(), photos.end());
    return photos;
}

// Captures standard output (the notice log included) while it lives.
class CoutCapture {
public:
    CoutCapture() : previous(std::cout.rdbuf(buffer.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(previous); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    std::string text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf* previous;
};

// ---------------------------------------------------------------------------
// A tiny recognizer: two London persons, three 150 x 150 gray face crops each,
// cut at the face detector's box the way the application cuts a live face.
// The files are laid out so that every crop of the "known" person carries
// label 1 (student 1), and the other person's crops labels 0 and 2; the person
// count is 3.

const std::string knownPerson = "008";                    // london/neutral/008_03.jpg: label 1
const std::string otherPerson = "002";                    // labels 0 and 2
const int knownStudent = 1;
const int fixturePersonCount = 3;

namespace detail {

// The tiny recognizer's training folder and stored model. A test run under
// ctest builds them once (make_app_test_model) and names the folder in
// OSTRAVANA_TEST_RECOGNIZER; a test program run on its own builds them on
// first use and removes them when it ends. The face detection and training
// live in appFixture.cpp, compiled once for all the tests.
const fs::path& recognizerData();
void buildRecognizerData(const fs::path& root);

}  // namespace detail

// A temporary data folder; the kit's data root points at it while it lives.
class DataFolder {
public:
    DataFolder() : root(makeTempFolder("ostravana-app")) { ofSetDataPathRoot(root.string()); }
    ~DataFolder() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    fs::path path(const std::string& relative = "") const { return root / relative; }
    bool exists(const std::string& relative) const { return fs::exists(path(relative)); }
    void write(const std::string& relative, const std::string& content) const { writeFile(path(relative), content); }
    std::string read(const std::string& relative) const { return readFile(path(relative)); }

    // DejaVu Sans Condensed under the file names the application asks for.
    void addFonts() const {
        const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
        fs::copy_file(dejavu / "DejaVuSansCondensed.ttf", path("HELVETICALTSTD-COND.ttf"));
        fs::copy_file(dejavu / "DejaVuSansCondensed-Bold.ttf", path("HELVETICALTSTD-BOLDCOND.ttf"));
    }

    // count London photos as portraits "p00.jpg", "p01.jpg", ... in sorted order.
    void addPortraits(int count) const {
        fs::create_directories(path("portraits"));
        const std::vector<fs::path> photos = londonPhotos();
        for (int i = 0; i < count; ++i) {
            const std::string name = std::string(i < 10 ? "p0" : "p") + std::to_string(i) + ".jpg";
            fs::copy_file(photos.at(i), path("portraits") / name);
        }
    }

    void addGuiFolder() const { fs::create_directories(path("GUIs")); }

    // The landmark model (a link to the system's copy), and the tiny training
    // folder and stored model (links to the program's shared copy).
    void addFaceModels() const {
        const fs::path& built = detail::recognizerData();
        ofSetDataPathRoot(root.string());
        fs::create_directories(path("model"));
        fs::create_symlink(DLIB_LANDMARK_MODEL, path("model/shape_predictor_68_face_landmarks.dat"));
        fs::create_directory_symlink(built / "Pemdrix_rot+crop", path("Pemdrix_rot+crop"));
        fs::create_symlink(built / "model_eigen_500_Pemdrix_rot+crop.yml", path("model_eigen_500_Pemdrix_rot+crop.yml"));
    }

    // What a complete start-up needs: fonts, 43 portraits, a few names, the
    // GUIs folder, the landmark and recognition models.
    void addStartupFiles() const {
        addFonts();
        addPortraits(43);
        write("names.txt", "Ana:Bel\nCid:Dos\n");
        addGuiFolder();
        addFaceModels();
    }

private:
    fs::path root;
};

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Index of the first line at or after `from` equal to `line`, or -1.
inline int findLine(const std::vector<std::string>& lines, const std::string& line, int from = 0) {
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i) {
        if (lines[i] == line) return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// The application object. Deleting it runs its exit() first, as the kit's
// loop does, which stops the tracker's worker.
struct StopTracker {
    void operator()(ofApp* app) const {
        app->exit();
        delete app;
    }
};
using AppPtr = std::unique_ptr<ofApp, StopTracker>;

inline AppPtr newApp() {
    return AppPtr(new ofApp());                            // value-initialised, as main() does
}

// A test with a data folder of its own. start() builds the application and
// sets it up over that folder, keeping the start-up output.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override { ensureWindow(); }

    AppPtr start() {
        AppPtr app = newApp();
        CoutCapture capture;
        app->setup();
        output = capture.text();
        return app;
    }

    DataFolder data;
    std::string output;
};

// Whether the application shows its start screen at each of these times,
// the clock standing still at each in turn.
inline std::vector<bool> startScreenAt(const ofApp& app, const std::vector<double>& times) {
    std::vector<bool> showing;
    for (const double t : times) {
        ofTestSetTime(t);
        showing.push_back(app.screen().startScreen);
    }
    return showing;
}

// ---------------------------------------------------------------------------
// Recorded camera streams (recordedStreams.h), with the fixture's persons.

using recorded::StreamFolder;
using recorded::uprightScene;
using recorded::uprightSize;

// A London person's neutral photo, its head pasted with its top-left corner at `at`.
inline void pasteHead(cv::Mat& scene, const std::string& person, cv::Point at) {
    recorded::pasteHead(scene, "london/neutral/" + person + "_03.jpg", at);
}

// The application opens the camera in the middle of its start-up, and a
// recorded stream plays from then on; opening it again once start-up is over
// starts it from its first frame.
inline void restartStream() {
    ofTestRestartCameras();
}

// A test on a recorded stream: a complete data folder, and start() leaves the
// stream playing from its first frame.
class StreamRunTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        data.addStartupFiles();
    }

    AppPtr start() {
        AppPtr app = AppTest::start();
        restartStream();
        return app;
    }

    StreamFolder stream;
};

// ---------------------------------------------------------------------------
// Main-loop turns driven by hand: update, draw, then the kit's end of frame.
// `turn` runs after each update with whether the camera had a new frame, and
// returns true to stop. The turn limit only keeps a broken run from hanging;
// nothing is judged by the clock.
inline int runTurns(ofApp& app, int maxTurns, const std::function<bool(bool newFrame)>& turn) {
    for (int turns = 1; turns <= maxTurns; ++turns) {
        const uint64_t framesBefore = ofTestCameraFramesTaken();
        app.update();
        const bool newFrame = ofTestCameraFramesTaken() != framesBefore;
        app.draw();
        ofTestFinishFrame();
        if (turn(newFrame)) return turns;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return -1;
}

}  // namespace apptest
