// Scenarios in front of the camera, judged black-box: a copy of bin/ostravana
// on a virtual display of its own, fed recorded streams composed from the
// shared photos (the students' smiling photos, which the recognizer was not
// trained on), checked on its standard output, with the time each line came,
// and on screenshots.

#include "installation.h"
#include "recordedStreams.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace e2e;

constexpr int fps = 30;
const std::string confirmed = "zoomStage 4";
const std::string overview = "go to overview; i.e see all portraits";
const std::string newStudent = "go to new student";
const std::string reset = "resetFaces() ";
const std::string cameraLost = "camera lost: no new frame for more than 1 s";

// The smiling photo of the demo student on line `line` (1-based) of the list.
std::string smilingPhotoOfLine(int line, std::string& id) {
    const std::vector<std::string> ids = nonEmptyLines(fs::path(SOURCE_DIR) / "tools" / "demo-students.txt");
    id = ids.at(static_cast<std::size_t>(line - 1));
    return "london/smiling/" + id + "_08.jpg";
}

cv::Mat sceneWith(const std::vector<std::pair<std::string, cv::Point>>& heads,
                  const std::string& background = "tree-736885_640.jpg") {
    cv::Mat scene = recorded::uprightScene(background);
    for (const auto& [photo, at] : heads) recorded::pasteHead(scene, photo, at);
    return scene;
}

// The one viewer's scene: the demo student of line 8 in front of a tree.
cv::Mat oneViewerScene(std::string& id) {
    return sceneWith({{smilingPhotoOfLine(8, id), {120, 200}}});
}

cv::Mat shoot(const VirtualDisplay& display, const std::string& name) {
    return display.screenshot(fs::current_path() / ("e2e-scenario-" + name + ".png"));
}

// The camera opens in the middle of start-up, right before this line, and a
// recorded stream plays from then on.
double cameraOpened(LineClock& clock) {
    const int at = clock.waitForLine("camRotateAmt 1", 120);
    return at < 0 ? -1 : clock.at(at);
}

// Spots of pure white at least 3 x 3 pixels inside the camera picture that the
// earlier screenshot did not have: the dots painted at excluded eye points
// (the landmark outlines are one pixel wide).
int newWhiteSpots(const cv::Mat& before, const cv::Mat& after, const cv::Rect& picture) {
    auto white = [](const cv::Mat& m, int x, int y) {
        const cv::Vec3b p = m.at<cv::Vec3b>(y, x);
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    };
    int spots = 0;
    for (int y = picture.y + 1; y < picture.y + picture.height - 1; ++y) {
        for (int x = picture.x + 1; x < picture.x + picture.width - 1; ++x) {
            bool block = true;
            for (int dy = -1; dy <= 1 && block; ++dy) {
                for (int dx = -1; dx <= 1 && block; ++dx) block = white(after, x + dx, y + dy);
            }
            spots += block && !white(before, x, y);
        }
    }
    return spots;
}

// How much the live portrait looks like a pasted head's face, gray and small
// (correlation); the live crop is a padded box around the face, which sits in
// the middle of the head.
double likeness(const cv::Mat& shot, const cv::Mat& head) {
    cv::Mat live, face, a, b, result;
    cv::cvtColor(shot(cv::Rect(W / 2, H / 2, H / 2, H / 2)), live, cv::COLOR_BGR2GRAY);
    cv::cvtColor(head(cv::Rect(35, 45, 170, 170)), face, cv::COLOR_BGR2GRAY);
    cv::resize(live, a, cv::Size(48, 48), 0, 0, cv::INTER_AREA);
    cv::resize(face, b, cv::Size(48, 48), 0, 0, cv::INTER_AREA);
    cv::matchTemplate(a, b, result, cv::TM_CCOEFF_NORMED);
    return result.at<float>(0, 0);
}

}  // namespace

