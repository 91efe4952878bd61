// Settings panels on screen: drawing, and sliders, toggles, the header and its
// file icons driven by synthetic mouse events in a real window.

#include "kit_files.h"
#include "kit_frames.h"
#include "ofFileUtils.h"
#include "ofxGui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kittest::readText;
using kittest::Rgb;

// The panel layout: a header, then one row per control with a pixel between rows.
constexpr int headerHeight = 18;
constexpr int rowHeight = 16;
// Rows sit one pixel apart, so row tops are 17 pixels apart: row 0 starts at 120 + 18 + 1 = 139,
// row 1 at 156 and row 2 at 173.
constexpr int rowPitch = rowHeight + 1;
constexpr int panelX = 100, panelY = 120;
constexpr int sliderLeft = panelX + 1;                     // the slider spans the row: 198 pixels
// The last pixel inside the slider is sliderLeft + sliderWidth - 1. That pixel gives 197/198 of
// the range, not the full value.
constexpr int sliderWidth = 198;

// Worked example: rowTop(2) = 120 + 18 + 1 + 2 * 17 = 173 and rowMiddle(2) = 181. Passing y lets a
// test follow the panel after it has been dragged.
int rowTop(int row, int y = panelY) { return y + headerHeight + 1 + row * rowPitch; }
int rowMiddle(int row, int y = panelY) { return rowTop(row, y) + rowHeight / 2; }
// Both icons sit in 16-pixel slots at the right end of the 200-pixel header. The +7 lands near the
// middle of a slot: load is at x 275 and save at x 291 for the default panel.
int loadIconX(int x = panelX) { return x + 200 - 32 + 7; }
int saveIconX(int x = panelX) { return x + 200 - 16 + 7; }

void click(int x, int y) {
    // Press and release at the same point, with no drag in between, so a slider or toggle sees a
    // plain click with button 0.
    ofTestMousePressed(x, y, 0);
    ofTestMouseReleased(x, y, 0);
}

// A hand-driven frame with the panel in it, left open for reading back pixels.
void drawUnfinished(ofxPanel& panel) {
    // A black background gives the colour checks a known base. It also keeps every earlier frame's
    // content out of the pixel tests.
    ofBackground(0);
    panel.draw();
}

void drawFrame(ofxPanel& panel) {
    drawUnfinished(panel);
    // The panel's mouse handling depends on the panel having been drawn in the frame before. Every
    // interaction test therefore draws a full frame before sending any events.
    ofTestFinishFrame();
}

// Of the frame drawn so far (before ofTestFinishFrame).
Rgb pixelAt(int x, int y) { return kittest::pixelAt(kittest::readFrame(), x, y); }

// Puts the default header colour back after a test that changes it.
struct HeaderColorGuard {
    // The destructor runs even when a failing ASSERT returns early. Later tests therefore always
    // get the grey 80, 80, 80 header back.
    ~HeaderColorGuard() { ofxBaseGui::setDefaultHeaderBackgroundColor(ofColor(80, 80, 80)); }
};

class PanelTest : public ::testing::Test {
protected:
    // The suite makes one window and reuses it. Every test draws into the same 1024x768 back
    // buffer.
    static void SetUpTestSuite() { kittest::ensureWindow(1024, 768); }

    void SetUp() override {
        // settings.xml is a relative name, so pointing the data root at the temp folder puts the
        // save icon's file at folder / "settings.xml".
        ofSetDataPathRoot(folder.string());
        panel.setup("test panel", "settings.xml", panelX, panelY);
        // The order of the add calls sets the rows: count is row 0, level is row 1 and enabled is
        // row 2. The rowMiddle(n) calls rely on this.
        panel.add(count);
        panel.add(level);
        panel.add(enabled);
    }

    kittest::TempFolder temp{"kit_panel"};
    // Members are initialised in declaration order, so temp must come before folder. Otherwise
    // folder would read a temp that does not exist yet.
    const fs::path folder = temp.path();
    // A range of 0 to 198 matches the 198-pixel slider, so each pixel is one unit: an offset of 99
    // gives 99.
    ofParameter<int> count{"count", 10, 0, 198};
    ofParameter<float> level{"level", 0.25f, 0.0f, 1.0f};
    ofParameter<bool> enabled{"enabled", false};
    // The panel is declared last, so it is destroyed before the parameters it was given.
    ofxPanel panel;
};

}  // namespace

TEST_F(PanelTest, SizeFollowsTheControls) {
    EXPECT_EQ(panel.getWidth(), 200);
    // Worked example: 18 + 1 + 3 * 17 = 70 pixels for three rows.
    EXPECT_EQ(panel.getHeight(), headerHeight + 1 + 3 * rowPitch);
}

