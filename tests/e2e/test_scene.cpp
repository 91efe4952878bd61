// The installation's picture, judged black-box: a copy of bin/ostravana on
// the demo data folder, on a virtual display of its own, checked on its
// standard output and on screenshots. The start screen in each language, the
// idle cycle over the grid with its timing, and a viewer: the overview with
// the live portrait, the picked student's portrait and name, the information
// text, and the decided mark.

#include "installation.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

// Kept beside the test program for a look by eye.
cv::Mat shoot(const VirtualDisplay& display, const std::string& name) {
    cv::Mat shot = display.screenshot(fs::current_path() / ("e2e-" + name + ".png"));
    EXPECT_EQ(shot.size(), cv::Size(W, H)) << name;
    return shot;
}


// The longest run of dark pixels in a row, right of x0.
int darkRun(const cv::Mat& image, int y, int x0) {
    int best = 0, run = 0;
    for (int x = x0; x < image.cols; ++x) {
        const cv::Vec3b p = image.at<cv::Vec3b>(y, x);
        run = (p[0] < 80 && p[1] < 80 && p[2] < 80) ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

cv::Mat startScreen(int language) {
    Installation installation;
    installation.writeSettings("gui_infoText.xml", "<info_text><infoText_fontSize>30</infoText_fontSize><language>" +
                                                       std::to_string(language) + "</language></info_text>\n");
    VirtualDisplay display;
    Program program = installation.run(display);
    if (!waitForStartup(program)) {
        ADD_FAILURE() << "no start-up\n" << program.output() << program.errors();
        return cv::Mat();
    }
    sleepFor(1.0);
    return shoot(display, "start-screen-" + std::to_string(language));
}

}  // namespace

TEST(InstallationScene, StartScreenShowsTitleVersionLoadingBarAndCameraInEachLanguage) {
    const cv::Mat spanish = startScreen(0);
    const cv::Mat english = startScreen(1);
    ASSERT_FALSE(spanish.empty());
    ASSERT_FALSE(english.empty());
    const cv::Rect textBand(660, 390, 600, 100);           // title, version and loading word, centred
    for (const cv::Mat* shot : {&spanish, &english}) {
        EXPECT_GT(inkShare(*shot, textBand), 0.01);
        EXPECT_LT(inkShare(*shot, cv::Rect(0, 0, 640, 500)), 0.001) << "nothing else above the camera picture";
        // The loading bar, 2 pixels high at y 472, shrinking from 60 pixels: one second in, about 54.
        const int bar = std::max(darkRun(*shot, 472, W / 2), darkRun(*shot, 473, W / 2));
        EXPECT_GE(bar, 40);
        EXPECT_LE(bar, 60);
        // No camera: the camera picture, 480 pixels wide from y 500, stays black.
        EXPECT_LT(cv::mean((*shot)(cv::Rect(730, 520, 460, 500)))[0], 20);
    }
    EXPECT_GT(cv::norm(spanish(textBand), english(textBand), cv::NORM_L1), 0) << "the texts differ by language";
}

TEST(InstallationScene, IdleCycleZoomsInPullsBackAndJumpsToAnotherStudent) {
    Installation installation;
    VirtualDisplay display;
    Program program = installation.run(display);
    ASSERT_TRUE(waitForStartup(program)) << program.output() << program.errors();
    // Lines are timed as they come, while the test waits for them, so that a
    // slow screenshot does not make a stage look longer than it was.
    LineClock clock(program);
    const std::string zoomIn = "go to all the way zoomed in; i.e. super big portrait of student";
    const std::string newStudent = "go to new student";

    const int first = clock.waitForLine(zoomIn, 60);
    ASSERT_GE(first, 0) << program.output();
    const int jump = clock.waitForLine(newStudent, 40, first);
    ASSERT_GE(jump, 0) << program.output();
    clock.readFor(2.0);
    const cv::Mat midZoom = shoot(display, "idle-new-student");
    const int again = clock.waitForLine(zoomIn, 40, jump);
    ASSERT_GE(again, 0) << program.output();
    clock.readFor(clock.at(again) + 8.0 - clock.now());
    const cv::Mat zoomedIn = shoot(display, "idle-zoomed-in");
    program.terminate();
    EXPECT_EQ(program.finish(seconds(60)), 0) << program.errors();

    EXPECT_NEAR(clock.at(jump) - clock.at(first), 15, 1.0) << "zoomed in for 10 s, then the mid zoom for 5 s\n"
                                                            << clock.dump();
    EXPECT_NEAR(clock.at(again) - clock.at(jump), 5, 1.0) << clock.dump();
    // Portraits (on their light grey, a little over half of each cell) cover
    // much of the white screen in both stages, and the two pictures differ.
    const cv::Rect screen(0, 0, W, H);
    EXPECT_GT(inkShare(midZoom, screen, 250), 0.35);
    EXPECT_GT(inkShare(zoomedIn, screen, 250), 0.35);
    EXPECT_GT(cv::norm(midZoom, zoomedIn, cv::NORM_L1) / (W * H), 5.0);
    EXPECT_EQ(program.output().find("zoomStage 4"), std::string::npos) << "no viewer without a camera";
}

TEST(InstallationScene, ViewerSeesTheOverviewTheLivePortraitAndThePickedStudent) {
    const std::vector<fs::path> portraits = portraitFiles();
    // The one-student stream shows the eighth demo student's smiling photo.
    const std::vector<std::string> ids = nonEmptyLines(fs::path(SOURCE_DIR) / "tools" / "demo-students.txt");
    const int expected = studentOfId(portraits, ids.at(7));
    ASSERT_GE(expected, 0);
    Installation installation;
    // The information text in English, moved to the empty top right.
    installation.writeSettings("gui_infoText.xml",
                               "<info_text><infoText_x>1300</infoText_x><infoText_y>100</infoText_y>"
                               "<infoText_lineHeight>30</infoText_lineHeight><infoText_fontSize>20</infoText_fontSize>"
                               "<language>1</language></info_text>\n");
    VirtualDisplay display;
    Program program = installation.run(display, dataDir / "streams" / "one-student.avi");
    ASSERT_TRUE(waitForStartup(program)) << program.output() << program.errors();
    ASSERT_NE(program.waitFor("zoomStage 4\ngo to overview; i.e see all portraits\n", seconds(60)), std::string::npos)
        << program.output();

    cv::Mat shot;
    const Clock::time_point end = Clock::now() + seconds(45);
    while (Clock::now() < end) {
        program.readFor(std::chrono::milliseconds(1000));
        shot = shoot(display, "viewer");
        if (!shot.empty() && decidedMarkShown(shot)) break;
    }
    ASSERT_FALSE(shot.empty());
    program.terminate();
    EXPECT_EQ(program.finish(seconds(60)), 0) << program.errors();

    EXPECT_TRUE(decidedMarkShown(shot)) << "a student is decided within 45 s of the overview";
    EXPECT_GT(inkShare(shot, cv::Rect(0, 870, W, 200)), 0.2) << "the overview grid";
    EXPECT_GT(inkShare(shot, cv::Rect(W / 2, H / 2, 540, 540)), 0.5) << "the live portrait";
    EXPECT_GT(inkShare(shot, cv::Rect(1300, 75, 600, 95)), 0.005) << "the information text";
    EXPECT_LT(inkShare(shot, cv::Rect(0, 60, 1280, 120)), 0.001) << "nothing else in the text's rows";
    // The picked portrait at (91, H/2 + 82), drawn at its own size; its names
    // are written over its top.
    EXPECT_EQ(closestPortrait(shot, pickedPortraitRegion(), portraits), expected);
    const cv::Mat picked = cv::imread(portraits[expected].string(), cv::IMREAD_COLOR);
    const cv::Rect names(91, H / 2 + 82, 467, 40);
    const double namesDiffer = cv::norm(shot(names), picked(cv::Rect(0, 0, 467, 40)), cv::NORM_L1) / names.area();
    EXPECT_GT(namesDiffer, 2.0) << "the names are written over the portrait";
}