// One viewer: confirmed about 2.5 s after the face appears, the overview, the
// student's own portrait picked; when the viewer leaves, the statistics are
// cleared once, the viewer ends after 5 s and the idle cycle is back 5 s later.
TEST(Scenario, OneViewerComesIsRecognisedAndLeaves) {
    std::string id;
    recorded::StreamFolder stream;
    // The face comes once the start screen (10 s after start-up) is over.
    stream.addFrames(sceneWith({}), 12 * fps);
    stream.addFrames(oneViewerScene(id), 18 * fps);
    stream.addFrames(sceneWith({}), 12 * fps);
    Installation installation;
    VirtualDisplay display;
    Program program = installation.run(display, stream.folder(), false);
    LineClock clock(program);
    const double opened = cameraOpened(clock);
    ASSERT_GE(opened, 0) << program.output() << program.errors();
    const double appears = opened + 12, leaves = opened + 30;

    const int confirmation = clock.waitForLine(confirmed, 60);
    ASSERT_GE(confirmation, 0) << program.output();
    EXPECT_NEAR(clock.at(confirmation) - appears, 2.5, 1.5) << "confirmed after half the found duration\n"
                                                           << clock.dump();
    const int overviewLine = clock.waitForLine(overview, 1, confirmation);
    EXPECT_EQ(overviewLine, confirmation + 1);

    cv::Mat decided;
    while (clock.now() < leaves - 1 && decided.empty()) {
        clock.readFor(1);
        const cv::Mat shot = shoot(display, "one-viewer");
        if (!shot.empty() && decidedMarkShown(shot)) decided = shot;
    }
    ASSERT_FALSE(decided.empty()) << "a student is decided while the viewer stays";
    const std::vector<fs::path> portraits = portraitFiles();
    EXPECT_EQ(closestPortrait(decided, pickedPortraitRegion(), portraits), studentOfId(portraits, id));

    const int resetsBefore = clock.count(reset);
    const int next = clock.waitForLine(newStudent, leaves + 20 - clock.now(), overviewLine);
    ASSERT_GE(next, 0) << program.output();
    EXPECT_NEAR(clock.at(next) - leaves, 10, 1.5) << "viewer ended after 5 s, a new student 5 s later\n"
                                                   << "opened at " << opened << "\n" << clock.dump();
    EXPECT_EQ(clock.count(reset) - resetsBefore, 1) << "the statistics are cleared once per absence";
    program.terminate();
    EXPECT_EQ(program.finish(seconds(60)), 0) << program.errors();
}

// A photo held still in front of the camera: a viewer all the same; after
// "exclusionDuration" (20 s) its eye points are excluded, white dots painted
// into the frame that the camera debug view shows, and the program stays steady.
TEST(Scenario, StillPhotoHasItsEyesExcludedAndTheInstallationStaysSteady) {
    Installation installation;
    VirtualDisplay display;
    Program program = installation.run(display, dataDir / "streams" / "still.avi", true);
    LineClock clock(program);
    ASSERT_TRUE(waitForStartup(program)) << program.output() << program.errors();
    ASSERT_GE(clock.waitForLine(confirmed, 90), 0) << program.output() << program.errors();
    const double confirmedAt = clock.now();
    clock.readFor(10.5);                                   // the start screen hides the debug view
    ASSERT_TRUE(display.typeControlAltC()) << "xdotool could not type into the window";
    clock.readFor(1);
    const cv::Mat early = shoot(display, "still-early");
    // The eyes have been still since about 2.5 s before the confirmation.
    clock.readFor(confirmedAt + 32 - clock.now());
    const cv::Mat late = shoot(display, "still-late");
    clock.readFor(10);
    ASSERT_FALSE(early.empty());
    ASSERT_FALSE(late.empty());

    // The debug view draws the prepared 480 x 640 frame at the top left.
    const cv::Rect picture(0, 0, 480, 640);
    EXPECT_GT(inkShare(early, picture), 0.5) << "the camera debug view is open";
    EXPECT_GE(newWhiteSpots(early, late, picture), 2) << "white dots at the excluded eye points";
    program.terminate();
    EXPECT_EQ(program.finish(seconds(60)), 0) << program.errors();
}

