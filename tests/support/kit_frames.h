#pragma once
// Helpers for the kit's drawing tests: one window per test program, frames
// read back from its back buffer, and pixels compared as RGB triples.

#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofPixels.h"
#include "ofTesting.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>

namespace kittest {

// ---------------------------------------------------------------------------
// Window

// Opens the window before the first test of the program runs.
class WindowEnvironment : public ::testing::Environment {
public:
    WindowEnvironment(int width, int height) : width(width), height(height) {}
    void SetUp() override { ofSetupOpenGL(width, height, OF_WINDOW); }

private:
    int width, height;
};

// Opens the window on the first call, for programs whose first tests run without one.
inline void ensureWindow(int width, int height) {
    static const bool opened = [&] {
        ofSetupOpenGL(width, height, OF_WINDOW);
        return true;
    }();
    (void)opened;
}

// ---------------------------------------------------------------------------
// Pixels

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

inline const Rgb kBlack{0, 0, 0};
inline const Rgb kWhite{255, 255, 255};
inline const Rgb kRed{255, 0, 0};

// The pixel at (x, y); a gray pixel reads as three equal components.
inline Rgb pixelAt(const ofPixels& pixels, int x, int y) {
    const std::size_t channels = pixels.getNumChannels();
    const unsigned char* p =
        pixels.getData() + (static_cast<std::size_t>(y) * pixels.getWidth() + static_cast<std::size_t>(x)) * channels;
    return channels == 1 ? Rgb{p[0], p[0], p[0]} : Rgb{p[0], p[1], p[2]};
}

// The frame drawn so far (before ofTestFinishFrame), top row first.
inline ofPixels readFrame() {
    ofPixels pixels;
    ofTestReadPixels(pixels);
    return pixels;
}

// ---------------------------------------------------------------------------
// A fixture that starts each test on a fresh frame cleared to black, with an
// opaque white filled colour, alpha blending and corner rectangles.
class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ofTestFinishFrame();
        ofBackground(0);
        ofEnableAlphaBlending();
        ofSetColor(255);
        ofFill();
        ofSetRectMode(OF_RECTMODE_CORNER);
    }
    static ofPixels frame() { return readFrame(); }
};

}  // namespace kittest
