// Bad files and faults, judged black-box on a copy of the installation whose
// data folder has one entry spoilt. A missing or unusable required file ends
// start-up at its own step (even the landmark model, read on a worker from the
// start) with one "[ fatal ]" line naming it, a failure status and nothing
// written; a bad optional file leaves the installation running; one damaged
// value is reported in one line and leaves the scene drawn (or, for the
// landmark model, ends start-up naming it); a settings save into a read-only
// folder keeps the old files.

#include "installation.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <iostream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

const std::string modelFile = "model_eigen_500_Pemdrix_rot+crop.yml";
const std::string trainingFolder = "Pemdrix_rot+crop";
const std::string landmarkFile = "model/shape_predictor_68_face_landmarks.dat";
const fs::path stream = dataDir / "streams" / "demo.avi";

// ---------------------------------------------------------------------------
// Making bad files

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The first `bytes` bytes of a demo file.
void writeHead(const fs::path& from, const fs::path& to, std::size_t bytes) {
    std::ifstream in(from, std::ios::binary);
    std::string head(bytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(bytes));
    head.resize(static_cast<std::size_t>(in.gcount()));
    writeText(to, head);
}

// A whole Eigenfaces model for faces of width x height in OpenCV's stored
// layout: one component, two images of two people.
void writeModel(const fs::path& file, int width, int height) {
    const int pixels = width * height;
    cv::FileStorage out(file.string(), cv::FileStorage::WRITE);
    out << "opencv_eigenfaces" << "{";
    out << "threshold" << DBL_MAX << "num_components" << 1;
    out << "mean" << cv::Mat(1, pixels, CV_64F, cv::Scalar(128));
    out << "eigenvalues" << cv::Mat(1, 1, CV_64F, cv::Scalar(1));
    out << "eigenvectors" << cv::Mat(pixels, 1, CV_64F, cv::Scalar(1 / std::sqrt(pixels)));
    out << "projections" << "[" << cv::Mat(1, 1, CV_64F, cv::Scalar(-1)) << cv::Mat(1, 1, CV_64F, cv::Scalar(1))
        << "]";
    out << "labels" << (cv::Mat_<int>(1, 2) << 0, 1);
    out << "labelsInfo" << "[" << "]";
    out << "}";
}

// The first of the demo's training images, in the listing's order.
cv::Mat firstTrainingImage() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dataDir / trainingFolder)) {
        if (entry.path().extension() == ".tiff") files.push_back(entry.path());
    }
    if (files.empty()) return cv::Mat();
    return cv::imread(std::min_element(files.begin(), files.end())->string(), cv::IMREAD_UNCHANGED);
}

cv::Size demoTrainingSize() {
    return firstTrainingImage().size();
}

// The stored model replaced by a whole one for faces of 100 x 100 pixels
// (the demo's training images are 150 x 150).
void modelOfAnotherSize(const Installation& copy) {
    writeModel(copy.removeEntry(modelFile), 100, 100);
}

// The stored model replaced by one cut short after its projections: OpenCV
// reads it without error, without labels.
void modelCutAfterProjections(const Installation& copy) {
    const cv::Size size = demoTrainingSize();
    const fs::path file = copy.removeEntry(modelFile);
    writeModel(file, size.width, size.height);
    const std::string text = readText(file);
    writeText(file, text.substr(0, text.find("   labels:")));
}

// The training folder with two demo images and a third one scaled down.
void trainingImageOfAnotherSize(const Installation& copy) {
    const fs::path folder = copy.ownFolder(trainingFolder, 2);
    const cv::Mat image = firstTrainingImage();
    cv::Mat small;
    cv::resize(image, small, image.size() / 2);
    cv::imwrite((folder / "run999_99_s999_999_v99.tiff").string(), small);
}

// Settings XML of one panel; `values` holds the elements.
std::string panelXml(const std::string& top, const std::string& values) {
    return "<?xml version=\"1.0\"?>\n<" + top + ">\n" + values + "</" + top + ">\n";
}

// ---------------------------------------------------------------------------
// Observing

// Every entry reachable from the data folder (links followed), with its size
// and time: what the installation must leave alone.
using Snapshot = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;

