// The settings panels: the table of every setting, the panel set-up that
// walks it, the loading at start-up and the saving of all panel files.

#include "ofApp.h"

#include <iostream>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace {
// Accessors from the application to a parameter it owns, or one owned by a
// member object (the grid, the picked portrait).
template <auto Member>
auto& own(ofApp& app) {
    // Member is a pointer to an ofApp data member fixed at compile time, so each table row names
    // its own function that returns a reference into whichever application it is handed.
    return app.*Member;
}
// Two steps: Owner points at a member object of ofApp (grid, pickedPortrait) and Member at a
// parameter of that object's class, so the panel binds straight to the object's own parameter.
template <auto Owner, auto Member>
auto& in(ofApp& app) {
    return (app.*Owner).*Member;
}

// The folder of the panel files below.
const char* const settingsFolder = "GUIs";

// The order saveGui writes the panels in; PanelCount stands for usbCam.
const int saveOrder[] = {
    ofApp::MainPanel,           ofApp::LivePortraitPanel, ofApp::PanelCount,        ofApp::TrackingPanel,
    ofApp::PickedPortraitPanel, ofApp::GridPanel,         ofApp::GridMovementPanel, ofApp::InfoTextPanel,
};

// Name, value through the setter (listeners hear it), then the range.
template <class T>
void bindSetting(ofxPanel& panel, ofParameter<T>& param, const ofApp::Setting& s) {
    param.setName(s.name);
    // A fractional default given to an int parameter is cut toward zero here, so int rows should
    // carry whole numbers.
    param.set(static_cast<T>(s.defaultValue));
    // Toggles carry no range, so the 0, 0 that bool rows give for min and max is never used.
    if constexpr (!std::is_same_v<T, bool>) {
        param.setMin(static_cast<T>(s.min));
        param.setMax(static_cast<T>(s.max));
    }
    // Added last, so the control is built from the parameter with its name, value and range
    // already in place.
    panel.add(param);
}
}  // namespace

// ---------------------------------------------------------------------------
// The table

