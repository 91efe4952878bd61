// The settings panels: the table of settings, their set-up from it, loading
// the panel files at start-up and saving them.

#include "appFixture.h"
#include "ofApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

using Kind = ofApp::SettingKind;

namespace {

// Each test adds the files it needs to its data folder.
class Settings : public apptest::AppTest {};

// Reads any setting's current value as a double by visiting the row's parameter accessor. A bool
// becomes 0 or 1, so it compares directly with the row's default.
double value(ofApp& app, const ofApp::Setting& s) {
    return std::visit([&](auto param) { return static_cast<double>(param(app).get()); }, s.param);
}

// Linear search by name. It throws on a missing name so a mistyped setting fails the test instead
// of yielding a bad reference. The returned reference points into the given table, so that table
// must stay alive while the row is used.
const ofApp::Setting& row(const std::vector<ofApp::Setting>& table, const std::string& name) {
    for (const ofApp::Setting& s : table) {
        if (name == s.name) return s;
    }
    throw std::runtime_error("no setting " + name);
}

// A setting is saved in the file of the panel it belongs to, as panelInfo gives it.
std::string fileOf(const ofApp::Setting& s) {
    return ofApp::panelInfo(s.panel).file;
}

// One expected row of the table. Min and max are only checked for int and float rows, so bool rows
// carry zeros there.
struct Expected {
    ofApp::Panel panel;
    const char* name;
    Kind kind;
    double def, min, max;
};

// Every setting on a 1920 x 1080 screen, in panel order and add order.
const std::vector<Expected> fullHd = {
    {ofApp::MainPanel, "fps", Kind::Int, 0, 0, 120},
    {ofApp::TrackingPanel, "showCamera", Kind::Bool, 1, 0, 0},
    {ofApp::TrackingPanel, "mirror", Kind::Bool, 0, 0, 0},
    {ofApp::TrackingPanel, "flip", Kind::Bool, 0, 0, 0},
    {ofApp::TrackingPanel, "rotate cam", Kind::Int, 1, 0, 3},
    {ofApp::TrackingPanel, "haarMinSize", Kind::Int, 50, 0, 2000},
    {ofApp::TrackingPanel, "iterrations", Kind::Int, 10, 1, 25},
    {ofApp::TrackingPanel, "attempts", Kind::Int, 1, 1, 4},
    {ofApp::TrackingPanel, "tolerance", Kind::Float, 0.1, 0.1, 1},
    {ofApp::TrackingPanel, "liveFaceFound", Kind::Bool, 0, 0, 0},
    {ofApp::TrackingPanel, "faceLostDuration", Kind::Float, 5, 1, 30},
    {ofApp::TrackingPanel, "faceLostZoomWait", Kind::Float, 1, 0, 30},
    {ofApp::TrackingPanel, "faceLostTimeDiff", Kind::Float, 5, 1, 30},
    {ofApp::TrackingPanel, "faceFoundDuration", Kind::Float, 5, 1, 30},
    {ofApp::TrackingPanel, "faceFoundTimeDiff", Kind::Float, 5, 1, 30},
    {ofApp::TrackingPanel, "exclusionDuration", Kind::Float, 20, 0, 100},
    {ofApp::LivePortraitPanel, "showLivePortrait", Kind::Bool, 1, 0, 0},
    {ofApp::LivePortraitPanel, "livePortrait_x", Kind::Int, 960, 0, 1920},
    {ofApp::LivePortraitPanel, "livePortrait_y", Kind::Int, 540, 0, 1200},
    {ofApp::LivePortraitPanel, "livePortrait_w", Kind::Int, 540, 0, 1920},
    {ofApp::LivePortraitPanel, "livePortrait_h", Kind::Int, 540, 0, 1080},
    {ofApp::LivePortraitPanel, "horizPadding", Kind::Int, 40, 0, 80},
    {ofApp::LivePortraitPanel, "liveZoomIn", Kind::Float, 0.1, 0, 1},
    {ofApp::LivePortraitPanel, "liveZoomOut", Kind::Float, 0.1, 0, 1},
    {ofApp::GridPanel, "font_y", Kind::Int, 0, 0, 900},
    {ofApp::GridPanel, "font_size", Kind::Int, 50, 0, 60},
    {ofApp::GridPanel, "font_lineHeight", Kind::Int, 10, 0, 100},
    {ofApp::GridPanel, "font_ySmall", Kind::Int, 0, 0, 900},
    {ofApp::GridPanel, "font_sizeSmall", Kind::Int, 20, 0, 60},
    {ofApp::GridPanel, "font_lineHeightSmall", Kind::Int, 10, 0, 100},
    {ofApp::GridPanel, "smallGrid_y", Kind::Int, 850, 0, 1080},
    {ofApp::GridMovementPanel, "goToID", Kind::Int, 0, 0, 42},
    {ofApp::GridMovementPanel, "zoomStage", Kind::Int, 0, 0, 5},
    {ofApp::GridMovementPanel, "gridSwitch_duration", Kind::Float, 5, 1, 20},
    {ofApp::GridMovementPanel, "grid_tweenStepping", Kind::Float, 0.02, 0.001, 0.04},
    {ofApp::GridMovementPanel, "defaultZoom_in", Kind::Float, 2.43, 0.1, 3},
    {ofApp::GridMovementPanel, "zoomIn_oneStep", Kind::Float, 0.01, 0.001, 0.05},
    {ofApp::GridMovementPanel, "defaultZoom_mid", Kind::Float, 0.8125, 0.1, 2},
    {ofApp::GridMovementPanel, "zoomMid_oneStep", Kind::Float, 0.01, 0.001, 0.05},
    {ofApp::GridMovementPanel, "defaultZoom_out", Kind::Float, 0.2075, 0.1, 2},
    {ofApp::GridMovementPanel, "zoomOut_oneStep", Kind::Float, 0.01, 0.001, 1},
    {ofApp::PickedPortraitPanel, "pickedPortrait_x", Kind::Int, 0, -500, 1920},
    {ofApp::PickedPortraitPanel, "pickedPortrait_y", Kind::Int, 540, 0, 1080},
    {ofApp::PickedPortraitPanel, "pickedP_scaler", Kind::Float, 1, 0.3, 3},
    {ofApp::PickedPortraitPanel, "bigFont_y", Kind::Int, 100, 0, 1000},
    {ofApp::PickedPortraitPanel, "bigFontSize", Kind::Int, 20, 0, 60},
    {ofApp::PickedPortraitPanel, "bigFont_lineHeight", Kind::Int, 10, 0, 100},
    {ofApp::InfoTextPanel, "infoText_x", Kind::Int, 960, 0, 1920},
    {ofApp::InfoTextPanel, "infoText_y", Kind::Int, 540, 0, 1080},
    {ofApp::InfoTextPanel, "infoText_fontSize", Kind::Int, 10, 0, 100},
    {ofApp::InfoTextPanel, "infoText_lineHeight", Kind::Int, 10, 0, 100},
    {ofApp::InfoTextPanel, "language", Kind::Int, 0, 0, 1},
};

}  // namespace

