// The decisions behind a drawn frame: the start screen's texts, timing and
// loading bar, the live portrait's labels and fading face box, the places of
// the debug thumbnails and when the rotation warning shows; then whole frames
// drawn by the application, which leave the matrix stack as they found it.

#include "appFixture.h"
#include "scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(StartScreen, TextsByLanguage) {
    const struct {
        int language;
        std::vector<std::string> texts;
    } cases[] = {
        {0,
         {"Ostravana", "versión ", "cargando", "Favor mover la cámara en ángulo",
          "para alinear al espectador con la pantalla."}},
        {1,
         {"Ostravane", "version ", "loading", "Please angle the camera so that viewers",
          "are in line with the display."}},
        {5, {"Ostravana", "versión ", "cargando", "Favor mover la cámara en ángulo",
             "para alinear al espectador con la pantalla."}},
    };
    for (const auto& c : cases) {
        for (int role = 0; role < startRoleCount; ++role) {
            EXPECT_EQ(startScreenText(c.language, role), c.texts[role]) << c.language << " " << role;
        }
    }
}

TEST(StartScreen, ShowsForItsDurationWithAShrinkingBar) {
    const struct {
        float elapsed, duration;
        int bar;
        bool showing;
    } cases[] = {
        {0, 10, 60, true},
        {5, 10, 30, true},
        {15, 30, 30, true},                                // after Tab
        {9.9f, 10, 0, true},                               // the last sixtieth has no length
        {9.84f, 10, 0, true},
        {9.8f, 10, 1, true},
        {10, 10, 0, false},
        {12, 10, -12, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startScreenBarLength(c.elapsed, c.duration), c.bar) << c.elapsed << " of " << c.duration;
        EXPECT_EQ(startScreenShowing(100 + c.elapsed, 100, c.duration), c.showing) << c.elapsed;
    }
}

TEST(StartScreen, CentringHalvesTheTruncatedWidth) {
    EXPECT_EQ(centredTextX(101.9f), -50);
    EXPECT_EQ(centredTextX(100), -50);
    EXPECT_EQ(centredTextX(0), 0);
}

TEST(LivePortraitLabels, ByLanguage) {
    liveLabels labels;
    ASSERT_TRUE(liveLabelsFor(0, labels));
    EXPECT_EQ(labels.prediction, "prediccion # ");
    EXPECT_EQ(labels.confidence, "confianza # ");
    ASSERT_TRUE(liveLabelsFor(1, labels));
    EXPECT_EQ(labels.prediction, "prediction # ");
    EXPECT_EQ(labels.confidence, "confidence # ");
    EXPECT_FALSE(liveLabelsFor(2, labels));
    EXPECT_FALSE(liveLabelsFor(-1, labels));
}

