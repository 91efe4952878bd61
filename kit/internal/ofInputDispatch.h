#pragma once
// Kit-private input dispatch: keys, modifiers and mouse buttons as the window
// back end reports them (GLFW key codes, actions and modifier bits), turned
// into the handlers' key codes and delivered to the kit's mouse listeners and
// to the current application. The window's callbacks and the test hooks both
// come through here, on the main thread.

#include "internal/ofKitInternal.h"

#include <map>

class ofBaseApp;

namespace ofKitDetail {

class InputDispatcher {
public:
    void setApp(ofBaseApp* a) { app = a; }
    bool escapePressed() const { return escape; }
    void clearEscape() { escape = false; }

    void key(int glfwKey, int action, int mods);           // a key event of the back end
    void character(unsigned int codepoint);                // the character a key event typed
    void mouse(ofMouseEventArgs::Type type, float x, float y, int button);
    void cursor(float x, float y);                         // a move; a drag while a button is held

    int modifierMods() const;                              // the held modifiers as GLFW modifier bits
    bool isPressed(int code) const;                        // also OF_KEY_CONTROL and OF_KEY_ALT; -1: any key
    static bool typesCharacter(int glfwKey, int mods);     // whether a character event follows the key

private:
    void press(int glfwKey, int code);
    void release(int glfwKey, int mods);
    void trackModifier(int glfwKey, bool down);
    bool held(int left, int right) const;
    bool control() const;
    bool alt() const;
    bool shift() const;

    ofBaseApp* app = nullptr;
    std::map<int, int> heldKeys;                           // GLFW key -> code its press delivered
    bool modifiers[8] = {};                                // left and right shift, control, alt, super
    int pendingCharKey = -1;
    unsigned buttons = 0;
    bool escape = false;
};

// The one dispatcher: the window's callbacks, the main loop and the test hooks share it.
InputDispatcher& inputDispatcher();

}  // namespace ofKitDetail
