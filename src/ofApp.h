#pragma once
// The installation's application object: the kit's handlers, the settings as
// the panels hold them, and read-only observers of what the installation
// shows. Behind them: start-up (ofApp.cpp, ofAppStartup.cpp), the settings
// table and panels (ofAppSettings.cpp), each turn's road from camera frame to
// vote (update() in ofApp.cpp, with the steps of ofAppCamera.cpp,
// ofAppRecognition.cpp and ofAppLivePortrait.cpp), presence and stages
// (ofAppPresentation.cpp), drawing (ofAppDraw.cpp) and operator input
// (ofAppInput.cpp). The deciding logic lives in small classes and functions
// of their own headers.

#include "FaceRecognizer.h"
#include "FaceTracker.h"
#include "cameraWatch.h"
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

#include <functional>
#include <future>
#include <string>
#include <variant>
#include <vector>

class ofApp : public ofBaseApp {
public:
    // Kit handlers
    void setup() override;
    void update() override;                                // one turn: the frame's road, presence, stages
    void draw() override;
    void exit() override;                                  // keeps a changed rotation, stops the tracker
    void keyPressed(int key) override;
    void keyReleased(int key) override;
    void mousePressed(int x, int y, int button) override;
    void mouseReleased(int x, int y, int button) override;

    // ---------------------------------------------------------------------
    // Settings: one row per setting, in panel order and, within a panel, in
    // the order the settings are added.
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
        SettingRef param;                                  // the parameter as its panel holds it
        SettingKind kind() const { return static_cast<SettingKind>(param.index()); }
    };
    struct PanelInfo {
        const char* title;                                 // the main panel's title adds the version
        float x, y;
        const char* file;
        ofxPanel ofApp::*panel;                            // the panel it describes
    };
    static std::vector<Setting> settingsTable(int W, int H);   // for a window of width W and height H
    static const PanelInfo& panelInfo(Panel panel);
    static std::vector<std::string> savedPanelFiles();     // in the order saveGui writes them
    void saveGui();                                        // all eight panel files
    // The setting of that name; throws std::out_of_range for a name the table
    // lacks and std::bad_variant_access for a setting of another type.
    template <class T>
    ofParameter<T>& setting(const std::string& name) {
        return std::get<ofParameter<T>& (*)(ofApp&)>(settingNamed(name))(*this);
    }
    const ofxPanel& panel(Panel p) const { return this->*panelInfo(p).panel; }

    // ---------------------------------------------------------------------
    // Observers of what the installation shows, read-only
    struct screenState {
        bool startScreen;                                  // the start screen instead of the scene
        bool panels;                                       // the settings panels are open
        bool fullscreen;                                   // else everything but the panels at 0.4 scale
    };
    screenState screen() const;                            // as the next drawn frame shows it
    const ofImage& cameraImage() const { return camImage; }   // the prepared frame the tracker saw
    const FaceTracker& faceTracker() const { return tracker; }
    const trackedFace& lastFace() const { return face; }   // the oldest face of the last frame with one
    const stillEyeExclusion& eyeExclusion() const { return stillEyes; }   // the points painted white
    const ofImage& faceCrop() const { return faceImage; }   // the recognizer's input, in colour
    const studentVote& pickedStudent() const { return vote; }   // and the statistics behind it
    const ofRectangle& liveCrop() const { return liveRect; }   // the live portrait's crop of the frame
    const ofImage& livePortrait() const { return livePortraitImage; }
    const imageGrid& portraitGrid() const { return grid; }
    const ofxFontStash& infoTextFont(bool bold) const { return bold ? fontBold : font; }