TEST_F(PanelTest, SliderFollowsTheMouseAcrossItsWidth) {
    drawFrame(panel);
    std::vector<int> told;
    // The listener records each notified value. The expected list below shows one notification per
    // press or drag and none for the release.
    count.addListener([&](const int& v) { told.push_back(v); });

    ofTestMousePressed(sliderLeft + 99, rowMiddle(0), 0);
    EXPECT_EQ(count.get(), 99);
    ofTestMouseDragged(sliderLeft + 150, rowMiddle(0) + 40, 0);   // off the row: still this slider
    EXPECT_EQ(count.get(), 150);
    ofTestMouseDragged(sliderLeft + 500, rowMiddle(0), 0);        // past the end: the maximum
    EXPECT_EQ(count.get(), 198);
    // x 10 lies left of sliderLeft (101), so the value clamps to the minimum of 0.
    ofTestMouseDragged(10, rowMiddle(0), 0);
    EXPECT_EQ(count.get(), 0);
    ofTestMouseReleased(10, rowMiddle(0), 0);
    EXPECT_EQ(told, (std::vector<int>{99, 150, 198, 0}));

    // Once the mouse is released, a drag over the slider no longer moves it, so count stays at the
    // 0 set by the last drag.
    ofTestMouseDragged(sliderLeft + 99, rowMiddle(0), 0);         // released: no longer held
    EXPECT_EQ(count.get(), 0);
}

TEST_F(PanelTest, IntSliderRoundsAndFloatSliderMapsOntoItsRange) {
    // setMax is called before the frame is drawn, so the slider already maps its 198 pixels onto 0
    // to 3.
    count.setMax(3);
    drawFrame(panel);
    click(sliderLeft + 130, rowMiddle(0));                        // 3 * 130 / 198 = 1.97
    EXPECT_EQ(count.get(), 2);
    // Worked example: 99 / 198 of the 0 to 1 range is exactly 0.5.
    click(sliderLeft + 99, rowMiddle(1));
    EXPECT_FLOAT_EQ(level.get(), 0.5f);
    click(sliderLeft + sliderWidth - 1, rowMiddle(1));
    EXPECT_FLOAT_EQ(level.get(), 197.0f / 198.0f);
    click(sliderLeft, rowMiddle(1));
    EXPECT_FLOAT_EQ(level.get(), 0.0f);
}

TEST_F(PanelTest, ToggleFlipsOnEachClick) {
    drawFrame(panel);
    int told = 0;
    enabled.addListener([&](const bool&) { ++told; });
    // x 150 is well inside the row. A toggle takes a click anywhere across its row, not only on
    // its box.
    click(panelX + 50, rowMiddle(2));
    EXPECT_TRUE(enabled.get());
    click(panelX + 50, rowMiddle(2));
    EXPECT_FALSE(enabled.get());
    EXPECT_EQ(told, 2);
}

TEST_F(PanelTest, PanelNotDrawnInThePreviousFrameIgnoresTheMouse) {
    ofParameter<bool> other{"other", false};
    ofxPanel neverDrawn;
    // The hidden panel sits at x 400, with the same y and layout, so x 450 at rowMiddle(0) would
    // fall on its first row.
    neverDrawn.setup("hidden", "settings.xml", 400, 120);
    neverDrawn.add(other);
    drawFrame(panel);
    click(450, rowMiddle(0));
    EXPECT_FALSE(other.get());

    // A finished frame with no panel.draw() in it makes the visible panel ignore the clicks that
    // follow.
    ofTestFinishFrame();                                          // a frame without the panel
    click(panelX + 50, rowMiddle(2));
    // A press alone is enough to move a slider when the panel is live, so count staying at 10
    // shows the press was ignored.
    ofTestMousePressed(sliderLeft + 99, rowMiddle(0), 0);
    EXPECT_FALSE(enabled.get());
    EXPECT_EQ(count.get(), 10);

    drawFrame(panel);
    click(panelX + 50, rowMiddle(2));
    EXPECT_TRUE(enabled.get());
}

TEST_F(PanelTest, ClicksOutsideThePanelChangeNothing) {
    drawFrame(panel);
    // x 95 lies five pixels left of the panel's left edge at x 100.
    click(panelX - 5, rowMiddle(2));
    // rowTop(3) is 190, which is also the panel's bottom edge (120 + 70). y 195 is therefore
    // outside the panel.
    click(panelX + 50, rowTop(3) + 5);                           // below the last row
    // The press starts outside the panel. The drag and release over the slider that follow must
    // not grab it.
    ofTestMousePressed(panelX + 300, rowMiddle(0), 0);
    ofTestMouseDragged(sliderLeft + 99, rowMiddle(0), 0);
    ofTestMouseReleased(sliderLeft + 99, rowMiddle(0), 0);
    EXPECT_FALSE(enabled.get());
    EXPECT_EQ(count.get(), 10);
}

