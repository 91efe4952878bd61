#pragma once
// Hooks for tests: drive the clock, feed input through the window's own
// dispatch path, run a bounded main loop and read back the frame.

#include "ofPixels.h"

#include <cstdint>
#include <functional>

class ofBaseApp;

// Clock
void ofTestSetTime(double seconds);                        // freezes the clock at this time
void ofTestAdvanceTime(double seconds);                    // moves the frozen clock on
void ofTestUseRealTime();

// Input, delivered as the window's callbacks would deliver it
void ofTestSetModifiers(bool control, bool alt, bool shift);
void ofTestKeyPressed(int key);
void ofTestKeyReleased(int key);
void ofTestMouseMoved(int x, int y);
void ofTestMousePressed(int x, int y, int button);
void ofTestMouseDragged(int x, int y, int button);
void ofTestMouseReleased(int x, int y, int button);

// Camera: every grabber that was set up opens its device again, reading the
// environment anew (KIT_CAMERA_SOURCE, KIT_CAMERA_LOOP), so a recorded stream
// plays from its first frame; and the count of new frames taken by the
// grabbers' update() since the program started.
void ofTestRestartCameras();
uint64_t ofTestCameraFramesTaken();

// Camera: a live camera without a device. While one is set, setup() opens it
// in place of the chosen device. open() tells whether the camera opens now;
// read() gives its next frame (8-bit RGB, any size) or false for a failed
// read. A camera that stopped delivering is opened again every reopenSeconds.
// Both functions run on the capture thread. Cleared with ofTestClearCamera().
struct ofTestCamera {
    std::function<bool()> open;
    std::function<bool(ofPixels&)> read;
    double reopenSeconds = 2;
};
void ofTestSetCamera(const ofTestCamera& camera);
void ofTestClearCamera();

// Main loop
int ofTestRunApp(ofBaseApp* app, int turns);               // ofRunApp that ends after `turns` turns
void ofTestRequestExit();                                  // ends the running loop as ESC does
void ofTestSetApp(ofBaseApp* app);                         // routes injected input to an app driven by hand
void ofTestFinishFrame();                                  // after a hand-driven draw: swap and poll events

// The back buffer of the frame drawn so far, 8-bit RGB, top row first.
void ofTestReadPixels(ofPixels& out);
// Depth of the model-view matrix stack (1 when nothing is pushed); 0 without a context.
int ofTestMatrixDepth();