std::vector<ofApp::Setting> ofApp::settingsTable(int W, int H) {
    // Integer halves, as the sliders are int.
    const double halfW = W / 2;
    const double halfH = H / 2;
    // With settingsTable(0, 0) every window-dependent default and range here becomes 0; that call
    // is only good for finding parameters, not for their values.
    const double w = W;
    const double h = H;
    // Within one panel, controls appear in the order of these rows, as setupPanels walks the table
    // from the top.
    return {
        {MainPanel, "fps", 0, 0, 120, &own<&ofApp::fps>},

        {TrackingPanel, "showCamera", true, 0, 0, &own<&ofApp::showCamera>},
        {TrackingPanel, "mirror", false, 0, 0, &own<&ofApp::mirror>},
        {TrackingPanel, "flip", false, 0, 0, &own<&ofApp::flip>},
        {TrackingPanel, "rotate cam", 1, 0, 3, &own<&ofApp::rotateCam>},
        {TrackingPanel, "haarMinSize", 50, 0, 2000, &own<&ofApp::haarMinSize>},
        {TrackingPanel, "iterrations", 10, 1, 25, &own<&ofApp::iterrations>},
        {TrackingPanel, "attempts", 1, 1, 4, &own<&ofApp::attempts>},
        {TrackingPanel, "tolerance", 0.1, 0.1, 1, &own<&ofApp::tolerance>},
        {TrackingPanel, "liveFaceFound", false, 0, 0, &own<&ofApp::liveFaceFound>},
        {TrackingPanel, "faceLostDuration", 5, 1, 30, &own<&ofApp::faceLostDuration>},
        {TrackingPanel, "faceLostZoomWait", 1, 0, 30, &own<&ofApp::faceLostZoomWait>},
        {TrackingPanel, "faceLostTimeDiff", 5, 1, 30, &own<&ofApp::faceLostTimeDiff>},
        {TrackingPanel, "faceFoundDuration", 5, 1, 30, &own<&ofApp::faceFoundDuration>},
        {TrackingPanel, "faceFoundTimeDiff", 5, 1, 30, &own<&ofApp::faceFoundTimeDiff>},
        {TrackingPanel, "exclusionDuration", 20, 0, 100, &own<&ofApp::exclusionDuration>},

        {LivePortraitPanel, "showLivePortrait", true, 0, 0, &own<&ofApp::showLivePortrait>},
        {LivePortraitPanel, "livePortrait_x", halfW, 0, w, &own<&ofApp::livePortrait_x>},
        {LivePortraitPanel, "livePortrait_y", halfH, 0, 1200, &own<&ofApp::livePortrait_y>},
        {LivePortraitPanel, "livePortrait_w", halfH, 0, w, &own<&ofApp::livePortrait_w>},
        {LivePortraitPanel, "livePortrait_h", halfH, 0, h, &own<&ofApp::livePortrait_h>},
        {LivePortraitPanel, "horizPadding", 40, 0, 80, &own<&ofApp::horizPadding>},
        {LivePortraitPanel, "liveZoomIn", 0.1, 0, 1, &own<&ofApp::liveZoomIn>},
        {LivePortraitPanel, "liveZoomOut", 0.1, 0, 1, &own<&ofApp::liveZoomOut>},

        {GridPanel, "font_y", 0, 0, 900, &in<&ofApp::grid, &imageGrid::font_y>},
        {GridPanel, "font_size", 50, 0, 60, &in<&ofApp::grid, &imageGrid::font_size>},
        {GridPanel, "font_lineHeight", 10, 0, 100, &in<&ofApp::grid, &imageGrid::font_lineHeight>},
        {GridPanel, "font_ySmall", 0, 0, 900, &in<&ofApp::grid, &imageGrid::font_ySmall>},
        {GridPanel, "font_sizeSmall", 20, 0, 60, &in<&ofApp::grid, &imageGrid::font_sizeSmall>},
        {GridPanel, "font_lineHeightSmall", 10, 0, 100, &in<&ofApp::grid, &imageGrid::font_lineHeightSmall>},
        {GridPanel, "smallGrid_y", 850, 0, h, &own<&ofApp::smallGrid_y>},

        {GridMovementPanel, "goToID", 0, 0, 42, &own<&ofApp::goToID>},
        {GridMovementPanel, "zoomStage", 0, 0, 5, &own<&ofApp::zoomStage>},
        {GridMovementPanel, "gridSwitch_duration", 5, 1, 20, &own<&ofApp::gridSwitch_duration>},
        {GridMovementPanel, "grid_tweenStepping", 0.02, 0.001, 0.04, &own<&ofApp::grid_tweenStepping>},
        {GridMovementPanel, "defaultZoom_in", 2.43, 0.1, 3, &own<&ofApp::defaultZoom_in>},
        {GridMovementPanel, "zoomIn_oneStep", 0.01, 0.001, 0.05, &own<&ofApp::zoomIn_oneStep>},
        {GridMovementPanel, "defaultZoom_mid", 0.8125, 0.1, 2, &own<&ofApp::defaultZoom_mid>},
        {GridMovementPanel, "zoomMid_oneStep", 0.01, 0.001, 0.05, &own<&ofApp::zoomMid_oneStep>},
        {GridMovementPanel, "defaultZoom_out", 0.2075, 0.1, 2, &own<&ofApp::defaultZoom_out>},
        {GridMovementPanel, "zoomOut_oneStep", 0.01, 0.001, 1, &own<&ofApp::zoomOut_oneStep>},

        {PickedPortraitPanel, "pickedPortrait_x", 0, -500, w, &own<&ofApp::pickedPortrait_x>},
        {PickedPortraitPanel, "pickedPortrait_y", halfH, 0, h, &own<&ofApp::pickedPortrait_y>},
        {PickedPortraitPanel, "pickedP_scaler", 1, 0.3, 3, &own<&ofApp::pickedP_scaler>},
        {PickedPortraitPanel, "bigFont_y", 100, 0, 1000, &in<&ofApp::pickedPortrait, &oneImage::bigFont_y>},
        {PickedPortraitPanel, "bigFontSize", 20, 0, 60, &in<&ofApp::pickedPortrait, &oneImage::bigFontSize>},
        {PickedPortraitPanel, "bigFont_lineHeight", 10, 0, 100,
         &in<&ofApp::pickedPortrait, &oneImage::bigFont_lineHeight>},

        {InfoTextPanel, "infoText_x", halfW, 0, w, &own<&ofApp::infoText_x>},
        {InfoTextPanel, "infoText_y", halfH, 0, h, &own<&ofApp::infoText_y>},
        {InfoTextPanel, "infoText_fontSize", 10, 0, 100, &own<&ofApp::infoText_fontSize>},
        {InfoTextPanel, "infoText_lineHeight", 10, 0, 100, &own<&ofApp::infoText_lineHeight>},
        {InfoTextPanel, "language", 0, 0, 1, &own<&ofApp::language>},
    };
}

