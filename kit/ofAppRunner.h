#pragma once
// App runner and window: the application base, the window and the main loop.

#include <cstdint>
#include <string>

enum ofWindowMode { OF_WINDOW, OF_FULLSCREEN };

// Key codes as the handlers receive them: printable characters by case,
// Control+letter as its control code (Control+C is 3), and these:
enum {
    OF_KEY_CONTROL = 2,                                    // for ofGetKeyPressed while Control is held
    OF_KEY_ALT = 4,                                        // for ofGetKeyPressed while Alt is held
    OF_KEY_BACKSPACE = 8,
    OF_KEY_TAB = 9,
    OF_KEY_RETURN = 13,
    OF_KEY_ESC = 27,
    OF_KEY_DEL = 127,
    OF_KEY_LEFT = 0xe000, OF_KEY_UP, OF_KEY_RIGHT, OF_KEY_DOWN,
};

// ---------------------------------------------------------------------------
// The application: the main loop calls these on the main thread.
class ofBaseApp {
public:
    virtual ~ofBaseApp() = default;
    virtual void setup() {}
    virtual void update() {}
    virtual void draw() {}
    virtual void exit() {}
    virtual void keyPressed(int) {}
    virtual void keyReleased(int) {}
    virtual void mousePressed(int, int, int) {}
    virtual void mouseReleased(int, int, int) {}
};

// Opens the window with an OpenGL 2.1 fixed-function context.
void ofSetupOpenGL(int width, int height, ofWindowMode mode);
// Runs setup, then update, draw, swap and event polling each turn until ESC,
// a closed window or SIGINT/SIGTERM; then the exit event (the app's exit() at
// priority 100), then deletes the app and closes the window. Returns 0.
// An exception escaping the app (a required file missing at start-up, say) is
// written to standard error at fatal level; the exit event still runs so that
// threads stop, the app is deleted and the process exits with status 1.
int ofRunApp(ofBaseApp* app);

// ---------------------------------------------------------------------------
// Window
void ofSetWindowTitle(const std::string& title);           // also before ofSetupOpenGL: the window opens with it
void ofSetVerticalSync(bool sync);
void ofSetWindowPosition(int x, int y);
void ofSetFullscreen(bool fullscreen);
void ofShowCursor();
void ofHideCursor();
int ofGetWidth();                                          // window pixels, valid right after ofSetFullscreen
int ofGetHeight();
float ofGetFrameRate();                                    // turns per second, smoothed
bool ofGetKeyPressed(int key);                             // also OF_KEY_CONTROL and OF_KEY_ALT
