#pragma once
// The installation's application object: start-up, settings panels, camera,
// per-turn update, drawing and shutdown.

#include "FaceRecognizer.h"
#include "FaceTracker.h"
#include "frameTimes.h"
#include "imageGrid.h"
#include "oneImage.h"
#include "operatorInput.h"
#include "presentation.h"
#include "stillEyes.h"
#include "studentVote.h"

#include "ofMain.h"
#include "ofxCv.h"
#include "ofxFontStash.h"
#include "ofxGui.h"

#include <cstdint>
#include <functional>
#include <future>
#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

class ofApp : public ofBaseApp {
public:
    // Kit handlers
    ~ofApp() override = default;
    void setup() override;
    void update() override;
    void draw() override;
    void exit() override;
    void keyPressed(int key) override;
    void keyReleased(int key) override;
    void mousePressed(int x, int y, int button) override;
    void mouseReleased(int x, int y, int button) override;

    // Settings
    void saveGui();                                        // all eight panel files

    // ---------------------------------------------------------------------
    // The settings table: one row per setting, in panel order and, within a
    // panel, in the order the settings are added.
    enum Panel { MainPanel, TrackingPanel, LivePortraitPanel, GridPanel, GridMovementPanel,
                 PickedPortraitPanel, InfoTextPanel, PanelCount };
    enum class SettingKind { Int, Float, Bool };
    using IntSetting = ofParameter<int>& (*)(ofApp&);
    using FloatSetting = ofParameter<float>& (*)(ofApp&);
    using BoolSetting = ofParameter<bool>& (*)(ofApp&);
    using SettingRef = std::variant<IntSetting, FloatSetting, BoolSetting>;

    struct Setting {
        Panel panel;
        const char* name;
        double defaultValue;
        double min;                                        // unused for bools
        double max;
        SettingRef param;                                  // the parameter in its owner
        SettingKind kind() const { return static_cast<SettingKind>(param.index()); }
    };

    struct PanelInfo {
        const char* title;                                 // the main panel's title adds the version
        float x, y;
        const char* file;
        ofxPanel ofApp::*panel;                            // the panel member it describes
    };

    // The table for a window of width W and height H.
    static std::vector<Setting> settingsTable(int W, int H);
    static const PanelInfo& panelInfo(Panel panel);
    static std::vector<std::string> savedPanelFiles();     // in the order saveGui writes them

    // ---------------------------------------------------------------------
    // The camera steps of a turn (ofAppCamera.cpp)
    // The capture prepared into camImage; a header over its pixels.
    cv::Mat prepareCameraFrame(const ofPixels& capture, const std::vector<ofVec2f>& excludedPoints);
    bool trackFaces(const cv::Mat& frame);                 // true when the tracker found a face
    trackedFace readFace(const trackedFace& previous, const cv::Mat& frame) const;   // the oldest face

    // ---------------------------------------------------------------------
    // Face crop and recognition (ofAppRecognition.cpp)
    bool cropFace(const cv::Mat& frame, const ofRectangle& faceRect);   // into faceImage; false for an empty box
    facePrediction recognizeFace(ofImage& face);           // gray crop -> recognizer

    // ---------------------------------------------------------------------
    // Live portrait (ofAppLivePortrait.cpp): crops in camera pixels
    void applyLivePortraitSize();                          // a changed "livePortrait_w" or "livePortrait_h"
    void followFace(const cv::Mat& frame, const ofRectangle& faceRect);   // a frame with a face
    void easeLiveCropBack(const cv::Mat& frame);           // a frame without one
    void refreshLivePortrait(const cv::Mat& frame);

    // ---------------------------------------------------------------------
    // Presence and stages (ofAppPresentation.cpp)
    void updatePresence(bool found, float now);            // timers and the viewer switch
    void updateStages(float now);                          // stage machine, easing, grid and picked portrait
    stageSettings currentStageSettings() const;

    // ---------------------------------------------------------------------
    // Drawing (ofAppDraw.cpp), in the order of a frame
    void drawInfoText(int language);                       // the three rows beside the picked portrait

