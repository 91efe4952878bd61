// TrueType text over the kit's glyph atlas.

#include "ofxFontStash.h"

#include "internal/ofGlyphAtlas.h"
#include "ofFileUtils.h"
#include "ofUtils.h"

#include <cmath>

namespace {
constexpr int kDefaultSize = 12;                            // pixels, until setSize
}

// Keeps the glyph-atlas types out of the public header. The font is created by setup, or by
// addFont when setup has not been called.
struct ofxFontStash::Impl {
    std::unique_ptr<ofKitText::GlyphFont> font;
    bool failed = false;                                   // the first font could not be loaded
    int size = kDefaultSize;
    // Passed unchanged to every draw call. setup stores it as given.
    float lineHeight = 1.0f;
    // Scales only the pixel size given to the atlas. Size 12 at scale 1.5 renders at lround(18.0)
    // = 18 pixels, while getSize still returns 12.
    float dpiScale = 1.0f;

    void createFont(const ofKitText::FontOptions& options) {
        font = std::make_unique<ofKitText::GlyphFont>(options);
        // Each new font receives the stored size, so a setSize before setup still applies.
        applySize();
    }
    void applySize() {
        if (font) font->setPixelSize(static_cast<int>(std::lround(size * dpiScale)));
    }
    // Measuring and drawing need a loaded first font.
    ofKitText::GlyphFont* usable() const { return failed || !font || font->faceCount() == 0 ? nullptr : font.get(); }
};

ofxFontStash::ofxFontStash() : impl(std::make_unique<Impl>()) {}

ofxFontStash::~ofxFontStash() = default;

bool ofxFontStash::setup(const std::string& fontFile, float lineHeightPercent, int textureDimension,
                         bool createMipMaps, int intraCharPadding, float dpiScale) {
    ofKitText::FontOptions options;
    // Non-positive texture sizes fall back to 512, and negative padding to 0.
    options.textureDimension = textureDimension > 0 ? textureDimension : 512;
    options.extraAdvance = intraCharPadding > 0 ? intraCharPadding : 0;
    options.mipmaps = createMipMaps;
    impl->lineHeight = lineHeightPercent;
    impl->dpiScale = dpiScale > 0 ? dpiScale : 1.0f;
    // Replaces any earlier font together with all its faces.
    impl->createFont(options);

    const std::string path = ofToDataPath(fontFile);
    // failed stays set even if addFont later adds a face, so measuring and drawing stay disabled
    // until a later setup succeeds.
    impl->failed = !impl->font->addFace(path);
    if (impl->failed) ofLogError("ofxFontStash") << "setup(): couldn't load font \"" << path << "\"";
    return !impl->failed;
}

bool ofxFontStash::addFont(const std::string& fontFile) {
    // addFont before setup creates a font with default options. Since failed is still false, that
    // face then serves as the first one.
    if (!impl->font) impl->createFont(ofKitText::FontOptions());
    const std::string path = ofToDataPath(fontFile);
    // The same file twice adds no glyphs: keep one face.
    if (impl->font->hasFace(path)) return true;
    if (impl->font->addFace(path)) return true;
    ofLogError("ofxFontStash") << "addFont(): couldn't load font \"" << path << "\"";
    return false;
}

void ofxFontStash::setSize(int pixelSize) {
    impl->size = pixelSize;
    impl->applySize();
}

int ofxFontStash::getSize() const { return impl->size; }

// Returns 0 when there is no usable font, for example after a failed setup.
float ofxFontStash::stringWidth(const std::string& text) {
    ofKitText::GlyphFont* font = impl->usable();
    return font ? font->stringWidth(text) : 0.0f;
}

void ofxFontStash::drawString(const std::string& text, float x, float y) {
    if (ofKitText::GlyphFont* font = impl->usable()) font->draw(text, x, y, impl->lineHeight);
}
