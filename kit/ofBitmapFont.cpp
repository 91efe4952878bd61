// Bitmap strings: a small monospaced font, rendered once and kept for the run.

#include "ofGraphics.h"

#include "internal/ofGlyphAtlas.h"
#include "ofUtils.h"

namespace {

constexpr const char* kMonoFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr int kPixelSize = 12;                              // 7 pixels per character
constexpr float kBoxPaddingX = 4;                           // highlight box around the text
constexpr float kBoxPaddingBelow = 2;

ofKitText::GlyphFont* createBitmapFont() {
    ofKitText::FontOptions options;
    options.textureDimension = 256;
    options.strongHinting = true;
    auto* font = new ofKitText::GlyphFont(options);
    if (!font->addFace(kMonoFontPath)) {
        ofLogError("ofDrawBitmapString") << "couldn't load the bitmap font \"" << kMonoFontPath << "\"";
        delete font;
        return nullptr;
    }
    font->setPixelSize(kPixelSize);
    font->prerender(0x20, 0x7E);
    return font;
}

// Made at first use and never destroyed: at exit the window and its context
// may be gone already, and the textures go with them. Null when the font is missing.
ofKitText::GlyphFont* bitmapFont() {
    static ofKitText::GlyphFont* const font = createBitmapFont();
    return font;
}

}  // namespace

void ofDrawBitmapString(const std::string& text, float x, float y) {
    if (ofKitText::GlyphFont* font = bitmapFont()) font->draw(text, x, y);
}

void ofDrawBitmapString(const std::string& text, const glm::vec3& pos) { ofDrawBitmapString(text, pos.x, pos.y); }

void ofDrawBitmapStringHighlight(const std::string& text, float x, float y, const ofColor& background,
                                 const ofColor& foreground) {
    ofKitText::GlyphFont* font = bitmapFont();
    if (font == nullptr || text.empty()) return;
    const float lines = static_cast<float>(font->lineCount(text));
    const float top = y - font->ascender();
    const float bottom = y + font->descender() + kBoxPaddingBelow + (lines - 1) * font->lineHeight();
    const float width = font->stringWidth(text) + 2 * kBoxPaddingX;

    ofScopedStyle style;                                   // the caller's colour, fill and rect mode come back
    ofSetRectMode(OF_RECTMODE_CORNER);
    ofFill();
    ofSetColor(background);
    ofDrawRectangle(x - kBoxPaddingX, top, width, bottom - top);
    ofSetColor(foreground);
    font->draw(text, x, y);
}