Snapshot snapshot(const fs::path& data) {
    Snapshot entries;
    const auto options = fs::directory_options::follow_directory_symlink;
    for (auto it = fs::recursive_directory_iterator(data, options); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        entries[p.lexically_relative(data).string()] = {it->is_regular_file() ? it->file_size() : 0,
                                                        fs::last_write_time(p)};
    }
    return entries;
}

std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : splitLines(text)) {
        if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
}

// ---------------------------------------------------------------------------
// Required files: start-up stops

struct RequiredFault {
    const char* name;
    std::function<void(const Installation&)> spoil;
    std::string named;                                     // the entry the error line names, in the data folder
    std::string says;                                      // and a part of its text
    std::string stopsAfter;                                // how the last start-up line on standard output begins
};

void PrintTo(const RequiredFault& fault, std::ostream* out) { *out << fault.name; }

const std::vector<RequiredFault> requiredFaults = {
    {"PortraitsMissing", [](const Installation& c) { c.removeEntry("portraits"); }, "portraits", "is missing",
     "done loadStudentNames"},
    {"Only42Portraits", [](const Installation& c) { c.ownFolder("portraits", 42); }, "portraits", "holds 42 entries",
     "done loadStudentNames"},
    {"LandmarkModelMissing", [](const Installation& c) { fs::create_directory(c.removeEntry("model")); },
     landmarkFile, "not found", "lookUpTable.size "},
    {"LandmarkModelTruncated",
     [](const Installation& c) {
         fs::create_directory(c.removeEntry("model"));
         writeHead(dataDir / landmarkFile, c.dataEntry(landmarkFile), 1 << 20);
     },
     landmarkFile, "cannot be read", "lookUpTable.size "},
    {"LandmarkModelNotDlib",
     [](const Installation& c) {
         fs::create_directory(c.removeEntry("model"));
         writeText(c.dataEntry(landmarkFile), "not a shape predictor\n");
     },
     landmarkFile, "cannot be read", "lookUpTable.size "},
    {"StoredModelMissing", [](const Installation& c) { c.removeEntry(modelFile); }, modelFile,
     "File can't be opened for reading!", "model .yml supposedly existing"},
    {"StoredModelNotYaml", [](const Installation& c) { writeText(c.removeEntry(modelFile), "garbage: [ 1, 2\n"); },
     modelFile, "", "model .yml supposedly existing"},
    {"StoredModelTruncated",
     [](const Installation& c) { writeHead(dataDir / modelFile, c.removeEntry(modelFile), 1 << 20); }, modelFile,
     "", "model .yml supposedly existing"},
    {"StoredModelCutAfterItsProjections", modelCutAfterProjections, modelFile,
     "is damaged: it holds 2 projections but 0 integer labels", "loaded 500 faces with model eigen"},
    {"StoredModelOfAnotherImageSize", modelOfAnotherSize, modelFile, "was made for faces of 10000 pixels",
     "loaded 500 faces with model eigen"},
    {"TrainingFolderMissing", [](const Installation& c) { c.removeEntry(trainingFolder); }, trainingFolder,
     "gave 0 image(s)", "loaded 500 faces with model eigen"},
    {"OneTrainingImage", [](const Installation& c) { c.ownFolder(trainingFolder, 1); }, trainingFolder,
     "This demo needs at least 2 images to work.", "loaded 500 faces with model eigen"},
    {"TrainingImageOfAnotherSize", trainingImageOfAnotherSize, trainingFolder, "with 1 channel(s), but",
     "dir.numFiles() 3"},
};

class RequiredFileFault : public ::testing::TestWithParam<RequiredFault> {};