// Two faces: the one that came first stays the oldest while both are there, so
// the live portrait keeps showing it.
TEST(Scenario, TheFirstOfTwoFacesStaysTheOneFollowed) {
    std::string firstId, secondId;
    const std::string first = smilingPhotoOfLine(3, firstId);
    const std::string second = smilingPhotoOfLine(12, secondId);
    recorded::StreamFolder stream;
    stream.addFrames(sceneWith({}, "mountains-615428_640.jpg"), 8 * fps);
    stream.addFrames(sceneWith({{first, {0, 120}}}, "mountains-615428_640.jpg"), 8 * fps);
    stream.addFrames(sceneWith({{first, {0, 120}}, {second, {240, 330}}}, "mountains-615428_640.jpg"), 16 * fps);
    Installation installation;
    VirtualDisplay display;
    Program program = installation.run(display, stream.folder(), true);
    LineClock clock(program);
    const double opened = cameraOpened(clock);
    ASSERT_GE(opened, 0) << program.output() << program.errors();
    ASSERT_GE(clock.waitForLine(confirmed, 60), 0) << program.output();
    clock.readFor(opened + 8 + 8 + 6 - clock.now());       // both faces there for 6 s
    const cv::Mat both = shoot(display, "two-faces");
    clock.readFor(6);
    const cv::Mat later = shoot(display, "two-faces-later");
    ASSERT_FALSE(both.empty());
    ASSERT_FALSE(later.empty());

    cv::Mat firstHead(240, 240, CV_8UC3), secondHead(240, 240, CV_8UC3);
    cv::Mat scene = sceneWith({{first, {0, 0}}, {second, {240, 0}}}, "mountains-615428_640.jpg");
    scene(cv::Rect(0, 0, 240, 240)).copyTo(firstHead);
    scene(cv::Rect(240, 0, 240, 240)).copyTo(secondHead);
    for (const cv::Mat* shot : {&both, &later}) {
        const double firstLikeness = likeness(*shot, firstHead), secondLikeness = likeness(*shot, secondHead);
        EXPECT_GT(firstLikeness, secondLikeness) << "the live portrait shows the first face";
    }
    EXPECT_EQ(clock.count(confirmed), 1) << "the second face does not make a new viewer";
    program.terminate();
    EXPECT_EQ(program.finish(seconds(60)), 0) << program.errors();
}

// The stream ends (the camera is lost) after a viewer has gone: no more
// frames, and the idle cycle goes on without a crash.
TEST(Scenario, CameraLostTheIdleCycleGoesOn) {
    std::string id;
    const std::string photo = smilingPhotoOfLine(1, id);
    recorded::StreamFolder stream;
    stream.addFrames(sceneWith({{photo, {120, 200}}}), 5 * fps);
    stream.addFrames(sceneWith({}), 2 * fps);
    Installation installation;
    VirtualDisplay display;
    Program program = installation.run(display, stream.folder(), false);
    LineClock clock(program);
    const double opened = cameraOpened(clock);
    ASSERT_GE(opened, 0) << program.output() << program.errors();
    clock.readFor(opened + 8 - clock.now());                // the stream has ended
    const int afterEnd = clock.size();
    const int first = clock.waitForLine(newStudent, 40, afterEnd);
    ASSERT_GE(first, 0) << program.output();
    ASSERT_GE(clock.waitForLine(newStudent, 30, first + 1), 0) << "the cycle goes round again";
    program.terminate();
    EXPECT_EQ(program.finish(seconds(60)), 0) << program.errors();
    EXPECT_EQ(program.errors().find("[ fatal ]"), std::string::npos) << program.errors();
}

