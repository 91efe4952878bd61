#pragma once
// TrueType text: UTF-8 strings drawn from a glyph atlas in the current colour.

#include <memory>
#include <string>

class ofxFontStash {
public:
    ofxFontStash();
    ~ofxFontStash();
    ofxFontStash(const ofxFontStash&) = delete;
    ofxFontStash& operator=(const ofxFontStash&) = delete;

    // Loads the file (relative paths through ofToDataPath) as the first font.
    // A font that cannot be loaded logs an error under "ofxFontStash" and then draws nothing.
    bool setup(const std::string& fontFile, float lineHeightPercent = 1.0f, int textureDimension = 512,
               bool createMipMaps = false, int intraCharPadding = 0, float dpiScale = 1.0f);
    bool addFont(const std::string& fontFile);             // a fallback face for missing glyphs
    void setSize(int pixelSize);                           // 0 or less draws nothing
    int getSize() const;

    float stringWidth(const std::string& text);            // advance width at the current size
    void drawString(const std::string& text, float x, float y);   // baseline at y

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