TEST_P(RequiredFileFault, StopsStartUpWithOneErrorLineNamingItAndWritesNothing) {
    ASSERT_TRUE(fs::exists(dataDir / modelFile)) << "run tools/demo-data.sh first";
    const RequiredFault& fault = GetParam();
    VirtualDisplay display;
    Installation copy;
    fault.spoil(copy);
    const Snapshot before = snapshot(copy.dataEntry(""));

    Program program = copy.run(display, stream);
    const int status = program.finish(seconds(300));

    EXPECT_GT(status, 0) << "ends by itself with an error status\n" << program.errors();
    const std::vector<std::string> fatal = linesWith(program.errors(), "[ fatal ]");
    ASSERT_EQ(fatal.size(), 1u) << program.errors();
    EXPECT_NE(fatal[0].find(copy.dataEntry(fault.named).string()), std::string::npos) << fatal[0];
    EXPECT_NE(fatal[0].find(fault.says), std::string::npos) << fatal[0];
    EXPECT_EQ(program.output().find("load info text"), std::string::npos) << "start-up did not end";
    const std::vector<std::string> lines = splitLines(program.output());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(fault.stopsAfter, 0), 0u) << "stops at its own step, after\n" << program.output();
    EXPECT_TRUE(snapshot(copy.dataEntry("")) == before) << "the data folder changed";
    EXPECT_TRUE(fs::is_empty(copy.dataEntry("GUIs")));
    EXPECT_FALSE(fs::exists(copy.dataEntry("settings.xml")));
    std::cout << "[ " << fault.name << " ] " << fatal[0] << std::endl;
}

