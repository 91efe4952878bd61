#pragma once
// Kit-private link between the window, the graphics state and the textures.

#include <cstdint>

namespace ofKitDetail {

// The id of the window's GL context while it is alive and current on the
// calling thread; 0 otherwise. Textures remember it so that they are never
// deleted without a context or in a context that did not create them.
uint64_t glContextGeneration();
// Whether the calling thread may make GL calls; drawing without a context does nothing.
inline bool hasGLContext() { return glContextGeneration() != 0; }

// Default GL state for a new context (no depth test, alpha blending, colour).
void initGraphicsState();

// Starts a frame: viewport and window-pixel projection (y down) for the
// framebuffer size, identity model-view, cleared to the background colour.
void beginFrame(int framebufferWidth, int framebufferHeight);

}  // namespace ofKitDetail
