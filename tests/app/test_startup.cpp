// The application's start-up and shutdown: camera choice, working frame
// size, information text, the order of the start-up lines and the exit rule.

#include "appFixture.h"
#include "cameraFrame.h"
#include "infoText.h"
#include "ofApp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using apptest::CoutCapture;
using apptest::DataFolder;

namespace {

// Fixture for the start-up tests: after the base set-up it fills `data` with the start-up files,
// so each test begins from a complete data folder and only overwrites what it varies. TearDown
// returns the clock to real time, so a time fixed with ofTestSetTime does not carry into the next
// test.
class Startup : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        data.addStartupFiles();
    }

    // Overwrites gui_tracking.xml with a tracking panel holding only rotate_cam, so the loaded
    // rotation is exactly `quarterTurns` and every other tracking value falls back to its default.
    void loadRotation(int quarterTurns) {
        data.write("GUIs/gui_tracking.xml",
                   "<tracking><rotate_cam>" + std::to_string(quarterTurns) + "</rotate_cam></tracking>\n");
    }
    void TearDown() override { ofTestUseRealTime(); }
};

// Builds a fake camera entry for chooseCamera; `available` defaults to true, so only the rows that
// test skipping pass false.
ofVideoDevice device(int id, const std::string& name, bool available = true) {
    ofVideoDevice d;
    d.id = id;
    d.deviceName = name;
    d.bAvailable = available;
    return d;
}

// Counts matches of `part`, overlapping ones included, because the search resumes one byte after
// each hit: countOf("aaa", "aa") is 2.
int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The exact text chooseCamera prints after each available device whose name lacks "FaceTime"; the
// expected outputs below are built from it.
const std::string notFaceTime = "found a camera that is not a FaceTime camera; i.e. not a build in camera";

}  // namespace

// ---------------------------------------------------------------------------
// Camera choice

TEST(CameraChoice, LastAvailableDeviceWithoutFaceTimeWins) {
    // Each row gives the device list, the list index chooseCamera must return and its exact
    // printout. A device prints as "id: name"; a non-FaceTime name adds notFaceTime and a line
    // end; an unavailable one adds " - unavailable " and a line end; the whole printout ends with
    // one more line end. The match is case-sensitive, and with no match the result is 0.
    struct Case {
        const char* what;
        std::vector<ofVideoDevice> devices;
        int chosen;
        std::string output;
    };
    const Case cases[] = {
        {"built-in then USB",
         {device(0, "FaceTime HD Camera"), device(1, "USB Camera")},
         1,
         "0: FaceTime HD Camera1: USB Camera" + notFaceTime + "\n\n"},
        {"two cameras: the later one",
         {device(0, "USB A"), device(1, "USB B")},
         1,
         "0: USB A" + notFaceTime + "\n1: USB B" + notFaceTime + "\n\n"},
        {"lower-case name counts as another camera",
         {device(0, "facetime camera")},
         0,
         "0: facetime camera" + notFaceTime + "\n\n"},
        {"only FaceTime: device 0", {device(0, "FaceTime HD Camera")}, 0, "0: FaceTime HD Camera\n"},
        {"no camera at all", {}, 0, "\n"},
        {"an unavailable device is skipped",
         {device(0, "USB A"), device(1, "USB B", false)},
         0,
         "0: USB A" + notFaceTime + "\n1: USB B - unavailable \n\n"},
        {"the list position, not the id, is chosen",
         {device(7, "FaceTime"), device(3, "Logitech")},
         1,
         "7: FaceTime3: Logitech" + notFaceTime + "\n\n"},
    };
    // SCOPED_TRACE adds the row's `what` to any failure, so a failing row can be told apart inside
    // the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        EXPECT_EQ(chooseCamera(c.devices, out), c.chosen);
        EXPECT_EQ(out.str(), c.output);
    }
}

// ---------------------------------------------------------------------------
// Information text

