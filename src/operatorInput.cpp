// The operator's key table, language step and corner double click.
#include "operatorInput.h"

namespace {

const int keyTab = 9;
const int keySpace = 32;
const int keyF = 'f';
const int keyG = 'g';
const int controlC = 3;                        // C with Control held
const int cornerSize = 200;
const uint64_t doubleClickMillis = 249;        // the longest gap that still counts

// Control+Alt+C normally arrives as the control code. A C pressed before the
// modifiers is released with the letter its press delivered, so the plain
// letter counts too while both modifiers are held.
bool isCameraToggle(int key, bool control, bool alt) {
    if (!control || !alt) return false;
    return key == controlC || key == 'c' || key == 'C';
}

}  // namespace

keyActions actionsForKey(int key, bool control, bool alt) {
    keyActions actions;
    actions.restartStartScreen = key == keyTab;
    actions.stepLanguage = key == keySpace;
    actions.toggleFullscreen = key == keyF;
    actions.toggleGui = key == keyG;
    actions.toggleCamera = isCameraToggle(key, control, alt);
    return actions;
}

int nextLanguage(int language, int max) {
    const int next = language + 1;
    return next > max ? 0 : next;
}

bool cornerDoubleClick::release(int x, int y, int W, int H, uint64_t nowMillis) {
    // Strictly inside on all four edges.
    const bool inside = x > W - cornerSize && x < W && y > H - cornerSize && y < H;
    if (!inside) return false;
    const bool toggles = lastCornerClickMillis != 0 && nowMillis - lastCornerClickMillis <= doubleClickMillis;
    lastCornerClickMillis = nowMillis;
    return toggles;
}