// The stream ends while a confirmed viewer is in view: a second later the
// camera counts as lost, and the viewer ends as after frames without a face,
// so the idle cycle comes back "faceLostDuration" (5 s) and one idle stage
// (5 s) after that.
TEST(Scenario, StreamEndingWithAFaceInViewBringsTheIdleCycleBack) {
    std::string id;
    recorded::StreamFolder stream;
    stream.addFrames(oneViewerScene(id), 60 * fps);       // ended by the test once the viewer is confirmed
    Installation installation;
    VirtualDisplay display;
    Program program = installation.run(display, stream.folder(), false);
    LineClock clock(program);
    ASSERT_GE(cameraOpened(clock), 0) << program.output() << program.errors();
    const int confirmation = clock.waitForLine(confirmed, 50);
    ASSERT_GE(confirmation, 0) << program.output();
    stream.end();
    const double ended = clock.now();

    const int lost = clock.waitForLine(cameraLost, 10, confirmation);
    ASSERT_GE(lost, 0) << clock.dump();
    EXPECT_NEAR(clock.at(lost) - ended, 1, 0.7) << "a second after the last frame\n" << clock.dump();
    const int next = clock.waitForLine(newStudent, 15, lost);
    ASSERT_GE(next, 0) << clock.dump();
    EXPECT_NEAR(clock.at(next) - clock.at(lost), 10, 1.5) << clock.dump();
    EXPECT_EQ(clock.count(newStudent, confirmation), 1) << "none while the viewer was held";
    program.terminate();
    EXPECT_EQ(program.finish(seconds(60)), 0) << program.errors();
}

// A camera of another frame size than the 640 x 480 the installation opens
// it at: the same scene as the one viewer's (whose student is picked at
// 640 x 480 above), seen wider around the same 4:3 picture, or at three times
// the size. One line names the size; the same student is picked, and the live
// portrait shows the viewer's face.
struct otherSize {
    const char* name;
    cv::Size size;
    const char* line;
};

class OtherFrameSize : public ::testing::TestWithParam<otherSize> {};

TEST_P(OtherFrameSize, PicksTheSameStudentAsAt640x480) {
    std::string id;
    const cv::Mat frame = recorded::framedAt(recorded::sideways(oneViewerScene(id)), GetParam().size,
                                             recorded::sharedPhoto("backgrounds/forest-5524569_640.jpg"));
    recorded::StreamFolder stream;
    stream.addCameraFrames(frame, fps);
    Installation installation;
    VirtualDisplay display;
    Program program = installation.run(display, stream.folder(), true);
    LineClock clock(program);
    ASSERT_GE(cameraOpened(clock), 0) << program.output() << program.errors();
    EXPECT_EQ(clock.count(std::string("[notice ] ofVideoGrabber: ") + GetParam().line), 1) << clock.dump();
    ASSERT_GE(clock.waitForLine(confirmed, 60), 0) << program.output();

    cv::Mat decided;
    for (int tries = 0; tries < 30 && decided.empty(); ++tries) {
        clock.readFor(1);
        const cv::Mat shot = shoot(display, std::string("size-") + GetParam().name);
        if (!shot.empty() && decidedMarkShown(shot)) decided = shot;
    }
    ASSERT_FALSE(decided.empty()) << "a student is decided";
    const std::vector<fs::path> portraits = portraitFiles();
    EXPECT_EQ(closestPortrait(decided, pickedPortraitRegion(), portraits), studentOfId(portraits, id));
    // The live crop is taken around the face in frames of the set-up size: it
    // shows the face (about 0.5), not the background or the top of the head
    // that a crop of frames at the source's own size shows (0.2 or less).
    const cv::Mat head = sceneWith({{smilingPhotoOfLine(8, id), {0, 0}}})(cv::Rect(0, 0, 240, 240));
    EXPECT_GT(likeness(decided, head), 0.35) << "the live portrait shows the viewer's face";
    program.terminate();
    EXPECT_EQ(program.finish(seconds(60)), 0) << program.errors();
}

INSTANTIATE_TEST_SUITE_P(
    Scenario, OtherFrameSize,
    ::testing::Values(otherSize{"1280x720", {1280, 720},
                                "the source delivers 1280 x 720 frames, cut to 960 x 720 around the centre and "
                                "scaled to 640 x 480"},
                      otherSize{"1920x1440", {1920, 1440},
                                "the source delivers 1920 x 1440 frames, scaled to 640 x 480"}),
    [](const ::testing::TestParamInfo<otherSize>& info) { return std::string("At") + info.param.name; });
