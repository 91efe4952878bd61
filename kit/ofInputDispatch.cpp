// Input dispatch: GLFW keys and mouse buttons translated to the handlers' key
// codes and delivered, and the test hooks that inject input the same way.
#include "internal/ofInputDispatch.h"

#include "internal/ofKeyTranslation.h"
#include "ofAppRunner.h"
#include "ofTesting.h"

#include <GLFW/glfw3.h>

#include <utility>

namespace ofKitDetail {

// One dispatcher, made on first use, shared by the window callbacks and the test hooks.
InputDispatcher& inputDispatcher() {
    static InputDispatcher dispatcher;
    return dispatcher;
}

void InputDispatcher::key(int glfwKey, int action, int mods) {
    // Shift, Control and Alt only update the modifier flags and are never delivered as key
    // presses.
    if (isModifierKey(glfwKey)) {
        trackModifier(glfwKey, action != GLFW_RELEASE);
        return;
    }
    if (action == GLFW_RELEASE) {
        release(glfwKey, mods);
        return;
    }
    // A new press cancels any character still awaited from an earlier press.
    pendingCharKey = -1;
    if (typesCharacter(glfwKey, mods)) {
        pendingCharKey = glfwKey;                          // the character event delivers it
        return;
    }
    // Keys that type no character are delivered at once, with a code derived from the key and
    // modifiers.
    press(glfwKey, keyCodeFor(glfwKey, mods));
}

void InputDispatcher::character(unsigned int codepoint) {
    // The pending key is used once; a character with no pending key arrives as key -1, is
    // delivered, but is not recorded as held.
    const int glfwKey = pendingCharKey;
    pendingCharKey = -1;
    press(glfwKey, static_cast<int>(codepoint));
}

void InputDispatcher::mouse(ofMouseEventArgs::Type type, float x, float y, int button) {
    // One bit per button; the number is masked to 0–31 so the shift stays in range.
    if (type == ofMouseEventArgs::Pressed) buttons |= 1u << (button & 31);
    if (type == ofMouseEventArgs::Released) buttons &= ~(1u << (button & 31));
    ofMouseEventArgs args;
    args.type = type;
    args.x = x;
    args.y = y;
    args.button = button;
    ofKitMouseEvents().notify(args);
    // Listeners of ofKitMouseEvents get every event type; the app is called here only for presses
    // and releases.
    if (!app) return;
    if (type == ofMouseEventArgs::Pressed) app->mousePressed(static_cast<int>(x), static_cast<int>(y), button);
    if (type == ofMouseEventArgs::Released) app->mouseReleased(static_cast<int>(x), static_cast<int>(y), button);
}

// A cursor move is a drag while a button is held.
void InputDispatcher::cursor(float x, float y) {
    if (buttons == 0) {
        mouse(ofMouseEventArgs::Moved, x, y, 0);
        return;
    }
    // The lowest-numbered held button is reported: with buttons 0 and 2 held, the drag carries
    // button 0. The loop ends because at least one bit is set.
    int button = 0;
    while (!(buttons & (1u << button))) ++button;
    mouse(ofMouseEventArgs::Dragged, x, y, button);
}

int InputDispatcher::modifierMods() const {
    // Built from the tracked key flags rather than from GLFW's own modifier bits.
    return (control() ? GLFW_MOD_CONTROL : 0) | (alt() ? GLFW_MOD_ALT : 0) | (shift() ? GLFW_MOD_SHIFT : 0);
}

bool InputDispatcher::isPressed(int code) const {
    if (code == OF_KEY_CONTROL) return control();
    if (code == OF_KEY_ALT) return alt();
    // A code of -1 asks whether any non-modifier key is held at all.
    for (const auto& heldKey : heldKeys)
        if (code == -1 || heldKey.second == code) return true;
    return false;
}

// GLFW sends a character event only for keys typed without Control or Alt.
bool InputDispatcher::typesCharacter(int glfwKey, int mods) {
    if (mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT)) return false;
    return specialKeyCode(glfwKey) == 0 && printableChar(glfwKey, false) != 0;
}

void InputDispatcher::press(int glfwKey, int code) {
    // Code 0 means the key has no mapping, and the press is dropped.
    if (code == 0) return;
    if (glfwKey >= 0) heldKeys[glfwKey] = code;
    // Escape sets the escape flag besides being delivered to the app.
    if (code == OF_KEY_ESC) escape = true;
    if (app) app->keyPressed(code);
}