TEST(LivePortraitLabels, FaceBoxFadesOverTheWaitAndOnBelowZero) {
    const struct {
        bool found;
        float since, wait, alpha;
    } cases[] = {
        {true, 3, 1, 255}, {false, 0, 1, 255}, {false, 0.5f, 1, 127.5f},
        {false, 1, 1, 0},  {false, 2, 1, -255}, {false, 3, 0, 255},   // no wait: opaque until the portrait goes
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(faceBoxAlpha(c.found, c.since, c.wait), c.alpha) << c.since;
}

TEST(DebugThumbnails, ElevenToARowForLabelsWithPredictions) {
    int counts[30] = {};
    for (int i = 0; i < 30; i += 2) counts[i] = 1;         // 15 labels with predictions
    const std::vector<thumbnailPlace> places = thumbnailPlaces(counts, 30);
    ASSERT_EQ(places.size(), 15u);
    EXPECT_EQ(places[0].label, 0);
    EXPECT_EQ(places[10].label, 20);
    EXPECT_FLOAT_EQ(places[10].x, 500);
    EXPECT_FLOAT_EQ(places[10].y, 0);
    EXPECT_EQ(places[11].label, 22);                       // the 12th starts the second row
    EXPECT_FLOAT_EQ(places[11].x, 0);
    EXPECT_FLOAT_EQ(places[11].y, 50);
    EXPECT_TRUE(thumbnailPlaces(counts, 0).empty());
}

TEST(RotationWarning, OnlyWithPanelsOpenAndAnOddNumberOfQuarterTurns) {
    const struct {
        bool guiVisible;
        int atStart, now;
        bool shown;
    } cases[] = {
        {true, 1, 3, false}, {true, 1, 0, true}, {true, 1, 2, true}, {true, 0, 2, false},
        {false, 1, 0, false}, {true, 1, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rotationWarningShown(c.guiVisible, c.atStart, c.now), c.shown) << c.atStart << " -> " << c.now;
    }
}

// ---------------------------------------------------------------------------
// Whole frames, on a camera that shows a face. The clock stands still at a
// time of each case's own, the operator's keys set the screen, the settings
// the rest; the live portrait's crop is the start crop until the face has
// been followed, and then the flattest one a portrait can have: a height of 0
// is taken in as 1 pixel, so the crop is a sliver far less high than wide.

namespace {

class SceneDrawing : public apptest::StreamRunTest {
protected:
    void TearDown() override { ofTestUseRealTime(); }
};

enum class crop { start, followed, flat };

}  // namespace

TEST_F(SceneDrawing, EveryPathLeavesTheMatrixStackBalanced) {
    cv::Mat scene = apptest::uprightScene();
    apptest::pasteHead(scene, apptest::knownPerson, {120, 200});
    stream.addFrames(scene, 1);
    stream.use(true);
    apptest::AppPtr app = start();
    const struct {
        const char* what;
        bool fullscreen, startScreen, viewer, panels, camera;
        crop liveCrop;
    } cases[] = {
        {"start screen, fullscreen", true, true, false, false, false, crop::start},
        {"start screen, preview", false, true, false, true, true, crop::start},
        {"idle grid, fullscreen", true, false, false, false, false, crop::start},
        {"idle grid, preview, panels and debug view", false, false, false, true, true, crop::start},
        {"viewer with the start crop", true, false, true, false, true, crop::start},
        {"viewer with a crop", true, false, true, false, false, crop::followed},
        {"viewer with a crop of a 1-pixel-high portrait", false, false, true, true, true, crop::flat},
    };
    app->update();                                         // no face yet: the tracker has seen one frame at most
    double now = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ofTestSetTime(now += 1000);
        app->setting<int>("rotate cam") = 1;               // as loaded, while frames come
        if (c.liveCrop == crop::flat) {
            app->setting<int>("livePortrait_h") = 0;
            app->setting<float>("liveZoomOut") = 1.0f;
        }
        if (c.liveCrop != crop::start) {
            const bool flat = c.liveCrop == crop::flat;
            ASSERT_GT(apptest::runTurns(*app, 4000,
                                        [&](bool newFrame) {
                                            const ofRectangle& r = app->liveCrop();
                                            return newFrame && app->faceTracker().getFound() && r.width > 0 &&
                                                   r.height > 0 && (!flat || r.height < 0.01f * r.width);
                                        }),
                      0);
        } else {
            ASSERT_EQ(app->liveCrop(), ofRectangle());
        }
        if (c.startScreen) app->keyReleased(OF_KEY_TAB);
        if (app->screen().fullscreen != c.fullscreen) app->keyReleased('f');
        if (app->screen().panels != c.panels) app->keyReleased('g');
        ASSERT_EQ(app->screen().startScreen, c.startScreen);
        ASSERT_EQ(app->screen().fullscreen, c.fullscreen);
        ASSERT_EQ(app->screen().panels, c.panels);
        app->setting<bool>("liveFaceFound") = c.viewer;
        app->setting<bool>("showCamera") = c.camera;
        app->setting<int>("rotate cam") = c.panels ? 0 : 1;   // with the panels open: the rotation warning too
        const int before = ofTestMatrixDepth();
        ASSERT_EQ(before, 1) << "nothing pushed between frames";
        app->draw();
        EXPECT_EQ(ofTestMatrixDepth(), before);
        ofTestFinishFrame();
    }
}
