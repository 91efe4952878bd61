#pragma once
// Kit-private text engine shared by ofxFontStash and the bitmap strings:
// UTF-8 decoding, FreeType faces, glyphs cached per (size, code point) and
// rendered on demand into atlas texture pages, drawn in batches per page.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ofKitText {

// ---------------------------------------------------------------------------
// UTF-8
constexpr char32_t kReplacementChar = 0xFFFD;
// The code point starting at text[pos]; pos moves past it. A malformed or
// truncated sequence gives U+FFFD and moves on by one byte.
char32_t nextCodePoint(const std::string& text, std::size_t& pos);

// ---------------------------------------------------------------------------
// Atlas: square 8-bit alpha pages filled shelf by shelf. Pixels live on the
// CPU until a draw uploads the changed rows to the page's texture.
struct AtlasSlot {
    int page = -1;                                         // -1: nothing to draw
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

class GlyphAtlas {
public:
    GlyphAtlas(int dimension, int padding, bool mipmaps);
    ~GlyphAtlas();                                         // textures freed only in their own context
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    AtlasSlot add(const unsigned char* bitmap, int width, int height, int pitch);
    std::size_t pageCount() const { return pages.size(); }
    void bindPage(int page);                               // needs a current context
    void clear();                                          // drops every page

private:
    struct Page;
    void adoptContext();
    void upload(Page& page);

    int dimension;
    int padding;
    bool mipmaps;
    std::vector<std::unique_ptr<Page>> pages;
    std::uint64_t context = 0;                             // generation of the context owning the textures
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
};

// ---------------------------------------------------------------------------
// Font: faces in fallback order, one pixel size at a time. Advances are whole
// pixels (hinted) and kerning is not applied, so a string's width is the sum
// of its characters' widths.
struct FontOptions {
    int textureDimension = 512;
    int extraAdvance = 0;                                  // pixels added after every character
    bool mipmaps = false;
    bool strongHinting = false;                            // crisp stems for the small mono font
};

struct Glyph {
    unsigned face = 0;                                     // index into the font's faces
    unsigned index = 0;                                    // FreeType glyph index
    float advance = 0;                                     // pixels
    bool rendered = false;                                 // bitmap placed in the atlas
    float left = 0, top = 0, width = 0, height = 0;        // bitmap box from the pen, top above the baseline
    AtlasSlot slot;
};

class GlyphFont {
public:
    explicit GlyphFont(const FontOptions& options);
    ~GlyphFont();
    GlyphFont(const GlyphFont&) = delete;
    GlyphFont& operator=(const GlyphFont&) = delete;

    bool addFace(const std::string& path);                 // false when FreeType cannot open it
    bool hasFace(const std::string& path) const;
    std::size_t faceCount() const { return faces.size(); }

    void setPixelSize(int pixels);
    int getPixelSize() const { return pixelSize; }

    // Measures at the current size; lines split at "\n", the widest counts.
    float stringWidth(const std::string& text);
    float ascender();                                      // pixels above the baseline
    float descender();                                     // pixels below the baseline, positive
    float lineHeight();
    std::size_t lineCount(const std::string& text) const;

    // Renders glyphs into the atlas ahead of drawing (CPU only).
    void prerender(char32_t first, char32_t last);
    // Baseline at y, pen starting at x; each "\n" moves down lineHeight() * lineSpacing.
    void draw(const std::string& text, float x, float y, float lineSpacing = 1.0f);

private:
    struct Face;
    using GlyphMap = std::unordered_map<char32_t, Glyph>;

    Glyph& glyph(char32_t codePoint);
    Glyph loadGlyph(char32_t codePoint);
    void render(Glyph& g);
    bool activate(Face& face);
    void appendQuad(const Glyph& g, float penX, float baseline);
    void flush();

    FontOptions options;
    std::vector<std::unique_ptr<Face>> faces;
    std::unordered_map<int, GlyphMap> sizes;
    GlyphMap* current = nullptr;
    int pixelSize = 0;
    GlyphAtlas atlas;
    std::vector<std::vector<float>> pageVertices;          // x, y, u, v per vertex, reused per string
};

}  // namespace ofKitText