TEST(InfoText, NonEmptyLinesAreNumberedInFileOrder) {
    // Each row pins readInfoText's rules: empty lines are dropped, a trailing CR is removed, lines
    // of blanks are kept, bytes pass through unchanged, and each kept line is printed as "index -
    // line - ".
    const struct {
        const char* what;
        const char* content;
        std::vector<std::string> lines;
        const char* output;
    } cases[] = {
        {"CRLF with a blank line", "A\r\n\r\nB\r\n", {"A", "B"}, "0 - A - \n1 - B - \n"},
        {"LF, no final line end", "uno\ndos", {"uno", "dos"}, "0 - uno - \n1 - dos - \n"},
        {"a line of blanks counts", "x\n  \n\ny\n", {"x", "  ", "y"}, "0 - x - \n1 -    - \n2 - y - \n"},
        {"UTF-8 kept as bytes", "Distancia más\n", {"Distancia más"}, "0 - Distancia más - \n"},
        {"empty file", "", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new DataFolder for each row, so no row reads a file written by the one before it.
        DataFolder data;
        data.write("infoText.txt", c.content);
        std::ostringstream out;
        EXPECT_EQ(readInfoText("infoText.txt", out), c.lines);
        EXPECT_EQ(out.str(), c.output);
    }
}

// With no file at all, readInfoText returns no lines and prints nothing.
TEST(InfoText, MissingFileGivesNoLines) {
    DataFolder data;
    std::ostringstream out;
    EXPECT_TRUE(readInfoText("infoText.txt", out).empty());
    EXPECT_EQ(out.str(), "");
}

// Under a relative data root (the fallback when the executable's folder is
// unknown) the information text and the names are found all the same.
TEST(InfoText, RelativeDataRootFindsTheTextAndTheNames) {
    DataFolder data;
    data.write("infoText.txt", "uno\n");
    data.write("names.txt", "Ana:Bel\n");
    // The process id in the name keeps test runs sharing one working folder from creating the same
    // link.
    const std::string link = "relative_data_" + std::to_string(getpid());     // in the working folder
    std::filesystem::create_directory_symlink(data.path(), link);
    // The data root becomes the relative link, so both readInfoText and loadStudentNames must
    // resolve their files through it.
    ofSetDataPathRoot(link);
    std::ostringstream out;
    EXPECT_EQ(readInfoText("infoText.txt", out), std::vector<std::string>{"uno"});
    imageGrid grid;
    {
        // CoutCapture only lives for this block, so it swallows loadStudentNames' printout and
        // nothing else.
        CoutCapture quiet;
        grid.loadStudentNames();
    }
    // "Ana:Bel" gives the first name "Ana": the first name is the part before the colon.
    EXPECT_EQ(grid.getFirstName(0), "Ana");
    std::filesystem::remove(link);
}

// Reads the repository's own infoText.txt through SOURCE_DIR and requires at least 29 non-empty
// lines.
TEST(InfoText, RepositoryFileServesBothLanguages) {
    std::ostringstream out;
    const std::vector<std::string> lines = readInfoText(std::string(SOURCE_DIR) + "/data/infoText.txt", out);
    EXPECT_GE(lines.size(), 29u);
}

// ---------------------------------------------------------------------------
// Start-up

TEST_F(Startup, LinesComeInStartupOrder) {
    data.write("infoText.txt", "A\nB\n");
    auto app = start();
    const std::vector<std::string> lines = apptest::splitLines(output);
    // findLine searches from `at` on, so the expected lines must appear in this order. Other lines
    // may come between them; lines after the last expected one are ruled out by the check below
    // the loop.
    const std::vector<std::string> expected = {
        "[notice ] versionNum v_25",
        "name 0 Ana:Bel:",
        "name 1 Cid:Dos:",
        "done loadStudentNames",
        "imageGrid::setup ",
        "[notice ] oneImage setup() dataPath " + ofToDataPath(" ", true),
        "done oneImage::setup",
        "loaded guis",
        "[notice ] bFlip 0",
        "[notice ] bMirror 0",
        "done load gui",
        "[notice ] list all devices",
        "camRotateAmt 1",
        "camera in portrait mode with",
        "[notice ] loaded fonts helveticaCondBoldSmall + etc",
        "t_cut 0",
        "lookUpTable.size 3",
        "resetFaces() ",
        "load info text",
        "0 - A - ",
        "1 - B - ",
    };
    // Index into `lines` where the next search starts; one past the previous match keeps a line
    // from being matched twice.
    int at = 0;
    for (const std::string& line : expected) {
        const int found = apptest::findLine(lines, line, at);
        ASSERT_GE(found, 0) << "missing or out of order: \"" << line << "\"\n" << output;
        at = found + 1;
    }
    // Equality means "1 - B - " was the final line of the whole output.
    EXPECT_EQ(at, static_cast<int>(lines.size())) << "the info text ends the start-up output";
}

// The clock stands still over the start-up, so that the timers it starts show
// exactly where they start.
TEST_F(Startup, LeavesTheStateLaterStepsRelyOn) {
    data.write("infoText.txt", "A\n\nB\n");
    // The clock is fixed at 1000 s, so every timer started during start-up starts at exactly 1000.
    ofTestSetTime(1000);
    auto app = start();
    EXPECT_NE(output.find("[notice ] versionNum v_25\n"), std::string::npos);
    const std::string infoText = "load info text\n0 - A - \n1 - B - \n";
    // std::min keeps substr's start at 0 if the output is shorter than the expected tail, so the
    // comparison then fails instead of throwing.
    EXPECT_EQ(output.substr(output.size() - std::min(output.size(), infoText.size())), infoText);
    EXPECT_TRUE(app->screen().fullscreen);
    EXPECT_FALSE(app->screen().panels);
    EXPECT_EQ(app->portraitGrid().getNumberOfImages(), 43);
    // The last of the 43 cells, index 42, already has its place at (1950, 5046).
    EXPECT_EQ(app->portraitGrid().getPortraitPos(42), ofVec3f(1950, 5046, 0)) << "cell positions are filled";
    EXPECT_EQ(app->lastFace().leftEye, ofVec2f(0, 0)) << "the first face's eye movement counts from the origin";
    EXPECT_EQ(app->lastFace().eyeMovement, 0);

    const studentVote& vote = app->pickedStudent();
    EXPECT_FALSE(vote.statistics().isDecided());
    EXPECT_EQ(vote.getCurrentStudent(), 0);
    ASSERT_EQ(vote.statistics().tableSize(), 3) << "one entry per person";
    for (int label : {0, 1, 2}) EXPECT_EQ(vote.statistics().studentOfLabel(label), label);
    EXPECT_EQ(app->faceCrop().getWidth(), 150);
    EXPECT_EQ(app->faceCrop().getHeight(), 150);
    EXPECT_EQ(app->faceCrop().getImageType(), OF_IMAGE_COLOR);
    EXPECT_TRUE(vote.getFacesReset());
    // The confidence bounds still hold their starting values, 1e7 for the minimum and -1 for the
    // maximum, because no face has been scored yet.
    EXPECT_EQ(vote.statistics().minConfidence(), 1e7f);
    EXPECT_EQ(vote.statistics().maxConfidence(), -1.0f);
    EXPECT_TRUE(app->faceTracker().isThreadRunning()) << "the detector thread runs from start-up on";

    // The last face counts as seen one face-lost duration (5 s) before the end
    // of start-up: the first turns' rounded time without a face says so.
    ASSERT_EQ(app->setting<float>("faceLostDuration").get(), 5);
    std::vector<float> lostFor;
    // The last face counts as seen at 1000 − 5 = 995. At 1000.49 that gives 5.49, rounded to 5; at
    // 1000.51 it gives 5.51, rounded to 6. The two times straddle the rounding point.
    for (const double at : {1000.49, 1000.51}) {
        ofTestSetTime(at);
        apptest::CoutCapture quiet;
        app->update();
        lostFor.push_back(app->setting<float>("faceLostTimeDiff").get());
    }
    EXPECT_EQ(lostFor, (std::vector<float>{5, 6}));
    // The start screen shows at 1000 and at 1009.99 but not at 1010.01, ten seconds after the
    // frozen start-up time.
    EXPECT_EQ(apptest::startScreenAt(*app, {1000, 1009.99, 1010.01}), (std::vector<bool>{true, true, false}))
        << "the start screen shows for ten seconds from the end of start-up";
}

// The loaded values lie outside the range on both sides: 1.5 must come back as 1 and −0.5 as 0, so
// the clamp runs after the panel file is read.
TEST_F(Startup, LiveZoomIsClampedAfterLoading) {
    data.write("GUIs/gui_livePortrait.xml",
               "<live_portrait><liveZoomIn>1.5</liveZoomIn><liveZoomOut>-0.5</liveZoomOut></live_portrait>\n");
    auto app = start();
    EXPECT_EQ(app->setting<float>("liveZoomIn").get(), 1.0f);
    EXPECT_EQ(app->setting<float>("liveZoomOut").get(), 0.0f);
}

TEST_F(Startup, RotationAsLoadedFixesTheWorkingFrameSize) {
    const struct {
        int quarterTurns, width, height;
        bool portrait;
    } cases[] = {{0, 640, 480, false}, {1, 480, 640, true}, {2, 640, 480, false}, {3, 480, 640, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quarterTurns);
        // Rewritten before each start, so each row's app loads its own rotation.
        loadRotation(c.quarterTurns);
        auto app = start();
        EXPECT_EQ(app->cameraImage().getWidth(), c.width);
        EXPECT_EQ(app->cameraImage().getHeight(), c.height);
        EXPECT_EQ(app->cameraImage().getImageType(), OF_IMAGE_COLOR);
        EXPECT_NE(output.find("camRotateAmt " + std::to_string(c.quarterTurns) + "\n"), std::string::npos);
        EXPECT_EQ(output.find("camera in portrait mode with") != std::string::npos, c.portrait);
    }
}

TEST_F(Startup, FontsTakeTheLoadedInfoTextSize) {
    data.write("GUIs/gui_infoText.xml", "<info_text><infoText_fontSize>37</infoText_fontSize></info_text>\n");
    auto app = start();
    EXPECT_EQ(app->infoTextFont(false).getSize(), 37);
    EXPECT_EQ(app->infoTextFont(true).getSize(), 37);
    // The setting changes after start-up and update() runs, but the font stays at 37: its size is
    // taken once, during start-up.
    app->setting<int>("infoText_fontSize") = 12;
    app->update();
    EXPECT_EQ(app->infoTextFont(false).getSize(), 37) << "sized once, at start-up";
}

// ---------------------------------------------------------------------------
// Exit

TEST_F(Startup, ExitSavesOnlyWhenTheRotationChanged) {
    // A save happens only when the rotation at exit differs from the loaded value, which is 1.
    // "changed and set back" ends at 1, so it saves nothing.
    const struct {
        const char* what;
        std::vector<int> changes;
        bool saved;
    } cases[] = {
        {"unchanged", {}, false},
        {"changed", {2}, true},
        {"changed and set back", {3, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row checks its own new folder for saved panel files, so a save in one row cannot
        // satisfy the next.
        DataFolder fresh;
        fresh.addStartupFiles();
        auto app = start();
        // horizPadding changes in every row. The "unchanged" row shows that this change alone does
        // not cause a save; when a save does happen, the file must carry the value 11.
        app->setting<int>("horizPadding") = 11;
        for (int value : c.changes) app->setting<int>("rotate cam") = value;
        app->exit();
        EXPECT_FALSE(app->faceTracker().isThreadRunning()) << "exit waits for the detector thread";
        // Every panel file exists after exit exactly when a save was expected.
        for (const std::string& file : ofApp::savedPanelFiles()) EXPECT_EQ(fresh.exists(file), c.saved) << file;
        if (c.saved) {
            EXPECT_NE(fresh.read("GUIs/gui_livePortrait.xml").find("<horizPadding>11</horizPadding>"),
                      std::string::npos);
        }
    }
}

TEST_F(Startup, MissingPortraitsStopTheStartup) {
    DataFolder empty;
    empty.addFonts();
    // newApp() rather than start(), so setup() is called inside the try and its exception can be
    // caught here.
    apptest::AppPtr app = apptest::newApp();
    CoutCapture capture;
    try {
        app->setup();
        // FAIL returns from the test at once; reaching it means setup() returned without throwing.
        FAIL() << "start-up went on without portraits";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(empty.path("portraits").string()), std::string::npos)
            << error.what();
    }
}

// A bad face model ends the start-up at its own step with an error naming the
// file, whether it is read in order or on a worker from the start of set-up.
TEST_F(Startup, BadFaceModelStopsTheStartupAtItsStep) {
    const std::string landmarkFile = "model/shape_predictor_68_face_landmarks.dat";
    const std::string storedModel = "model_eigen_500_Pemdrix_rot+crop.yml";
    const struct {
        const char* what;
        std::string file;
        const char* content;                               // nullptr: the file is missing
        std::string says;
        std::string lastLine;                              // the last start-up line before the stop
        int trackerErrors;                                 // the tracker's error lines on standard error
    } cases[] = {
        {"stored model missing", storedModel, nullptr, "File can't be opened for reading!",
         "model .yml supposedly existing", 0},
        {"landmark model missing", landmarkFile, nullptr, "landmark model not found", "lookUpTable.size 3", 1},
        {"landmark model not dlib's", landmarkFile, "not a shape predictor\n", "cannot be read",
         "lookUpTable.size 3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder fresh;
        fresh.addStartupFiles();
        // For the rows with no content, this removal alone is the fault.
        std::filesystem::remove(fresh.path(c.file));         // a link to a shared copy: never written through
        if (c.content) fresh.write(c.file, c.content);
        apptest::AppPtr app = apptest::newApp();
        CoutCapture capture;
        testing::internal::CaptureStderr();
        std::string error;
        // If setup() returns without throwing, `error` stays empty and both checks on it fail.
        try {
            app->setup();
        } catch (const std::exception& e) {
            error = e.what();
        }
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_NE(error.find(fresh.path(c.file).string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        const std::vector<std::string> lines = apptest::splitLines(capture.text());
        ASSERT_FALSE(lines.empty());
        // The last line on standard output shows where start-up stopped. The stored-model row
        // stops right after "model .yml supposedly existing"; both landmark rows stop after
        // "lookUpTable.size 3".
        EXPECT_EQ(lines.back(), c.lastLine) << capture.text();
        const std::string notFound = "[ error ] FaceTracker: shape_predictor_68_face_landmarks.dat data file "
                                     "not found at " + fresh.path(c.file).string() + ".\n";
        // Both counts must equal trackerErrors. For the missing landmark model, the tracker's only
        // text on standard error is the one not-found line; the other rows print nothing from the
        // tracker.
        EXPECT_EQ(countOf(logged, "FaceTracker"), c.trackerErrors) << logged;
        EXPECT_EQ(countOf(logged, notFound), c.trackerErrors) << logged;
        // Even after a failed start-up, the detector thread must not be left running.
        EXPECT_FALSE(app->faceTracker().isThreadRunning());
    }
}

// A step that fails before the tracker's ends the start-up with its own error:
// the landmark model's read, begun on a worker, is waited for and its error dropped.
TEST_F(Startup, EarlierFailureWinsOverTheLandmarkModelsError) {
    DataFolder fresh;
    fresh.addStartupFiles();
    // Without portraits, start-up fails at the names step, before the tracker's.
    std::filesystem::remove_all(fresh.path("portraits"));
    // The model is a link to the system's copy: the link goes, a file of its own comes.
    std::filesystem::remove(fresh.path("model/shape_predictor_68_face_landmarks.dat"));
    fresh.write("model/shape_predictor_68_face_landmarks.dat", "not a shape predictor\n");
    apptest::AppPtr app = apptest::newApp();
    CoutCapture capture;
    testing::internal::CaptureStderr();
    try {
        app->setup();
        // ADD_FAILURE, unlike FAIL, lets the test go on, so the checks on standard error, the last
        // line and the thread still run.
        ADD_FAILURE() << "start-up went on without portraits";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(fresh.path("portraits").string()), std::string::npos)
            << error.what();
    }
    // Empty standard error shows the bad landmark model's error was dropped, not printed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::vector<std::string> lines = apptest::splitLines(capture.text());
    ASSERT_FALSE(lines.empty());
    // The start-up stops at the same line as with the portraits missing alone.
    EXPECT_EQ(lines.back(), "done loadStudentNames");
    EXPECT_FALSE(app->faceTracker().isThreadRunning());
}
