// Graphics: colour, fill, rectangles, polylines and the matrix and style
// stacks over the fixed-function OpenGL pipeline.
#include "ofGraphics.h"

#include "internal/ofGLContext.h"
#include "ofTesting.h"

#include <GL/gl.h>

#include <vector>

using ofKitDetail::hasGLContext;

namespace {

// What ofPushStyle saves: colour (components already divided by 255), fill and rect mode.
struct Style {
    // Components are stored already in the 0–1 range GL expects; the defaults are opaque white,
    // filled, corner mode.
    float r = 1, g = 1, b = 1, a = 1;
    bool fill = true;
    ofRectMode rectMode = OF_RECTMODE_CORNER;
};

// Holds the current style, the stack of saved styles and the clear colour; GL keeps its own
// current colour, so applyColor sends the stored one whenever it changes to keep the two in step.
class GraphicsState {
public:
    const Style& style() const { return current; }

    // Each 0–255 component is divided by 255 before storing, e.g. 128 becomes about 0.502; values
    // outside 0–255 are kept as they are.
    void setColor(float r, float g, float b, float a) {
        current.r = r / 255.0f;
        current.g = g / 255.0f;
        current.b = b / 255.0f;
        current.a = a / 255.0f;
        applyColor();
    }
    void setFill(bool fill) { current.fill = fill; }
    void setRectMode(ofRectMode mode) { current.rectMode = mode; }

    void pushStyle() { saved.push_back(current); }
    void popStyle() {
        // A pop with no matching push is ignored and leaves the current style as it is.
        if (saved.empty()) return;
        current = saved.back();
        saved.pop_back();
        // The restored colour must be sent to GL again, or drawing would keep the colour set
        // before the pop.
        applyColor();
    }

    // Only stores the colour; it is used by clear(), which runs at each frame start and on
    // ofBackground.
    void setBackground(float r, float g, float b, float a) {
        background[0] = r / 255.0f;
        background[1] = g / 255.0f;
        background[2] = b / 255.0f;
        background[3] = a / 255.0f;
    }
    void clear() const {
        // Without a GL context the colour stays stored and nothing is cleared.
        if (!hasGLContext()) return;
        glClearColor(background[0], background[1], background[2], background[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    void applyColor() const {
        if (hasGLContext()) glColor4f(current.r, current.g, current.b, current.a);
    }

private:
    Style current;
    std::vector<Style> saved;
    // The default clear colour is opaque gray at 200 of 255.
    float background[4] = {200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1.0f};
};

// One shared instance, made on first use, serves every function in this file.
GraphicsState& state() {
    static GraphicsState s;
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Kit-internal: context set-up and the start of each frame

void ofKitDetail::initGraphicsState() {
    // Drawing is flat 2D, so depth testing, lighting and face culling are off and drawing order
    // alone decides what ends up on top.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    ofEnableAlphaBlending();
    // A new context starts with its own default colour, so the stored one is sent to it.
    state().applyColor();
}

void ofKitDetail::beginFrame(int framebufferWidth, int framebufferHeight) {
    glViewport(0, 0, framebufferWidth, framebufferHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Maps framebuffer pixels one to one, with y = 0 at the top edge and y growing downward; for
    // an 800×600 framebuffer (0, 600) is the bottom-left corner. Depths from -1000 to 1000 stay
    // inside the clip volume.
    glOrtho(0, framebufferWidth, framebufferHeight, 0, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Clears with the stored background, then resends the colour so each frame starts from the
    // current style.
    state().clear();
    state().applyColor();
}

void ofKitDetail::drawPolyline(const glm::vec3* points, std::size_t count, bool closed) {
    // An empty point list draws nothing.
    if (count == 0 || !hasGLContext()) return;
    // A closed polyline also joins the last point back to the first.
    glBegin(closed ? GL_LINE_LOOP : GL_LINE_STRIP);
    for (std::size_t i = 0; i < count; ++i) glVertex3f(points[i].x, points[i].y, points[i].z);
    glEnd();
}

// ---------------------------------------------------------------------------
// Background and blending

void ofBackground(int gray, int alpha) { ofBackground(gray, gray, gray, alpha); }

void ofBackground(int r, int g, int b, int alpha) {
    state().setBackground(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                          static_cast<float>(alpha));
    // The frame is cleared at once with the new colour, not only at the next frame start.
    state().clear();
}

void ofEnableAlphaBlending() {
    if (!hasGLContext()) return;
    glEnable(GL_BLEND);
    // Standard "over" blending: the source is weighted by its alpha and what is already drawn by
    // one minus that alpha.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// ---------------------------------------------------------------------------
// Colour and fill

void ofSetColor(int gray) { ofSetColor(gray, gray, gray, 255); }
void ofSetColor(int gray, int alpha) { ofSetColor(gray, gray, gray, alpha); }
void ofSetColor(int r, int g, int b) { ofSetColor(r, g, b, 255); }

void ofSetColor(int r, int g, int b, int alpha) {
    state().setColor(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                     static_cast<float>(alpha));
}

void ofSetColor(const ofColor& color) { ofSetColor(color.r, color.g, color.b, color.a); }
void ofFill() { state().setFill(true); }
void ofNoFill() { state().setFill(false); }
bool ofGetFill() { return state().style().fill; }
void ofSetRectMode(ofRectMode mode) { state().setRectMode(mode); }
ofRectMode ofGetRectMode() { return state().style().rectMode; }

// ---------------------------------------------------------------------------
// Matrix and style stacks (the model-view matrix)

int ofTestMatrixDepth() {
    // Returns 0 without a context; with one, GL counts the bottom matrix too, so nothing pushed
    // reports 1.
    if (!hasGLContext()) return 0;
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    return depth;
}

void ofPushMatrix() {
    if (hasGLContext()) glPushMatrix();
}
void ofPopMatrix() {
    if (hasGLContext()) glPopMatrix();
}
void ofTranslate(float x, float y, float z) {
    if (hasGLContext()) glTranslatef(x, y, z);
}
void ofTranslate(const glm::vec3& p) { ofTranslate(p.x, p.y, p.z); }
void ofScale(float x, float y, float z) {
    if (hasGLContext()) glScalef(x, y, z);
}
void ofPushStyle() { state().pushStyle(); }
void ofPopStyle() { state().popStyle(); }

// ---------------------------------------------------------------------------
// Shapes

void ofDrawRectangle(const ofRectangle& r) { ofDrawRectangle(r.x, r.y, r.width, r.height); }

// The four corners are taken as given, so a negative size reaches to the
// other side of (x, y); in centre mode (x, y) is the middle.
void ofDrawRectangle(float x, float y, float w, float h) {
    if (!hasGLContext()) return;
    // In centre mode (100, 50) with size 40×20 becomes the corner (80, 40), so the quad spans x
    // 80–120 and y 40–60.
    if (state().style().rectMode == OF_RECTMODE_CENTER) {
        x -= w / 2;
        y -= h / 2;
    }
    // Filled mode draws a solid quad; otherwise only the outline, as a closed loop through the
    // same four corners.
    glBegin(state().style().fill ? GL_QUADS : GL_LINE_LOOP);
    glVertex2f(x, y);
    glVertex2f(x + w, y);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
    glEnd();
}