    // ---------------------------------------------------------------------
    // Members. Plain values start at zero; setup() gives the settings their
    // names, defaults and ranges before anything reads them.
    std::string versionNum;
    ofVideoGrabber grabber;
    FaceTracker tracker;
    ofImage camImage;
    ofPixels rotatedPixels;
    ofParameter<int> rotateCam;
    int camRotateAmt = 0;
    bool guiVisible = false;
    ofParameter<bool> showCamera;
    bool isFullscreen = false;
    ofxPanel guiMain;
    ofxPanel usbCam;
    ofxPanel guiTracking;
    ofxPanel guiPickedPortrait;
    ofxPanel guiGrid;
    ofxPanel guiLivePortrait;
    ofxPanel guiGridMovement;
    ofxPanel guiInfoText;
    ofParameter<int> fps;
    ofxFontStash fontBold;
    ofxFontStash font;
    int camHeight = 0;
    int camWidth = 0;
    trackedFace face;                                      // the last face found: eyes, eye movement, box
    ofImage faceImage;
    ofParameter<bool> mirror;
    ofParameter<bool> flip;
    ofParameter<int> iterrations;
    ofParameter<int> attempts;
    ofParameter<float> tolerance;
    ofParameter<int> haarMinSize;
    ofParameter<bool> liveFaceFound;
    ofParameter<float> faceLostDuration;
    ofParameter<float> faceLostZoomWait;
    ofParameter<float> faceFoundDuration;
    ofParameter<float> faceLostTimeDiff;
    ofParameter<float> faceFoundTimeDiff;
    viewerPresence presence;                               // the last times a face was and was not seen
    stillEyeExclusion stillEyes;                           // the eye points masked in every frame
    ofParameter<float> exclusionDuration;
    float faceAlpha = 0;
    ofImage livePortraitImage;
    ofRectangle liveRect;
    ofParameter<int> horizPadding;
    float liveAspect = 0;
    ofParameter<bool> showLivePortrait;
    ofParameter<int> livePortraitStartHeight;
    ofParameter<int> livePortrait_x;
    ofParameter<int> livePortrait_y;
    ofParameter<int> livePortrait_w;
    ofParameter<int> livePortrait_h;
    int cachedLivePortraitW = 0;
    int cachedLivePortraitH = 0;
    ofParameter<float> liveZoomIn;
    ofParameter<float> liveZoomOut;
    ofRectangle liveDefaultRect;
    oneImage pickedPortrait;
    ofParameter<int> pickedPortrait_x;
    ofParameter<int> pickedPortrait_y;
    ofParameter<float> pickedP_scaler;
    FaceRecognizer recognizer;
    studentVote vote;                                      // statistics and the current student
    std::vector<std::string> infoTextLines;
    ofParameter<int> infoText_y;
    ofParameter<int> infoText_x;
    ofParameter<int> infoText_lineHeight;
    ofParameter<int> infoText_fontSize;
    ofParameter<int> language;
    imageGrid grid;
    ofParameter<int> goToID;
    ofParameter<float> gridSwitch_duration;
    ofParameter<float> grid_tweenStepping;
    ofParameter<int> smallGrid_y;
    ofParameter<float> zoomIn_oneStep;
    ofParameter<float> zoomMid_oneStep;
    ofParameter<float> zoomOut_oneStep;
    ofParameter<float> defaultZoom_out;
    ofParameter<float> defaultZoom_in;
    ofParameter<float> defaultZoom_mid;
    ofParameter<int> zoomStage;
    stageMachine stages;                                   // next stage, zoom and translation targets
    float startScreenDuration = 0;
    float startScreenStart = 0;
    cornerDoubleClick cornerClick;                         // the last release in the bottom-right corner

private:
    // Start-up, in the order setup() runs them
    void setupVersion();
    void setupWindow();
    void setupGallery(std::future<imageGrid::decodedPortraits>& portraits);
    void setupPanels();
    void afterPanelsLoaded();
    void freezeRotation();
    void setupCamera();
    void setupFrameSize();
    void setupFonts();
    void clampLiveZoom();
    void setupPickedPortraitGeometry();
    void setupRecognizer(std::future<FaceRecognizer::StoredModel>& storedModel);
    void setupTracker(std::future<FaceTrackerModel>& landmarkModel);
    // Reads begun at the top of setup() on a worker thread each, with no
    // output; the steps above take their results over, on the main thread.
    static std::future<FaceTrackerModel> startReadingLandmarkModel();
    static std::future<imageGrid::decodedPortraits> startDecodingPortraits();
    static std::future<FaceRecognizer::StoredModel> startReadingStoredModel();
    void setupLivePortrait();
    void setupStages();
    void loadInfoText();
    void finishStartup();

    // Drawing steps
    void drawFrame();
    void drawPreview(const std::function<void()>& step);  // at 0.4 scale when not fullscreen
    void drawScene();
    void drawStartScreen();
    void drawCentred(const std::string& text, int y);      // with the regular font, centred on x = 0
    static void outline(const ofRectangle& rect, int gray, int alpha);
    void drawLivePortrait();
    void drawLiveLabels(float scale);
    void drawGrid();
    void drawCameraDebug();
    void drawPickedPortrait();
    void drawLabelBars();
    void drawPanels();
    void drawStatusMarks();
    void drawRotationWarning();

    frameTimes timing;                                     // per-turn stage times, when asked for
    cv::Mat grayFace;                                      // the recognizer's input, reused from frame to frame
};