TEST_F(PanelTest, HeaderDragMovesThePanel) {
    drawFrame(panel);
    // y panelY + 9 is the middle of the 18-pixel header, and x 140 is clear of the icon slots.
    ofTestMousePressed(panelX + 40, panelY + 9, 0);
    ofTestMouseDragged(panelX + 90, panelY + 59, 0);
    // The panel keeps its offset from the press point. A total move of (200, 200) puts it at (300,
    // 320) no matter how many drags lead there.
    ofTestMouseDragged(panelX + 240, panelY + 209, 0);
    ofTestMouseReleased(panelX + 240, panelY + 209, 0);
    EXPECT_EQ(panel.getPosition(), glm::vec3(panelX + 200, panelY + 200, 0));

    drawFrame(panel);
    // After the move, row 2 is looked up from the new y of 320 and clicked at x 350.
    click(panelX + 250, rowMiddle(2, panelY + 200));
    EXPECT_TRUE(enabled.get());
}

TEST_F(PanelTest, HeaderIconsSaveAndLoadThePanelsFile) {
    drawFrame(panel);
    // Clicking load before any file exists leaves every parameter at its value from SetUp.
    click(loadIconX(), panelY + 9);                               // no file yet: nothing happens
    EXPECT_EQ(count.get(), 10);

    count = 42;
    click(saveIconX(), panelY + 9);
    ASSERT_TRUE(fs::exists(folder / "settings.xml"));
    // The saved XML holds each parameter under its name, so the count element carries the value
    // 42.
    EXPECT_NE(readText(folder / "settings.xml").find("<count>42</count>"), std::string::npos);

    count = 7;
    // level changes after the save, so the load restoring 0.25 shows the file overwrites every
    // saved parameter, not only count.
    level = 0.75f;
    click(loadIconX(), panelY + 9);
    EXPECT_EQ(count.get(), 42);
    EXPECT_FLOAT_EQ(level.get(), 0.25f);
    EXPECT_EQ(panel.getPosition(), glm::vec3(panelX, panelY, 0));  // an icon click is no drag
}

TEST_F(PanelTest, DrawsHeaderInTheDefaultColourAndTheSliderBar) {
    HeaderColorGuard restore;
    ofxBaseGui::setDefaultHeaderBackgroundColor(ofColor(255, 0, 0, 255));
    level = 1.0f;
    drawUnfinished(panel);
    // x 250 is left of the icon slots, which start at x 268, so the sample is taken from the
    // header's fill.
    Rgb header = pixelAt(panelX + 150, panelY + 9);
    EXPECT_EQ(header.r, 255);
    EXPECT_EQ(header.g, 0);
    // rowTop(1) + 1 is the top of the level row and x offset 120 is past the middle. A full bar
    // makes that pixel bright, a level of 0 leaves it dark.
    EXPECT_GT(pixelAt(sliderLeft + 120, rowTop(1) + 1).r, 100);
    ofTestFinishFrame();

    level = 0.0f;
    drawUnfinished(panel);
    EXPECT_LT(pixelAt(sliderLeft + 120, rowTop(1) + 1).r, 60);
    ofTestFinishFrame();

    level = 5.0f;                                                  // out of range: bar full, value kept
    drawUnfinished(panel);
    EXPECT_GT(pixelAt(sliderLeft + 120, rowTop(1) + 1).r, 100);
    EXPECT_FLOAT_EQ(level.get(), 5.0f);
    ofTestFinishFrame();
}

TEST_F(PanelTest, LeavesTheCallersStyleAndMatrix) {
    ofBackground(0);
    ofSetColor(0, 255, 0);
    ofNoFill();
    ofSetRectMode(OF_RECTMODE_CENTER);
    ofPushMatrix();
    ofTranslate(500, 0);
    // The panel draws under the caller's translation of 500, so it lands at x 600 and stays clear
    // of the test rectangle.
    panel.draw();
    EXPECT_FALSE(ofGetFill());
    EXPECT_EQ(ofGetRectMode(), OF_RECTMODE_CENTER);
    ofFill();
    ofDrawRectangle(20, 620, 20, 20);                             // centred on (520, 620)
    ofPopMatrix();
    ofSetRectMode(OF_RECTMODE_CORNER);
    // The rectangle is drawn after panel.draw. Its pure green at the centre shows the panel
    // restored the caller's colour as well as fill and rect mode.
    Rgb p = pixelAt(520, 620);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.b, 0);
    // With centre mode, the rectangle spans x 510 to 530. Point (515, 615) is inside it and (505,
    // 620) is outside.
    EXPECT_EQ(pixelAt(515, 615).g, 255);
    EXPECT_EQ(pixelAt(505, 620).g, 0);
    ofTestFinishFrame();
}

TEST_F(PanelTest, NeverSetUpPanelDrawsNothing) {
    ofxPanel usbCam;
    ofBackground(0);
    // This panel never had setup called on it, so drawing it must leave the black background
    // untouched.
    usbCam.draw();
    Rgb p = pixelAt(15, 15);
    EXPECT_EQ(p.r + p.g + p.b, 0);
    ofTestFinishFrame();
}
