#pragma once
// What the operator's key and mouse releases ask for: the key table, the
// language step and the double click in the bottom-right corner. The
// application carries the actions out.

#include <cstdint>

// The actions one key release asks for; several can be set at once.
struct keyActions {
    bool restartStartScreen = false;           // Tab: the start screen again, for 30 seconds
    bool stepLanguage = false;                 // Space: the next language, then save the info-text panel
    bool toggleFullscreen = false;             // "f": show the cursor and switch fullscreen
    bool toggleGui = false;                    // "g": open or close the panels
    bool toggleCamera = false;                 // Control+Alt+C: switch the camera debug view
};

// The actions for a released key code with the Control and Alt keys as held
// at the release. Only the lower-case "f" and "g" act.
keyActions actionsForKey(int key, bool control, bool alt);

// The language after `language`: one up, and 0 once past `max`.
int nextLanguage(int language, int max);

// Two releases inside the bottom-right 200x200 corner less than 250 ms apart
// toggle the panels. Only releases inside the corner are remembered.
class cornerDoubleClick {
public:
    // A release at window pixel (x, y) in a W x H window at `nowMillis`;
    // true when it completes a double click.
    bool release(int x, int y, int W, int H, uint64_t nowMillis);

private:
    uint64_t lastCornerClickMillis = 0;        // the last release inside the corner; 0 = none yet
};