// Builds the whole table only to read the accessors; a linear search where the first row with the
// name wins, and an unknown name throws out_of_range instead of returning anything.
ofApp::SettingRef ofApp::settingNamed(const std::string& name) {
    for (const Setting& s : settingsTable(0, 0)) {
        if (name == s.name) return s.param;
    }
    throw std::out_of_range("no setting \"" + name + "\"");
}

// usbCam is never set up (no title, no place) but is saved with the others.
const ofApp::PanelInfo* ofApp::panelInfos() {
    // Indexed by the Panel enum, so rows must stay in enum order; the extra last row, at index
    // PanelCount, is usbCam, which is why saveOrder uses PanelCount for it. Built once, on the
    // first call.
    static const PanelInfo infos[PanelCount + 1] = {
        {"Vurano ", 10, 20, "GUIs/gui_main.xml", &ofApp::guiMain},
        {"tracking", 220, 20, "GUIs/gui_tracking.xml", &ofApp::guiTracking},
        {"live portrait", 430, 20, "GUIs/gui_livePortrait.xml", &ofApp::guiLivePortrait},
        {"grid", 640, 20, "GUIs/gui_grid.xml", &ofApp::guiGrid},
        {"gridMovement", 850, 20, "GUIs/gui_gridMovement.xml", &ofApp::guiGridMovement},
        {"picked portrait", 10, 370, "GUIs/gui_image.xml", &ofApp::guiPickedPortrait},
        {"info text", 220, 370, "GUIs/gui_infoText.xml", &ofApp::guiInfoText},
        {"", 0, 0, "GUIs/gui_usbCam.xml", &ofApp::usbCam},
    };
    return infos;
}

// p must lie in 0..PanelCount; the index is not checked.
const ofApp::PanelInfo& ofApp::panelInfo(Panel p) {
    return panelInfos()[p];
}

// Same order and same files as saveGui, the usbCam file included.
std::vector<std::string> ofApp::savedPanelFiles() {
    std::vector<std::string> files;
    for (int p : saveOrder) files.push_back(panelInfos()[p].file);
    return files;
}

// ---------------------------------------------------------------------------
// Set-up and loading

// Each panel is set up, filled and loaded before the next begins. The
// window-dependent values are read once, here, after fullscreen was asked for.
// Temporary files that a save killed before its rename left in GUIs/ go first.
void ofApp::setupPanels() {
    ofxGuiRemoveUnfinishedSaves(settingsFolder);
    const std::vector<Setting> table = settingsTable(ofGetWidth(), ofGetHeight());
    // Stops before PanelCount, which is why usbCam is left out of set-up.
    for (int p = 0; p < PanelCount; ++p) {
        const PanelInfo& info = panelInfos()[p];
        ofxPanel& gui = this->*info.panel;
        gui.setup("", "settings.xml", 10, 10);
        // The main panel's title gets versionNum appended, so setupVersion must already have run;
        // with "v_25" the title reads "Vurano v_25".
        gui.setName(p == MainPanel ? info.title + versionNum : std::string(info.title));
        gui.setPosition(info.x, info.y);
        // A static default: it reaches panels and controls built after this call, not ones already
        // set up.
        if (p == MainPanel) ofxBaseGui::setDefaultHeaderBackgroundColor(ofColor(255, 0, 0, 255));
        for (const Setting& s : table) {
            if (s.panel != p) continue;
            // Each alternative of param is an accessor returning a different ofParameter type, so
            // this lambda instantiates bindSetting once per type and resolves the reference into
            // this application.
            std::visit([&](auto accessor) { bindSetting(gui, accessor(*this), s); }, s.param);
        }
        // Loaded only after every parameter of the panel is added, so values in the file replace
        // the table defaults by name, and a setting absent from the file keeps its default.
        gui.loadFromFile(info.file);
    }
}

// The panels start hidden with the camera view off, whatever the files held.
void ofApp::afterPanelsLoaded() {
    std::cout << "loaded guis" << std::endl;
    ofLog() << "bFlip " << flip.get();
    ofLog() << "bMirror " << mirror.get();
    guiVisible = false;
    // showCamera belongs to the tracking panel, so the next saveGui writes false to its file
    // unless the operator switches it back on.
    showCamera = false;
    ofHideCursor();
    std::cout << "done load gui" << std::endl;
}

// ---------------------------------------------------------------------------
// Saving

void ofApp::saveGui() {
    // Each entry is a pointer to an ofxPanel member, and every file goes out in saveOrder,
    // including the usbCam panel that setupPanels never builds.
    for (int p : saveOrder) (this->*panelInfos()[p].panel).saveToFile(panelInfos()[p].file);
}
