// Operator input: every action happens when a key or mouse button is
// released. Tab brings the start screen back, Space steps the language and
// saves the info-text panel, f switches fullscreen, g opens or closes the
// panels (closing saves them all), Control+Alt+C switches the camera debug
// view, and a double click in the bottom-right corner opens or closes the
// panels together with the camera debug view.

#include "ofApp.h"
#include "operatorInput.h"

// The press handlers do nothing.
void ofApp::keyPressed(int) {}

void ofApp::mousePressed(int, int, int) {}

void ofApp::keyReleased(int key) {
    const keyActions actions = actionsForKey(key, ofGetKeyPressed(OF_KEY_CONTROL), ofGetKeyPressed(OF_KEY_ALT));
    if (actions.restartStartScreen) {
        startScreenStart = ofGetElapsedTimef();
        startScreenDuration = 30;
    }
    if (actions.stepLanguage) {
        language = nextLanguage(language, language.getMax());
        guiInfoText.saveToFile(panelInfo(InfoTextPanel).file);
    }
    if (actions.toggleFullscreen) {
        ofShowCursor();
        isFullscreen = !isFullscreen;
        ofSetFullscreen(isFullscreen);
    }
    if (actions.toggleGui) {
        guiVisible = !guiVisible;
        if (guiVisible) {
            ofShowCursor();
        } else {
            ofHideCursor();
            saveGui();
        }
    }
    if (actions.toggleCamera) showCamera = !showCamera;
}

// Closing through the corner saves the panels with the camera view as it
// was, then switches the view off; opening switches it on.
void ofApp::mouseReleased(int x, int y, int) {
    if (!cornerClick.release(x, y, ofGetWidth(), ofGetHeight(), ofGetElapsedTimeMillis())) return;
    guiVisible = !guiVisible;
    if (guiVisible) {
        ofShowCursor();
        showCamera = true;
    } else {
        saveGui();
        ofHideCursor();
        showCamera = false;
    }
}
