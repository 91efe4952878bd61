#pragma once
// Kit-internal plumbing between the window and the panels; not for the program.

#include "ofEvents.h"

#include <cstdint>

struct ofMouseEventArgs {
    enum Type { Moved, Pressed, Dragged, Released };
    Type type = Moved;
    float x = 0, y = 0;                                    // window pixels
    int button = 0;
};

// Mouse events from the window (and the test hooks), delivered to kit
// components such as the panels before the application's handlers.
ofEvent<ofMouseEventArgs>& ofKitMouseEvents();

// Number of frames drawn so far (turns that reached the buffer swap).
uint64_t ofGetFrameNum();