private:
    static SettingRef settingNamed(const std::string& name);
    static const PanelInfo* panelInfos();                  // the seven panels in Panel order, then usbCam

    // ---------------------------------------------------------------------
    // Start-up, in the order setup() runs them (ofApp.cpp, ofAppStartup.cpp)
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

    // ---------------------------------------------------------------------
    // The steps of a turn's road, each timed in its frame-time stage
    void watchCamera(bool newFrame);                       // prints the camera's loss and return
    bool faceInView() const;                               // the tracker's face, unless the camera is lost
    // The capture prepared into camImage; a header over its pixels.
    cv::Mat prepareCameraFrame(const ofPixels& capture, const std::vector<ofVec2f>& excludedPoints);
    bool trackFaces(const cv::Mat& frame);                 // true when the tracker found a face
    trackedFace readFace(const trackedFace& previous, const cv::Mat& frame) const;   // the oldest face
    bool cropFace(const cv::Mat& frame, const ofRectangle& faceRect);   // into faceImage; false for an empty box
    facePrediction recognizeFace(ofImage& face);           // gray crop -> recognizer
    void applyLivePortraitSize();                          // a changed "livePortrait_w" or "livePortrait_h"
    static void reportLivePortraitSide(const ofParameter<int>& side, int used);   // a line when used differs
    void followFace(const cv::Mat& frame, const ofRectangle& faceRect);   // a frame with a face
    void loseFace(const cv::Mat& frame);                   // a frame without a face, or a lost camera
    void easeLiveCropBack(const cv::Mat& frame);           // a frame without one
    void refreshLivePortrait(const cv::Mat& frame);
    void updatePresence(bool found, float now);            // timers and the viewer switch
    void updateStages(float now);                          // stage machine, easing, grid and picked portrait
    stageSettings currentStageSettings() const;

    // ---------------------------------------------------------------------
    // Drawing steps, in the order of a frame (ofAppDraw.cpp)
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
    void drawInfoText(int language);                       // the three rows beside the picked portrait
    void drawLabelBars();
    void drawPanels();
    void drawStatusMarks();
    void drawRotationWarning();

    // ---------------------------------------------------------------------
    // State, by concern. Plain values start at zero; setup() gives the
    // settings their names, defaults and ranges before anything reads them.

    // Window, panels and the start screen
    std::string versionNum;
    bool isFullscreen = false;
    bool guiVisible = false;                               // the panels are open
    ofxPanel guiMain;
    ofxPanel usbCam;                                       // never set up, but saved with the others
    ofxPanel guiTracking;
    ofxPanel guiPickedPortrait;
    ofxPanel guiGrid;
    ofxPanel guiLivePortrait;
    ofxPanel guiGridMovement;
    ofxPanel guiInfoText;
    ofParameter<int> fps;                                  // shown on the main panel
    float startScreenDuration = 0;
    float startScreenStart = 0;
    cornerDoubleClick cornerClick;                         // the last release in the bottom-right corner
    frameTimes timing;                                     // per-turn stage times, when asked for

    // Camera and frame
    ofVideoGrabber grabber;
    cameraWatch cameraState;                               // whether the camera counts as lost
    ofParameter<int> rotateCam;                            // clockwise quarter turns
    int camRotateAmt = 0;                                  // "rotate cam" as loaded: fixes the frame size
    int camHeight = 0;
    int camWidth = 0;
    ofParameter<bool> mirror;                              // despite the name: turns the frame upside down
    ofParameter<bool> flip;                                // swaps left and right
    ofPixels rotatedPixels;                                // the turned capture, reused from frame to frame
    ofImage camImage;                                      // the prepared frame
    ofParameter<bool> showCamera;                          // the camera debug view

    // Face tracking and the still-eye exclusion
    FaceTracker tracker;
    ofParameter<int> iterrations;                          // these four are on the tracking panel only:
    ofParameter<int> attempts;                             // nothing reads them
    ofParameter<float> tolerance;
    ofParameter<int> haarMinSize;
    trackedFace face;                                      // the last face found: eyes, eye movement, box
    stillEyeExclusion stillEyes;                           // the eye points masked in every frame
    ofParameter<float> exclusionDuration;

    // Recognition and statistics
    FaceRecognizer recognizer;                             // its getConfidence() is a distance: smaller is closer
    ofImage faceImage;                                     // the face crop
    cv::Mat grayFace;                                      // the recognizer's input, reused from frame to frame
    studentVote vote;                                      // statistics and the current student

    // Viewer presence
    viewerPresence presence;                               // the last times a face was and was not seen
    ofParameter<bool> liveFaceFound;                       // a viewer is present
    ofParameter<float> faceLostDuration;
    ofParameter<float> faceLostZoomWait;
    ofParameter<float> faceFoundDuration;
    ofParameter<float> faceLostTimeDiff;                   // the presence timers, rounded, for the panel
    ofParameter<float> faceFoundTimeDiff;

    // Live portrait, in camera pixels
    ofImage livePortraitImage;
    ofRectangle liveRect;                                  // the crop
    ofRectangle liveDefaultRect;                           // the crop eased back to without a face
    float liveAspect = 0;                                  // height over width
    int cachedLivePortraitW = 0;                           // the size the image and aspect were made for
    int cachedLivePortraitH = 0;
    ofParameter<bool> showLivePortrait;
    ofParameter<int> livePortrait_x;
    ofParameter<int> livePortrait_y;
    ofParameter<int> livePortrait_w;
    ofParameter<int> livePortrait_h;
    ofParameter<int> horizPadding;
    ofParameter<float> liveZoomIn;
    ofParameter<float> liveZoomOut;

    // Grid motion and the stage machine
    imageGrid grid;
    stageMachine stages;                                   // next stage, zoom and translation targets
    ofParameter<int> zoomStage;
    ofParameter<int> goToID;                               // the aimed student
    ofParameter<float> gridSwitch_duration;                // on the panel only
    ofParameter<float> grid_tweenStepping;
    ofParameter<int> smallGrid_y;
    ofParameter<float> zoomIn_oneStep;
    ofParameter<float> zoomMid_oneStep;
    ofParameter<float> zoomOut_oneStep;
    ofParameter<float> defaultZoom_out;
    ofParameter<float> defaultZoom_in;
    ofParameter<float> defaultZoom_mid;

    // Picked portrait and the information text
    oneImage pickedPortrait;
    ofParameter<int> pickedPortrait_x;
    ofParameter<int> pickedPortrait_y;
    ofParameter<float> pickedP_scaler;
    std::vector<std::string> infoTextLines;
    ofParameter<int> infoText_y;
    ofParameter<int> infoText_x;
    ofParameter<int> infoText_lineHeight;
    ofParameter<int> infoText_fontSize;
    ofParameter<int> language;
    ofxFontStash fontBold;
    ofxFontStash font;
};