// ---------------------------------------------------------------------------
// The table

TEST(SettingsTable, FullHdScreenGivesEverySettingInOrder) {
    // Built for a 1920 × 1080 window so that the window-dependent defaults and maxima match the
    // expected table.
    const std::vector<ofApp::Setting> table = ofApp::settingsTable(1920, 1080);
    ASSERT_EQ(table.size(), fullHd.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(fullHd[i].name);
        EXPECT_STREQ(table[i].name, fullHd[i].name);
        EXPECT_EQ(table[i].panel, fullHd[i].panel);
        EXPECT_EQ(table[i].kind(), fullHd[i].kind);
        // Values are compared as floats so defaults such as 0.8125 or 0.02, stored as doubles on
        // both sides, match within float precision.
        EXPECT_FLOAT_EQ(static_cast<float>(table[i].defaultValue), static_cast<float>(fullHd[i].def));
        // Bool rows have no slider range, so their min and max are not compared.
        if (fullHd[i].kind != Kind::Bool) {
            EXPECT_FLOAT_EQ(static_cast<float>(table[i].min), static_cast<float>(fullHd[i].min));
            EXPECT_FLOAT_EQ(static_cast<float>(table[i].max), static_cast<float>(fullHd[i].max));
        }
    }
}

TEST(SettingsTable, WindowDependentValuesFollowTheWindow) {
    struct Case {
        int W, H;
        const char* name;
        double def, max;
    };
    // At 1024 × 800, smallGrid_y keeps its fixed default of 850 while its maximum follows the
    // height down to 800. livePortrait_y takes half the height, 400, under a fixed maximum of
    // 1200. At 1023 × 767 the halves truncate: livePortrait_x is 1023 / 2 = 511, while
    // livePortrait_w, infoText_y and pickedPortrait_y are 767 / 2 = 383.
    const Case cases[] = {
        {1024, 800, "smallGrid_y", 850, 800},      // the default may lie above the maximum
        {1024, 800, "livePortrait_y", 400, 1200},  // fixed maximum
        {1023, 767, "livePortrait_x", 511, 1023},  // integer halves
        {1023, 767, "livePortrait_w", 383, 1023},
        {1023, 767, "infoText_y", 383, 767},
        {1023, 767, "pickedPortrait_y", 383, 767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ofApp::Setting> table = ofApp::settingsTable(c.W, c.H);   // outlives the row
        const ofApp::Setting& s = row(table, c.name);
        // Exact equality works here because every expected value is a whole number.
        EXPECT_EQ(s.defaultValue, c.def);
        EXPECT_EQ(s.max, c.max);
    }
}

TEST(SettingsTable, PanelsHaveTheirTitlesPlacesAndFiles) {
    // Each panel's static title, screen position and file. The main panel's title here is only the
    // start of the name the running panel shows, as a later test checks.
    const struct {
        ofApp::Panel panel;
        const char* title;
        float x, y;
        const char* file;
    } panels[] = {
        {ofApp::MainPanel, "Vurano ", 10, 20, "GUIs/gui_main.xml"},
        {ofApp::TrackingPanel, "tracking", 220, 20, "GUIs/gui_tracking.xml"},
        {ofApp::LivePortraitPanel, "live portrait", 430, 20, "GUIs/gui_livePortrait.xml"},
        {ofApp::GridPanel, "grid", 640, 20, "GUIs/gui_grid.xml"},
        {ofApp::GridMovementPanel, "gridMovement", 850, 20, "GUIs/gui_gridMovement.xml"},
        {ofApp::PickedPortraitPanel, "picked portrait", 10, 370, "GUIs/gui_image.xml"},
        {ofApp::InfoTextPanel, "info text", 220, 370, "GUIs/gui_infoText.xml"},
    };
    for (const auto& p : panels) {
        const ofApp::PanelInfo& info = ofApp::panelInfo(p.panel);
        EXPECT_STREQ(info.title, p.title);
        EXPECT_EQ(info.x, p.x);
        EXPECT_EQ(info.y, p.y);
        EXPECT_STREQ(info.file, p.file);
    }
}

// The lookup the tests set and read settings through: every row's parameter,
// found by its name with its own type.
TEST(SettingsTable, LookupByNameGivesTheParameterOfTheRow) {
    // Each row's accessor and the name lookup must reach the same parameter object.
    apptest::AppPtr app = apptest::newApp();
    for (const ofApp::Setting& s : ofApp::settingsTable(1920, 1080)) {
        SCOPED_TRACE(s.name);
        const void* found = nullptr;
        // The row's kind picks the type for setting<T>, so each parameter is looked up with its
        // own type.
        switch (s.kind()) {
            case Kind::Int: found = &app->setting<int>(s.name); break;
            case Kind::Float: found = &app->setting<float>(s.name); break;
            case Kind::Bool: found = &app->setting<bool>(s.name); break;
        }
        // Comparing addresses shows that both paths reach one and the same parameter.
        EXPECT_EQ(found, std::visit([&](auto param) -> const void* { return &param(*app); }, s.param));
    }
    // An unknown name throws out_of_range. Asking for a known name with the wrong type, here the
    // int "fps" as float, throws bad_variant_access.
    EXPECT_THROW(app->setting<int>("no such setting"), std::out_of_range);
    EXPECT_THROW(app->setting<float>("fps"), std::bad_variant_access) << "an int setting";
}

// ---------------------------------------------------------------------------
// Set-up and loading

TEST_F(Settings, WithoutGuiFolderEverySettingStartsAtItsDefault) {
    // The data folder gets fonts, 43 portraits and face models, but no panel files.
    data.addFonts();
    data.addPortraits(43);
    data.addFaceModels();
    auto app = start();
    // The table is rebuilt for the actual window, because several defaults and maxima depend on
    // its size.
    const std::vector<ofApp::Setting> table = ofApp::settingsTable(ofGetWidth(), ofGetHeight());
    for (const ofApp::Setting& s : table) {
        SCOPED_TRACE(s.name);
        std::visit(
            [&](auto param) {
                auto& p = param(*app);
                // The live parameter carries the row's name and, for int and float rows, its
                // slider range.
                EXPECT_EQ(p.getName(), s.name);
                if (s.kind() != Kind::Bool) {
                    EXPECT_FLOAT_EQ(static_cast<float>(p.getMin()), static_cast<float>(s.min));
                    EXPECT_FLOAT_EQ(static_cast<float>(p.getMax()), static_cast<float>(s.max));
                }
            },
            s.param);
        // Start-up switches the camera view off and sets the stage machine running.
        const std::string name = s.name;
        // Two settings differ from their defaults after start-up. showCamera is 0 instead of 1,
        // and zoomStage is -1, below its slider minimum of 0, instead of 0.
        const double expected = name == "showCamera" ? 0.0 : name == "zoomStage" ? -1.0 : s.defaultValue;
        EXPECT_FLOAT_EQ(static_cast<float>(value(*app, s)), static_cast<float>(expected));
    }
    // The settings panels start hidden.
    EXPECT_FALSE(app->screen().panels);

    // In this set-up saving creates no GUIs folder.
    app->saveGui();
    EXPECT_FALSE(data.exists("GUIs"));
}

TEST_F(Settings, PanelsAreNamedAndPlaced) {
    data.addStartupFiles();
    auto app = start();
    EXPECT_EQ(app->panel(ofApp::MainPanel).getName(), "Vurano v_25");
    EXPECT_EQ(app->panel(ofApp::TrackingPanel).getName(), "tracking");
    EXPECT_EQ(app->panel(ofApp::InfoTextPanel).getName(), "info text");
    // The live panels take the positions from panelInfo, with z at 0.
    EXPECT_EQ(app->panel(ofApp::GridMovementPanel).getPosition(), glm::vec3(850, 20, 0));
    EXPECT_EQ(app->panel(ofApp::PickedPortraitPanel).getPosition(), glm::vec3(10, 370, 0));
}

TEST_F(Settings, LoadingAppliesFileValuesAsTheyAre) {
    data.addStartupFiles();
    // Element names are the setting names with spaces escaped, so "rotate cam" is stored as
    // rotate_cam. The root element is the panel's escaped title.
    data.write("GUIs/gui_tracking.xml",
               "<tracking><showCamera>1</showCamera><mirror>1</mirror><rotate_cam>2</rotate_cam></tracking>\n");
    // Language 2 lies outside its slider range of 0 to 1.
    data.write("GUIs/gui_infoText.xml", "<info_text><language>2</language></info_text>\n");
    data.write("GUIs/gui_livePortrait.xml", "<live_portrait><livePortrait_x>123</livePortrait_x></live_portrait>\n");
    // 5.5 lies above defaultZoom_in's maximum of 3.
    data.write("GUIs/gui_gridMovement.xml", "<gridMovement><defaultZoom_in>5.5</defaultZoom_in></gridMovement>\n");
    data.write("GUIs/gui_grid.xml", "<grid><font_size>33</font_size></grid>\n");
    data.write("GUIs/gui_image.xml", "<picked_portrait><bigFont_y>7</bigFont_y></picked_portrait>\n");
    auto app = start();

    EXPECT_FALSE(app->setting<bool>("showCamera").get()) << "the camera view starts off whatever the file held";
    EXPECT_TRUE(app->setting<bool>("mirror").get());
    EXPECT_EQ(app->setting<int>("rotate cam").get(), 2);
    EXPECT_EQ(app->setting<int>("language").get(), 2) << "out of range, used as loaded";
    EXPECT_FLOAT_EQ(app->setting<float>("defaultZoom_in").get(), 5.5f) << "not clamped to the slider";
    EXPECT_EQ(app->setting<int>("livePortrait_x").get(), 123);
    EXPECT_EQ(app->setting<int>("horizPadding").get(), 40) << "a missing element keeps its default";
    EXPECT_TRUE(app->setting<bool>("showLivePortrait").get());
    EXPECT_EQ(app->setting<int>("font_size").get(), 33);
    EXPECT_EQ(app->setting<int>("bigFont_y").get(), 7);
    // Start-up logs the loaded mirror and flip values, so the log shows mirror at 1 from the file
    // and flip at 0 from its default.
    EXPECT_NE(output.find("[notice ] bMirror 1\n"), std::string::npos);
    EXPECT_NE(output.find("[notice ] bFlip 0\n"), std::string::npos);
}

TEST_F(Settings, MainPanelOfAnotherVersionIsIgnoredAndKept) {
    data.addStartupFiles();
    // The root element belongs to another version's main panel, so the running panel reads none of
    // it and fps keeps its default of 0.
    data.write("GUIs/gui_main.xml", "<Vurano_v_24><fps>77</fps></Vurano_v_24>\n");
    auto app = start();
    EXPECT_EQ(app->setting<int>("fps").get(), 0);

    // Saving adds the running panel's element while the other version's element and its fps of 77
    // stay in the file.
    app->saveGui();
    const std::string file = data.read("GUIs/gui_main.xml");
    EXPECT_NE(file.find("<Vurano_v_24>"), std::string::npos);
    EXPECT_NE(file.find("<fps>77</fps>"), std::string::npos);
    EXPECT_NE(file.find("<Vurano_v_25>"), std::string::npos);
}

TEST_F(Settings, MalformedFileKeepsTheDefaults) {
    data.addStartupFiles();
    // The root element is never closed, so nothing from the file is applied and language stays 0
    // even though the element says 1.
    data.write("GUIs/gui_infoText.xml", "<info_text><language>1</language>");
    auto app = start();
    EXPECT_EQ(app->setting<int>("language").get(), 0);
}

// ---------------------------------------------------------------------------
// Saving

TEST_F(Settings, SaveWritesEightFilesInItsOrder) {
    // Eight files are saved, one more than the seven panels. gui_usbCam.xml belongs to none of
    // them.
    EXPECT_EQ(ofApp::savedPanelFiles(),
              (std::vector<std::string>{"GUIs/gui_main.xml", "GUIs/gui_livePortrait.xml", "GUIs/gui_usbCam.xml",
                                        "GUIs/gui_tracking.xml", "GUIs/gui_image.xml", "GUIs/gui_grid.xml",
                                        "GUIs/gui_gridMovement.xml", "GUIs/gui_infoText.xml"}));
    data.addStartupFiles();
    auto app = start();
    // Start-up reads panel files but writes none; they appear only after saving.
    for (const std::string& file : ofApp::savedPanelFiles()) EXPECT_FALSE(data.exists(file)) << file;
    app->saveGui();
    for (const std::string& file : ofApp::savedPanelFiles()) EXPECT_TRUE(data.exists(file)) << file;

    const std::string usbCam = data.read("GUIs/gui_usbCam.xml");
    EXPECT_NE(usbCam.find("<UnknownName"), std::string::npos) << usbCam;
    // The pattern matches opening or self-closing tags but not closing ones, since '/' is outside
    // the class. One match means the usbCam file holds a single empty element whose name starts
    // with UnknownName.
    const std::regex element("<[A-Za-z_]");
    EXPECT_EQ(std::distance(std::sregex_iterator(usbCam.begin(), usbCam.end(), element), std::sregex_iterator()), 1)
        << "one empty element: " << usbCam;
}

TEST_F(Settings, SavedFilesHoldEverySettingInPanelOrder) {
    data.addStartupFiles();
    auto app = start();
    // Two values are changed before saving to show that the saved files hold current values, not
    // defaults.
    app->setting<int>("fps") = 42;
    app->setting<float>("faceLostTimeDiff") = 3.5f;
    app->saveGui();

    std::string previousFile;
    std::size_t previousPos = 0;
    // Every row's escaped element must appear in its panel's file. Within one file each element
    // must come after the previous row's, so the files follow table order.
    for (const ofApp::Setting& s : ofApp::settingsTable(ofGetWidth(), ofGetHeight())) {
        SCOPED_TRACE(s.name);
        const std::string content = data.read(fileOf(s));
        const std::size_t pos = content.find("<" + ofxGuiEscapeName(s.name) + ">");
        ASSERT_NE(pos, std::string::npos) << content;
        if (fileOf(s) == previousFile) {
            EXPECT_GT(pos, previousPos);
        }
        previousFile = fileOf(s);
        previousPos = pos;
    }
    const std::string main = data.read("GUIs/gui_main.xml");
    const std::string tracking = data.read("GUIs/gui_tracking.xml");
    EXPECT_NE(main.find("<Vurano_v_25>"), std::string::npos);
    EXPECT_NE(main.find("<fps>42</fps>"), std::string::npos);
    // rotate cam is saved at its default of 1. showCamera is saved as 0 because start-up switched
    // it off.
    EXPECT_NE(tracking.find("<rotate_cam>1</rotate_cam>"), std::string::npos);
    EXPECT_NE(tracking.find("<showCamera>0</showCamera>"), std::string::npos);
    EXPECT_NE(tracking.find("<faceLostTimeDiff>3.5</faceLostTimeDiff>"), std::string::npos);
    // A float default is written in its short form, 0.1.
    EXPECT_NE(data.read("GUIs/gui_livePortrait.xml").find("<liveZoomIn>0.1</liveZoomIn>"), std::string::npos);
    // The picked portrait panel is saved under gui_image.xml with its escaped title as the root.
    EXPECT_NE(data.read("GUIs/gui_image.xml").find("<picked_portrait>"), std::string::npos);
}

TEST_F(Settings, SavedValuesLoadAtTheNextStart) {
    data.addStartupFiles();
    {
        auto app = start();
        app->setting<int>("horizPadding") = 66;
        app->setting<bool>("flip") = true;
        app->setting<int>("font_ySmall") = 321;
        app->setting<float>("pickedP_scaler") = 1.75f;
        app->saveGui();
    }
    auto app = start();
    EXPECT_EQ(app->setting<int>("horizPadding").get(), 66);
    EXPECT_TRUE(app->setting<bool>("flip").get());
    EXPECT_EQ(app->setting<int>("font_ySmall").get(), 321);
    EXPECT_FLOAT_EQ(app->setting<float>("pickedP_scaler").get(), 1.75f);
    // The log line shows that the saved flip value reached start-up.
    EXPECT_NE(output.find("[notice ] bFlip 1\n"), std::string::npos);
}

// The demo's panel files load whole and come back byte for byte from a save:
// they hold exactly the program's elements, names and value formatting.
TEST_F(Settings, DemoPanelFilesAreWhatTheProgramSaves) {
    data.addStartupFiles();
    // The demo panel files come from the source tree and are copied into the test's GUIs folder
    // under their own names.
    const std::filesystem::path demo = std::filesystem::path(SOURCE_DIR) / "tools" / "demo-guis";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(demo)) {
        files.push_back(entry.path().filename().string());
        data.write("GUIs/" + files.back(), apptest::readFile(entry.path()));
    }
    ASSERT_FALSE(files.empty());
    auto app = start();
    // Language is still 0, so loading the demo files left it at its default.
    EXPECT_EQ(app->setting<int>("language").get(), 0) << "a setting the program writes keeps its default";
    app->saveGui();
    for (const std::string& file : files) {
        // Every demo file must come back byte for byte after a save, so elements, names and value
        // formatting all match what the program writes.
        EXPECT_EQ(data.read("GUIs/" + file), apptest::readFile(demo / file)) << file;
    }
}