// A release has no character event: it repeats the code its press gave,
// or derives one from the key and modifiers when the press was not seen.
void InputDispatcher::release(int glfwKey, int mods) {
    // The stored code wins: Shift+a pressed gives 'A', and if Shift is let go first the release
    // still reports 'A'.
    auto it = heldKeys.find(glfwKey);
    int code = keyCodeFor(glfwKey, mods);
    if (it != heldKeys.end()) {
        code = it->second;
        heldKeys.erase(it);
    }
    if (code != 0 && app) app->keyReleased(code);
}

void InputDispatcher::trackModifier(int glfwKey, bool down) {
    // Flags are indexed by offset from GLFW_KEY_LEFT_SHIFT, so the left and right key of each kind
    // have separate slots and either one counts as held.
    auto& flag = modifiers[glfwKey - GLFW_KEY_LEFT_SHIFT];
    flag = down;
}
bool InputDispatcher::held(int left, int right) const {
    return modifiers[left - GLFW_KEY_LEFT_SHIFT] || modifiers[right - GLFW_KEY_LEFT_SHIFT];
}
bool InputDispatcher::control() const { return held(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL); }
bool InputDispatcher::alt() const { return held(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT); }
bool InputDispatcher::shift() const { return held(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT); }

}  // namespace ofKitDetail

using ofKitDetail::InputDispatcher;
using ofKitDetail::inputDispatcher;

ofEvent<ofMouseEventArgs>& ofKitMouseEvents() {
    static ofEvent<ofMouseEventArgs> events;
    return events;
}

bool ofGetKeyPressed(int key) { return inputDispatcher().isPressed(key); }

// ---------------------------------------------------------------------------
// Test hooks: the same dispatch as the window's callbacks.

void ofTestSetModifiers(bool control, bool alt, bool shift) {
    InputDispatcher& input = inputDispatcher();
    const int current = input.modifierMods();
    const std::pair<int, int> keys[] = {{GLFW_MOD_CONTROL, GLFW_KEY_LEFT_CONTROL},
                                        {GLFW_MOD_ALT, GLFW_KEY_LEFT_ALT},
                                        {GLFW_MOD_SHIFT, GLFW_KEY_LEFT_SHIFT}};
    const bool wanted[] = {control, alt, shift};
    for (int i = 0; i < 3; ++i) {
        // Only modifiers whose state differs are changed, each through its left-hand key.
        if (((current & keys[i].first) != 0) == wanted[i]) continue;
        // The mods passed are recomputed on each step from the flags as they stand before this key
        // changes them.
        input.key(keys[i].second, wanted[i] ? GLFW_PRESS : GLFW_RELEASE, input.modifierMods());
    }
}

void ofTestKeyPressed(int key) {
    InputDispatcher& input = inputDispatcher();
    const ofKitDetail::KeyStroke stroke = ofKitDetail::keyStrokeFor(key);
    // The stroke's required modifiers are added to those already held.
    const int mods = input.modifierMods() | stroke.requiredMods;
    input.key(stroke.key, GLFW_PRESS, mods);
    // As with GLFW, a key that types a character is delivered by a following character event,
    // carrying the shifted character when Shift is in the mods.
    if (InputDispatcher::typesCharacter(stroke.key, mods))
        input.character(static_cast<unsigned>(ofKitDetail::printableChar(stroke.key, (mods & GLFW_MOD_SHIFT) != 0)));
}

void ofTestKeyReleased(int key) {
    InputDispatcher& input = inputDispatcher();
    const ofKitDetail::KeyStroke stroke = ofKitDetail::keyStrokeFor(key);
    // A release gets no character event; the dispatcher repeats the code its press gave.
    input.key(stroke.key, GLFW_RELEASE, input.modifierMods() | stroke.requiredMods);
}

void ofTestMouseMoved(int x, int y) {
    inputDispatcher().mouse(ofMouseEventArgs::Moved, static_cast<float>(x), static_cast<float>(y), 0);
}
void ofTestMousePressed(int x, int y, int button) {
    inputDispatcher().mouse(ofMouseEventArgs::Pressed, static_cast<float>(x), static_cast<float>(y), button);
}
void ofTestMouseDragged(int x, int y, int button) {
    inputDispatcher().mouse(ofMouseEventArgs::Dragged, static_cast<float>(x), static_cast<float>(y), button);
}
void ofTestMouseReleased(int x, int y, int button) {
    inputDispatcher().mouse(ofMouseEventArgs::Released, static_cast<float>(x), static_cast<float>(y), button);
}