INSTANTIATE_TEST_SUITE_P(BadFiles, RequiredFileFault, ::testing::ValuesIn(requiredFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Optional files: the installation keeps running

struct OptionalFault {
    const char* name;
    std::function<void(const Installation&)> spoil;
    std::string lastStartupLine = {};                      // empty: the demo information text's last line
};

void PrintTo(const OptionalFault& fault, std::ostream* out) { *out << fault.name; }

const std::string outOfRangeSizes =
    panelXml("live_portrait", "<livePortrait_w>-100</livePortrait_w><livePortrait_h>-50</livePortrait_h>"
                              "<horizPadding>-80</horizPadding><liveZoomIn>5</liveZoomIn>");
const std::string outOfRangeGrid =
    panelXml("grid", "<font_size>-5</font_size><font_sizeSmall>-3</font_sizeSmall><smallGrid_y>-50</smallGrid_y>");
const std::string outOfRangeText =
    panelXml("info_text", "<language>5</language><infoText_fontSize>-10</infoText_fontSize>"
                          "<infoText_lineHeight>-5</infoText_lineHeight>");
const std::string outOfRangePicked =
    panelXml("picked_portrait", "<bigFontSize>-5</bigFontSize><pickedP_scaler>-1</pickedP_scaler>");
const std::string outOfRangeMovement =
    panelXml("gridMovement", "<goToID>99</goToID><zoomStage>9</zoomStage><defaultZoom_in>-1</defaultZoom_in>"
                             "<gridSwitch_duration>-1</gridSwitch_duration>");
const std::string outOfRangeTracking =
    panelXml("tracking", "<rotate_cam>7</rotate_cam><faceLostDuration>-1</faceLostDuration>"
                         "<faceFoundDuration>-3</faceFoundDuration><exclusionDuration>-5</exclusionDuration>");

// Replaces a demo text file with the given lines.
std::function<void(const Installation&)> textFile(const std::string& name, const std::string& text) {
    return [name, text](const Installation& c) { writeText(c.removeEntry(name), text); };
}

// Replaces one portrait of the listing with `make`'s entry under the same name.
std::function<void(const Installation&)> portrait(std::function<void(const fs::path&)> make) {
    return [make](const Installation& c) {
        const fs::path folder = c.ownFolder("portraits", 43);
        const fs::path victim = folder / portraitFiles().at(5).filename();
        fs::remove(victim);
        make(victim);
    };
}

std::string namesWithoutColons() {
    std::string text;
    for (int i = 0; i < 43; ++i) text += "Student " + std::to_string(i) + "\n";
    return text;
}

const std::vector<OptionalFault> optionalFaults = {
    {"SettingsNotXml",
     [](const Installation& c) { c.writeSettings("gui_tracking.xml", std::string("not xml <<< &&& \0\xff", 18)); }},
    {"SettingsTruncated",
     [](const Installation& c) {
         const std::string whole = panelXml("tracking", "\t<showCamera>0</showCamera>\n\t<rotate_cam>3</rotate_cam>\n");
         c.writeSettings("gui_tracking.xml", whole.substr(0, whole.find("rotate_cam") + 3));
     }},
    {"SettingsOutOfRange",
     [](const Installation& c) {
         c.writeSettings("gui_livePortrait.xml", outOfRangeSizes);
         c.writeSettings("gui_grid.xml", outOfRangeGrid);
         c.writeSettings("gui_infoText.xml", outOfRangeText);
         c.writeSettings("gui_image.xml", outOfRangePicked);
         c.writeSettings("gui_gridMovement.xml", outOfRangeMovement);
     }},
    {"RotateCam7AndNegativeDurations",
     [](const Installation& c) { c.writeSettings("gui_tracking.xml", outOfRangeTracking); }},
    {"FiveNames", textFile("names.txt", "A:a\nB:b\nC:c\nD:d\nE:e\n")},
    {"NamesWithoutColons", textFile("names.txt", namesWithoutColons())},
    {"ThreeInfoTextLines", textFile("infoText.txt", "first\nsecond\nthird\n"), "2 - third - "},
    {"InfoTextMissing", [](const Installation& c) { c.removeEntry("infoText.txt"); }, "load info text"},
    {"PortraitThatDoesNotDecode", portrait([](const fs::path& p) { writeText(p, "not an image\n"); })},
    {"FolderInPortraits", portrait([](const fs::path& p) { fs::create_directory(p); })},
};

class OptionalFileFault : public ::testing::TestWithParam<OptionalFault> {};

TEST_P(OptionalFileFault, KeepsTheInstallationRunningAndWritesNothing) {
    ASSERT_TRUE(fs::exists(dataDir / modelFile)) << "run tools/demo-data.sh first";
    const OptionalFault& fault = GetParam();
    VirtualDisplay display;
    Installation copy;
    fault.spoil(copy);
    const Snapshot before = snapshot(copy.dataEntry(""));
    std::string lastLine = fault.lastStartupLine;
    if (lastLine.empty()) {
        const std::vector<std::string> info = nonEmptyLines(dataDir / "infoText.txt");
        lastLine = std::to_string(info.size() - 1) + " - " + info.back() + " - ";
    }

    // The demo stream plays behind the start screen: tracking and recognition run.
    Program program = copy.run(display, stream);
    ASSERT_NE(program.waitFor(lastLine + "\n", seconds(300)), std::string::npos)
        << program.output() << program.errors();
    program.readFor(std::chrono::seconds(4));
    program.terminate();
    EXPECT_EQ(program.finish(seconds(60)), 0) << program.errors();
    EXPECT_TRUE(linesWith(program.errors(), "[ fatal ]").empty()) << program.errors();
    EXPECT_TRUE(snapshot(copy.dataEntry("")) == before) << "the data folder changed";
}

INSTANTIATE_TEST_SUITE_P(BadFiles, OptionalFileFault, ::testing::ValuesIn(optionalFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// One damaged value: a panel file with one bad value, a temporary file of a
// save cut short, or a landmark model with a huge size field. The installation
// says so in one line; a bad setting leaves it running and drawing, the
// damaged model ends start-up with the named fatal line. Each row runs only as
// long as it needs: a fault that showed in the idle grid waits for the scene.

enum class Shows {
    StartScreen,                                           // the demo stream plays behind the start screen
    IdleScene,                                             // no camera: the idle grid after the start screen
    FatalLine,                                             // start-up ends
};

struct DamagedValue {
    const char* name;
    std::function<void(const Installation&)> spoil;
    std::vector<std::string> lines;                        // each once, on standard output or error; {data}: the folder
    Shows shows = Shows::StartScreen;
    std::string removed = {};                              // an entry start-up removes from the data folder
};

void PrintTo(const DamagedValue& row, std::ostream* out) { *out << row.name; }

std::string inData(const std::string& text, const Installation& copy) {
    std::string result = text;
    const std::string mark = "{data}";
    for (std::size_t at; (at = result.find(mark)) != std::string::npos;) {
        result.replace(at, mark.size(), copy.dataEntry("GUIs").parent_path().string());
    }
    return result;
}

// A shape-predictor file of 21 bytes: version 1, one point at the origin,
// then a count of 2^40 cascades.
const std::string hugeCountModel("\x01\x01\x81\x02\x81\x01\x01\x00\x01\x28\x01\x00\x01\x28"
                                 "\x06\x00\x00\x00\x00\x00\x01",
                                 21);

const std::string leftover = "GUIs/.gui_tracking.xml.tmp4242-0";

std::function<void(const Installation&)> settings(const std::string& file, const std::string& top,
                                                   const std::string& values) {
    return [=](const Installation& c) { c.writeSettings(file, panelXml(top, values)); };
}

const std::vector<DamagedValue> damagedValues = {
    {"LivePortraitSize0x0",
     settings("gui_livePortrait.xml", "live_portrait",
              "<livePortrait_w>0</livePortrait_w><livePortrait_h>0</livePortrait_h>"),
     {"[warning] \"livePortrait_w\" 0 is outside 1..1920; the live portrait uses 1",
      "[warning] \"livePortrait_h\" 0 is outside 1..1080; the live portrait uses 1"}},
    {"LivePortraitWidthHuge",
     settings("gui_livePortrait.xml", "live_portrait", "<livePortrait_w>2147483647</livePortrait_w>"),
     {"[warning] \"livePortrait_w\" 2147483647 is outside 1..1920; the live portrait uses 1920"}},
    {"ZoomNan", settings("gui_gridMovement.xml", "gridMovement", "<defaultZoom_mid>nan</defaultZoom_mid>"),
     {"[warning] ofxGui: loadFromFile(): \"defaultZoom_mid\" in \"{data}/GUIs/gui_gridMovement.xml\" is nan, "
      "not a finite number; it keeps 0.8125"},
     Shows::IdleScene},
    {"TemporaryFileOfASaveCutShort",
     [](const Installation& c) {
         writeText(c.dataEntry(leftover), panelXml("tracking", "<rotate_cam>3</rotate_cam>").substr(0, 40));
     },
     {"[notice ] ofxGui: removed \"{data}/" + leftover + "\", left by a save that did not finish"},
     Shows::StartScreen,
     leftover},
    {"LandmarkModelWithHugeCount",
     [](const Installation& c) {
         fs::create_directory(c.removeEntry("model"));
         writeText(c.dataEntry(landmarkFile), hugeCountModel);
     },
     {"[ fatal ] FaceTracker: landmark model {data}/" + landmarkFile + " cannot be read: ",
      "a count of 1099511627776 with 0 bytes left in the file"},
     Shows::FatalLine},
};

bool allLinesShown(const Program& program, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (program.output().find(line) == std::string::npos && program.errors().find(line) == std::string::npos) {
            return false;
        }
    }
    return true;
}

// A blank picture is almost all white (or all dark).
bool pictureDrawn(const VirtualDisplay& display, Program& program, const fs::path& shotFile) {
    for (int shot = 0; shot < 8; ++shot) {
        const cv::Mat screen = display.screenshot(shotFile);
        const double ink = screen.empty() ? 0 : inkShare(screen, cv::Rect(0, 0, W, H));
        if (ink > 0.05 && ink < 0.95) return true;
        program.readFor(std::chrono::milliseconds(500));
    }
    return false;
}

class DamagedValueRun : public ::testing::TestWithParam<DamagedValue> {};

TEST_P(DamagedValueRun, SaysSoInOneLineAndKeepsDrawingOrEndsNamingTheFile) {
    ASSERT_TRUE(fs::exists(dataDir / modelFile)) << "run tools/demo-data.sh first";
    const DamagedValue& row = GetParam();
    VirtualDisplay display;
    Installation copy;
    row.spoil(copy);
    // A removed entry changes its folder's time too.
    const std::string removedFrom = fs::path(row.removed).parent_path().string();
    Snapshot expected = snapshot(copy.dataEntry(""));
    if (!row.removed.empty()) {
        ASSERT_EQ(expected.erase(row.removed), 1u);
        expected.erase(removedFrom);
    }
    std::vector<std::string> lines;
    for (const std::string& line : row.lines) lines.push_back(inData(line, copy));

    Program program = copy.run(display, row.shows == Shows::StartScreen ? stream : fs::path());
    if (row.shows == Shows::FatalLine) {
        EXPECT_GT(program.finish(seconds(300)), 0) << program.errors();
        EXPECT_EQ(linesWith(program.errors(), "[ fatal ]").size(), 1u) << program.errors();
        EXPECT_EQ(program.errors().find("bad_alloc"), std::string::npos) << program.errors();
    } else {
        ASSERT_TRUE(waitForStartup(program)) << program.output() << program.errors();
        // The live portrait's size is taken in on the first turn after start-up.
        program.readUntil([&](const std::string&) { return allLinesShown(program, lines); }, seconds(60));
        // The window settles in fullscreen; the idle grid follows the start screen.
        program.readFor(std::chrono::milliseconds(row.shows == Shows::IdleScene ? 10300 : 1000));
        const fs::path shot = fs::current_path() / ("e2e-damaged-" + std::string(row.name) + ".png");
        EXPECT_TRUE(pictureDrawn(display, program, shot)) << "the picture stays blank";
        program.terminate();
        EXPECT_EQ(program.finish(seconds(60)), 0) << program.errors();
        EXPECT_TRUE(linesWith(program.errors(), "[ fatal ]").empty()) << program.errors();
    }
    const std::string all = program.output() + program.errors();
    for (const std::string& line : lines) {
        EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
        EXPECT_EQ(all.find(line), all.rfind(line)) << "once: " << line;
    }
    if (!row.removed.empty()) {
        EXPECT_LT(program.output().find(lines.front()), program.output().find("loaded guis")) << "before the panels";
    }
    Snapshot after = snapshot(copy.dataEntry(""));
    if (!row.removed.empty()) after.erase(removedFrom);
    EXPECT_TRUE(after == expected) << "the data folder changed";
}

INSTANTIATE_TEST_SUITE_P(BadFiles, DamagedValueRun, ::testing::ValuesIn(damagedValues),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Saving into a read-only settings folder

// Key presses are handled in order: once "f" has changed the window's size,
// the keys typed before it have been handled too.
void typeThenWaitForWindowSize(const VirtualDisplay& display, Program& program, const std::vector<std::string>& keys,
                               const std::string& size) {
    for (const std::string& key : keys) ASSERT_TRUE(display.typeKey(key)) << key;
    ASSERT_TRUE(program.readUntil([&](const std::string&) { return display.windowSize() == size; }, seconds(60)))
        << "the window stays " << display.windowSize();
}

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(BadFiles, SaveIntoReadOnlySettingsFolderKeepsTheOldFiles) {
    VirtualDisplay display;
    Installation copy;
    const std::string oldTracking = panelXml("tracking", "\t<exclusionDuration>33</exclusionDuration>\n");
    copy.writeSettings("gui_tracking.xml", oldTracking);
    const fs::path guis = copy.dataEntry("GUIs");

    Program program = copy.run(display);
    ASSERT_TRUE(waitForStartup(program)) << program.output() << program.errors();
    const std::string fullscreen = display.windowSize();
    {
        const ReadOnlyFolder readOnly(guis);
        if (!readOnly.ok()) {
            program.terminate();
            program.finish(seconds(60));
            GTEST_SKIP() << "cannot make a folder read-only for this user (root without chattr +i support)";
        }
        // Opening and closing the panels saves all eight panel files; "f" leaves fullscreen.
        typeThenWaitForWindowSize(display, program, {"g", "g", "f"}, "1024x768");
        EXPECT_EQ(entriesOf(guis), std::vector<std::string>{"gui_tracking.xml"}) << "nothing added, no temporary";
        EXPECT_EQ(readText(guis / "gui_tracking.xml"), oldTracking);
    }
    // Writable again, the same keys save: the failed save left the panels working.
    typeThenWaitForWindowSize(display, program, {"g", "g", "f"}, fullscreen);
    EXPECT_EQ(entriesOf(guis).size(), 8u);
    EXPECT_NE(readText(guis / "gui_tracking.xml").find("<exclusionDuration>33</exclusionDuration>"),
              std::string::npos);

    program.terminate();
    EXPECT_EQ(program.finish(seconds(60)), 0) << program.errors();
    EXPECT_TRUE(linesWith(program.errors(), "[ fatal ]").empty()) << program.errors();
}

}  // namespace
