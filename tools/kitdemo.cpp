// The kit's demo: filled and outlined rectangles, a photograph drawn plain
// and tinted, bitmap and TrueType text, a settings panel that keeps its
// values in kitdemo.xml, and the live camera picture (the recorded stream
// when KIT_CAMERA_SOURCE is set). ESC, closing the window or SIGTERM ends it.
#include "ofMain.h"
#include "ofxFontStash.h"
#include "ofxGui.h"

#include <string>

// Call order is fixed by the framework: setup loads the photo, font, panel and camera once; update
// pulls camera frames; draw paints each frame; exit writes the panel's values back to kitdemo.xml.
class KitDemo : public ofBaseApp {
public:
    void setup() override {
        ofSetVerticalSync(true);
        ofEnableAlphaBlending();
        photo.load(std::string(SHARED_DATA_DIR) + "/london/neutral/001_03.jpg");
        font.setup("HELVETICALTSTD-COND.ttf", 1.0f, 512, false, 0, 1.0f);
        font.setSize(34);
        setupPanel();
        setupCamera();
    }

    void update() override {
        grabber.update();
        // The camera image is replaced only when the grabber has a new frame, so cameraFrames
        // counts delivered frames, not drawn ones.
        if (grabber.isFrameNew()) {
            cameraImage.setFromPixels(grabber.getPixels());
            ++cameraFrames;
        }
    }

    void draw() override {
        ofBackground(235);
        drawShapes();
        drawPhotos();
        drawTexts();
        drawCamera();
        // The panel is drawn last so that it sits above everything else.
        panel.draw();
    }

    void exit() override { panel.saveToFile(kPanelFile); }

private:
    static constexpr const char* kPanelFile = "kitdemo.xml";

    void setupPanel() {
        squares.set("squares", 5, 0, 12);
        tint.set("tint", 0.6f, 0.0f, 1.0f);
        showCamera.set("show camera", true);
        panel.setup("kitdemo", kPanelFile, 20, 500);
        panel.add(squares);
        panel.add(tint);
        panel.add(showCamera);
        // The file is loaded only after the three parameters are added, so saved values replace
        // the defaults set just above.
        panel.loadFromFile(kPanelFile);
    }

    // The last listed device: the recorded stream when one is configured.
    void setupCamera() {
        const auto devices = grabber.listDevices();
        // With no devices the grabber is never set up and cameraName stays empty, so drawCamera
        // shows "no camera".
        if (devices.empty()) return;
        grabber.setDeviceID(static_cast<int>(devices.size()) - 1);
        cameraName = devices.back().deviceName;
        grabber.setup(640, 480);
    }

    void drawShapes() {
        ofSetColor(230, 120, 30);
        ofFill();
        ofDrawRectangle(20, 20, 160, 90);
        ofSetColor(30, 90, 200);
        ofNoFill();
        ofDrawRectangle(200, 20, 160, 90);
        ofFill();
        // One small square per step of the "squares" slider.
        ofSetColor(60, 160, 80);
        // The slider allows 0 to 12 squares at a 22-pixel pitch; with 12, the last square spans x
        // 622 to 638.
        for (int i = 0; i < squares; ++i) ofDrawRectangle(380 + i * 22.0f, 20, 16, 16);
    }

    void drawPhotos() {
        ofSetColor(255);
        photo.draw(20, 130, 220, 220);
        // A tint of 0.6 gives fade = int(255 * 0.4) = 102, so the second photo is drawn with
        // colour (255, 102, 102); tint 0 leaves it plain and tint 1 keeps only red.
        const int fade = static_cast<int>(255 * (1 - tint));
        ofSetColor(255, fade, fade);
        photo.draw(260, 130, 220, 220);
        ofSetColor(40);
        ofDrawBitmapString("plain", 20, 365);
        ofDrawBitmapString("tinted red", 260, 365);
    }

    void drawTexts() {
        ofSetColor(20);
        ofDrawBitmapString("Bitmap text: ofDrawBitmapString at (20, 400)", 20, 400);
        ofDrawBitmapStringHighlight("highlighted: " + ofToString(ofGetFrameRate()) + " fps", 20, 425);
        ofSetColor(120, 20, 60);
        font.drawString("versi\xC3\xB3n  c\xC3\xA1mara  \xC3\xA1ngulo", 20, 475);
    }

    void drawCamera() {
        if (!showCamera) return;
        const float x = 520, y = 130, w = 640, h = 480;
        ofSetColor(255);
        cameraImage.draw(x, y, w, h);
        ofSetColor(0);
        ofNoFill();
        ofDrawRectangle(x, y, w, h);
        // Fill is switched back on so the panel and the next frame's filled shapes are not drawn
        // as outlines.
        ofFill();
        const std::string label = cameraName.empty() ? "no camera" : cameraName;
        ofDrawBitmapStringHighlight(label + "  frames: " + ofToString(cameraFrames), x + 8, y + 20);
    }

    ofImage photo;
    ofImage cameraImage;
    ofxFontStash font;
    ofxPanel panel;
    ofParameter<int> squares;
    ofParameter<float> tint;
    ofParameter<bool> showCamera;
    ofVideoGrabber grabber;
    std::string cameraName;
    int cameraFrames = 0;
};

int main() {
    // The data root is set before the window opens, so relative names such as the font file
    // resolve under SOURCE_DIR/data.
    ofSetDataPathRoot(std::string(SOURCE_DIR) + "/data/");
    ofSetupOpenGL(1200, 680, OF_WINDOW);
    return ofRunApp(new KitDemo());
}
