// Text engine: FreeType faces, per-size glyph caches and alpha atlas pages.

#include "internal/ofGlyphAtlas.h"

#include "internal/ofGLContext.h"
#include "internal/ofGLGuards.h"

#include <GL/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ofKitText {

// ---------------------------------------------------------------------------
// UTF-8

char32_t nextCodePoint(const std::string& text, std::size_t& pos) {
    const auto byteAt = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(pos);
    // ASCII is a single byte.
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t code = 0, smallest = 0;
    // C0 and C1 are excluded because they could only begin overlong two-byte forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, smallest = 0x10000;
    } else {
        ++pos;
        return kReplacementChar;
    }
    // A sequence cut off by the end of the string consumes only its lead byte, so "\xE2\x82" at
    // the end yields two replacement characters.
    if (pos + length > text.size()) {
        ++pos;
        return kReplacementChar;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byteAt(pos + i);
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the offending byte, which may be a valid lead, is
            // decoded on its own at the next call.
            ++pos;
            return kReplacementChar;
        }
        // For example, C3 A9 starts with code 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not characters.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++pos;
        return kReplacementChar;
    }
    pos += length;
    return code;
}

namespace {

// Controls and DEL give no glyph and no advance; callers test for newline before this.
bool isLayoutControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// Switches blending on with source alpha when the caller left it off, and back.
class TextBlendGuard {
public:
    // When blending is already on, the caller's blend function is used unchanged and nothing is
    // saved or restored.
    TextBlendGuard() : wasEnabled(glIsEnabled(GL_BLEND) == GL_TRUE) {
        if (wasEnabled) return;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    ~TextBlendGuard() {
        if (wasEnabled) return;
        glBlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
        glDisable(GL_BLEND);
    }
    TextBlendGuard(const TextBlendGuard&) = delete;
    TextBlendGuard& operator=(const TextBlendGuard&) = delete;

private:
    bool wasEnabled;
    GLint source = GL_ONE, destination = GL_ZERO;
};

// Everything text drawing changes, restored when the string is done: the
// alpha texture modulates the current colour, vertices come from client arrays.
class TextDrawState {
public:
    TextDrawState() {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
        // Modulate multiplies the current colour by the alpha texture, so glyphs take the colour
        // set before drawing.
        if (envMode != GL_MODULATE) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    ~TextDrawState() {
        if (envMode != GL_MODULATE) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
    }
    TextDrawState(const TextDrawState&) = delete;
    TextDrawState& operator=(const TextDrawState&) = delete;

private:
    // The guards are members, so their restores run when the state object is destroyed, in reverse
    // order of declaration.
    ofKitDetail::GLCapabilityGuard texturing{GL_TEXTURE_2D};
    TextBlendGuard blending;
    ofKitDetail::GLClientArrayGuard vertices{GL_VERTEX_ARRAY, true}, texCoords{GL_TEXTURE_COORD_ARRAY, true};
    ofKitDetail::GLClientArrayGuard colours{GL_COLOR_ARRAY, false}, normals{GL_NORMAL_ARRAY, false};
    GLint boundTexture = 0, envMode = GL_MODULATE;
};

// Tightly packed rows for the upload, whatever the caller's unpack settings.
class UnpackState {
    // Alignment 1 with zero row length and skips makes GL read rows of exactly dimension bytes
    // each from the start pointer, which matches the layout of pixels.
    ofKitDetail::GLPixelStoreGuard alignment{GL_UNPACK_ALIGNMENT, 1};
    ofKitDetail::GLPixelStoreGuard rowLength{GL_UNPACK_ROW_LENGTH, 0};
    ofKitDetail::GLPixelStoreGuard skipRows{GL_UNPACK_SKIP_ROWS, 0};
    ofKitDetail::GLPixelStoreGuard skipPixels{GL_UNPACK_SKIP_PIXELS, 0};
};

}  // namespace

// ---------------------------------------------------------------------------
// Atlas

struct GlyphAtlas::Page {
    std::vector<unsigned char> pixels;
    GLuint texture = 0;
    int dirtyTop = 0, dirtyBottom = 0;                     // rows changed since the last upload

    // An empty range (top equal to bottom) takes the new band as it is; otherwise the union is
    // kept, so rows 10-22 and then 40-52 give 10-52, and the rows in between are uploaded too.
    void markDirty(int top, int bottom) {
        if (dirtyTop == dirtyBottom) {
            dirtyTop = top, dirtyBottom = bottom;
        } else {
            dirtyTop = std::min(dirtyTop, top), dirtyBottom = std::max(dirtyBottom, bottom);
        }
    }
};

// Clamps the page size, so 8000 becomes 4096 and 16 becomes 64. A padding of at least 1 keeps a
// zero border between glyphs, so linear filtering does not sample a neighbour.
GlyphAtlas::GlyphAtlas(int dimension, int padding, bool mipmaps)
    : dimension(std::clamp(dimension, 64, 4096)), padding(std::max(padding, 1)), mipmaps(mipmaps) {}

GlyphAtlas::~GlyphAtlas() { clear(); }

void GlyphAtlas::clear() {
    const bool anyTexture =
        std::any_of(pages.begin(), pages.end(), [](const auto& p) { return p->texture != 0; });
    // Texture names belong to the context that made them; without it they are left to the driver.
    if (anyTexture && context != 0 && ofKitDetail::glContextGeneration() == context) {
        for (auto& page : pages) {
            if (page->texture != 0) glDeleteTextures(1, &page->texture);
        }
    }
    pages.clear();
    // Resetting the shelf makes the next add start a fresh page.
    shelfX = shelfY = shelfHeight = 0;
}

AtlasSlot GlyphAtlas::add(const unsigned char* bitmap, int width, int height, int pitch) {
    AtlasSlot slot;
    // The cell carries padding on both sides: a 7×10 bitmap with padding 1 takes a 9×12 cell.
    const int cellWidth = width + 2 * padding, cellHeight = height + 2 * padding;
    // Empty bitmaps, such as a space, and bitmaps too large for a page return the default slot and
    // place nothing.
    if (width <= 0 || height <= 0 || cellWidth > dimension || cellHeight > dimension) return slot;
    // Shelf packing: when a cell does not fit the rest of the row, a new shelf starts below the
    // tallest cell of the current one.
    if (shelfX + cellWidth > dimension) {
        shelfY += shelfHeight;
        shelfX = shelfHeight = 0;
    }
    // Pages are only ever appended; once a page is full, later glyphs never go back to its gaps.
    if (pages.empty() || shelfY + cellHeight > dimension) {
        auto page = std::make_unique<Page>();
        page->pixels.assign(static_cast<std::size_t>(dimension) * dimension, 0);
        pages.push_back(std::move(page));
        shelfX = shelfY = shelfHeight = 0;
    }
    Page& page = *pages.back();
    const int x = shelfX + padding, y = shelfY + padding;
    for (int row = 0; row < height; ++row) {
        // With a negative pitch the rows are copied in reverse order, stepping by the pitch's
        // magnitude, so that row 0 of the atlas cell is always the top row.
        const int sourceRow = pitch >= 0 ? row : height - 1 - row;
        const unsigned char* source = bitmap + static_cast<std::ptrdiff_t>(sourceRow) * std::abs(pitch);
        std::memcpy(&page.pixels[static_cast<std::size_t>(y + row) * dimension + x], source,
                    static_cast<std::size_t>(width));
    }
    // Only the glyph rows are marked, because the padding rows were zero from the start and stay
    // that way.
    page.markDirty(y, y + height);
    shelfX += cellWidth;
    shelfHeight = std::max(shelfHeight, cellHeight);

    // Texture coordinates are fractions of the page: x = 1 and width = 7 on a 256 page give u0 =
    // 1/256 and u1 = 8/256.
    const float scale = 1.0f / static_cast<float>(dimension);
    slot.page = static_cast<int>(pages.size()) - 1;
    slot.u0 = x * scale, slot.v0 = y * scale;
    slot.u1 = (x + width) * scale, slot.v1 = (y + height) * scale;
    return slot;
}

void GlyphAtlas::adoptContext() {
    const std::uint64_t now = ofKitDetail::glContextGeneration();
    if (now == context) return;
    // A new context knows none of the old textures: upload every page again.
    context = now;
    for (auto& page : pages) {
        // The old names are dropped without being deleted, because they belong to the previous
        // context; the whole page is marked dirty for a full upload.
        page->texture = 0;
        page->markDirty(0, dimension);
    }
}

void GlyphAtlas::upload(Page& page) {
    UnpackState unpack;
    // The first upload sends the whole page with glTexImage2D; later uploads send only the dirty
    // band with glTexSubImage2D.
    if (page.texture == 0) {
        glGenTextures(1, &page.texture);
        glBindTexture(GL_TEXTURE_2D, page.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The generate-mipmap flag is set before the image is given, so the levels are built from
        // it and rebuilt after each later sub-upload.
        if (mipmaps) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, dimension, dimension, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                     page.pixels.data());
    } else {
        glBindTexture(GL_TEXTURE_2D, page.texture);
        // Uploads full-width rows from dirtyTop up to dirtyBottom, reading from that row's offset
        // in pixels.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, page.dirtyTop, dimension, page.dirtyBottom - page.dirtyTop,
                        GL_ALPHA, GL_UNSIGNED_BYTE, &page.pixels[static_cast<std::size_t>(page.dirtyTop) * dimension]);
    }
    page.dirtyTop = page.dirtyBottom = 0;
}

void GlyphAtlas::bindPage(int index) {
    adoptContext();
    Page& page = *pages[static_cast<std::size_t>(index)];
    // Uploads when the page has no texture yet or has changed since its last upload; otherwise it
    // only binds. The index must name an existing page.
    if (page.texture == 0 || page.dirtyTop != page.dirtyBottom) {
        upload(page);
    } else {
        glBindTexture(GL_TEXTURE_2D, page.texture);
    }
}

// ---------------------------------------------------------------------------
// FreeType library and faces

namespace {

struct Library {
    FT_Library handle = nullptr;
    Library() {
        // On failure the handle stays null, and addFace refuses every face.
        if (FT_Init_FreeType(&handle) != 0) handle = nullptr;
    }
    ~Library() {
        if (handle != nullptr) FT_Done_FreeType(handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

// Every face holds the library, so faces that outlive static destruction stay valid.
std::shared_ptr<Library> sharedLibrary() {
    // Made once and never released by the static alone; each face keeps its own reference, so
    // FT_Done_FreeType runs only after the last face is gone.
    static const std::shared_ptr<Library> library = std::make_shared<Library>();
    return library;
}

}  // namespace

struct GlyphFont::Face {
    std::shared_ptr<Library> library = sharedLibrary();
    FT_Face handle = nullptr;
    std::string path;
    // The size last set on the FreeType face, so FT_Set_Pixel_Sizes runs only when the pixel size
    // changes; 0 means none has been set yet.
    int activeSize = 0;

    Face() = default;
    ~Face() {
        if (handle != nullptr) FT_Done_Face(handle);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
};

GlyphFont::GlyphFont(const FontOptions& options)
    : options(options), atlas(options.textureDimension, options.mipmaps ? 2 : 1, options.mipmaps) {}

GlyphFont::~GlyphFont() = default;

bool GlyphFont::addFace(const std::string& path) {
    auto face = std::make_unique<Face>();
    if (face->library->handle == nullptr) return false;
    if (FT_New_Face(face->library->handle, path.c_str(), 0, &face->handle) != 0) {
        face->handle = nullptr;
        return false;
    }
    face->path = path;
    faces.push_back(std::move(face));
    // Glyphs cached so far may now come from the new face.
    sizes.clear();
    setPixelSize(pixelSize);
    return true;
}

bool GlyphFont::hasFace(const std::string& path) const {
    return std::any_of(faces.begin(), faces.end(), [&path](const auto& f) { return f->path == path; });
}

void GlyphFont::setPixelSize(int pixels) {
    pixelSize = pixels;
    // Indexing sizes creates that size's cache on first use. Current is null when the size is not
    // positive or no face exists, and every measuring and drawing method returns early on null.
    current = pixels > 0 && !faces.empty() ? &sizes[pixels] : nullptr;
}

bool GlyphFont::activate(Face& face) {
    if (face.activeSize == pixelSize) return true;
    if (FT_Set_Pixel_Sizes(face.handle, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
    face.activeSize = pixelSize;
    return true;
}

// ---------------------------------------------------------------------------
// Glyphs

namespace {

// Strong hinting selects FreeType's normal target; otherwise the light target, which hints only
// vertically.
int loadFlags(bool strongHinting) { return strongHinting ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_LIGHT; }

// One byte per pixel for the atlas; one-bit strikes are widened, colour ones are not drawn.
bool grayBitmap(const FT_Bitmap& bitmap, std::vector<unsigned char>& widened, const unsigned char*& data,
                int& pitch) {
    // Grey bitmaps are used in place with FreeType's own pitch, which may be negative; the atlas
    // handles either sign.
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        data = bitmap.buffer, pitch = bitmap.pitch;
        return true;
    }
    // Any other mode, such as colour bitmaps, gives false, and the glyph then gets no atlas slot.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return false;
    const int width = static_cast<int>(bitmap.width), rows = static_cast<int>(bitmap.rows);
    widened.assign(static_cast<std::size_t>(width) * rows, 0);
    for (int r = 0; r < rows; ++r) {
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
        for (int c = 0; c < width; ++c) {
            // Eight pixels per byte, high bit first: column 10 reads byte 1 with mask 0x80 >> 2 =
            // 0x20.
            if (row[c >> 3] & (0x80 >> (c & 7))) widened[static_cast<std::size_t>(r) * width + c] = 255;
        }
    }
    data = widened.data(), pitch = width;
    return true;
}

}  // namespace

Glyph GlyphFont::loadGlyph(char32_t codePoint) {
    Glyph g;
    // The first face that has the character; else a replacement character; else the first face's blank box.
    bool found = false;
    // Faces are searched in the order they were added, first for the character itself and then for
    // the replacement character; when neither is found, the glyph keeps its default face and
    // index.
    for (char32_t wanted : {codePoint, kReplacementChar}) {
        for (std::size_t i = 0; i < faces.size() && !found; ++i) {
            const FT_UInt index = FT_Get_Char_Index(faces[i]->handle, wanted);
            if (index != 0) g.face = static_cast<unsigned>(i), g.index = index, found = true;
        }
        if (found) break;
    }
    Face& face = *faces[g.face];
    // On failure the glyph keeps its default advance and is still cached, so the load is not
    // retried.
    if (!activate(face) || FT_Load_Glyph(face.handle, g.index, loadFlags(options.strongHinting)) != 0) return g;
    // Advances are in 26.6 fixed point: 448 / 64 gives 7 pixels. Rounding keeps pen positions on
    // whole pixels.
    g.advance = std::round(static_cast<float>(face.handle->glyph->advance.x) / 64.0f) + options.extraAdvance;
    return g;
}

Glyph& GlyphFont::glyph(char32_t codePoint) {
    auto found = current->find(codePoint);
    if (found != current->end()) return found->second;
    // Glyphs are cached per pixel size and loaded without rendering, so measuring text adds
    // nothing to the atlas. Current must not be null here.
    return current->emplace(codePoint, loadGlyph(codePoint)).first->second;
}

void GlyphFont::render(Glyph& g) {
    if (g.rendered) return;
    // The flag is set before the attempt, so a glyph that fails to load or render is not retried
    // on every draw.
    g.rendered = true;
    Face& face = *faces[g.face];
    if (!activate(face) ||
        FT_Load_Glyph(face.handle, g.index, loadFlags(options.strongHinting) | FT_LOAD_RENDER) != 0) {
        return;
    }
    const FT_GlyphSlot slot = face.handle->glyph;
    std::vector<unsigned char> widened;
    const unsigned char* data = nullptr;
    int pitch = 0;
    if (!grayBitmap(slot->bitmap, widened, data, pitch)) return;
    g.left = static_cast<float>(slot->bitmap_left);
    g.top = static_cast<float>(slot->bitmap_top);
    g.width = static_cast<float>(slot->bitmap.width);
    g.height = static_cast<float>(slot->bitmap.rows);
    // bitmap_top is the distance from the baseline up to the top row, and appendQuad subtracts it
    // from the baseline.
    g.slot = atlas.add(data, static_cast<int>(slot->bitmap.width), static_cast<int>(slot->bitmap.rows), pitch);
}

void GlyphFont::prerender(char32_t first, char32_t last) {
    if (current == nullptr) return;
    // The range is inclusive: 0x20 to 0x7E renders all 95 printable ASCII glyphs.
    for (char32_t c = first; c <= last; ++c) render(glyph(c));
}

// ---------------------------------------------------------------------------
// Measuring

float GlyphFont::stringWidth(const std::string& text) {
    if (current == nullptr) return 0;
    float widest = 0, width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = nextCodePoint(text, pos);
        // The result is the widest line, so "ab\nabcd" measures the width of "abcd".
        if (c == '\n') {
            widest = std::max(widest, width);
            width = 0;
        } else if (!isLayoutControl(c)) {
            width += glyph(c).advance;
        }
    }
    return std::max(widest, width);
}

float GlyphFont::ascender() {
    if (current == nullptr || !activate(*faces.front())) return 0;
    // Vertical metrics come from the first face only, converted from 26.6 fixed point.
    return static_cast<float>(faces.front()->handle->size->metrics.ascender) / 64.0f;
}

float GlyphFont::descender() {
    if (current == nullptr || !activate(*faces.front())) return 0;
    // FreeType's descender is negative below the baseline, so it is negated to give a positive
    // distance downward.
    return -static_cast<float>(faces.front()->handle->size->metrics.descender) / 64.0f;
}

float GlyphFont::lineHeight() {
    if (current == nullptr || !activate(*faces.front())) return 0;
    return static_cast<float>(faces.front()->handle->size->metrics.height) / 64.0f;
}

std::size_t GlyphFont::lineCount(const std::string& text) const {
    // Counts newlines plus one, so "" gives 1 and a trailing newline adds an empty line.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// ---------------------------------------------------------------------------
// Drawing

void GlyphFont::appendQuad(const Glyph& g, float penX, float baseline) {
    const auto page = static_cast<std::size_t>(g.slot.page);
    // Vertices are kept per atlas page, and the list grows when a glyph lands on a page not seen
    // before.
    if (pageVertices.size() <= page) pageVertices.resize(page + 1);
    // Screen y grows downward, so the quad's top edge is the baseline minus the glyph's top
    // bearing.
    const float x0 = penX + g.left, y0 = baseline - g.top;
    const float x1 = x0 + g.width, y1 = y0 + g.height;
    const AtlasSlot& s = g.slot;
    // Four vertices per glyph, each stored as x, y, u, v.
    pageVertices[page].insert(pageVertices[page].end(),
                              {x0, y0, s.u0, s.v0, x1, y0, s.u1, s.v0, x1, y1, s.u1, s.v1, x0, y1, s.u0, s.v1});
}

void GlyphFont::flush() {
    const bool any = std::any_of(pageVertices.begin(), pageVertices.end(), [](const auto& v) { return !v.empty(); });
    // Returns before touching any GL state when nothing was queued, for example for a string of
    // spaces.
    if (!any) return;
    TextDrawState state;
    // Each vertex takes 16 bytes; texture coordinates start two floats in.
    constexpr GLsizei stride = 4 * sizeof(float);
    for (std::size_t page = 0; page < pageVertices.size(); ++page) {
        std::vector<float>& vertices = pageVertices[page];
        if (vertices.empty()) continue;
        atlas.bindPage(static_cast<int>(page));
        glVertexPointer(2, GL_FLOAT, stride, vertices.data());
        glTexCoordPointer(2, GL_FLOAT, stride, vertices.data() + 2);
        // Four floats per vertex, so one glyph's 16 floats give 4 vertices.
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size() / 4));
        // Clearing keeps the capacity for the next string.
        vertices.clear();
    }
}

void GlyphFont::draw(const std::string& text, float x, float y, float lineSpacing) {
    if (current == nullptr || text.empty() || !ofKitDetail::hasGLContext()) return;
    // Whole-pixel pen positions keep unscaled text sharp; advances are whole pixels too.
    const float startX = std::round(x);
    float penX = startX, baseline = std::round(y);
    // The line step is rounded as well: a line height of 14.3 at spacing 1 moves down 14 pixels.
    const float lineStep = std::round(lineHeight() * lineSpacing);
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = nextCodePoint(text, pos);
        if (c == '\n') {
            penX = startX;
            baseline += lineStep;
            continue;
        }
        if (isLayoutControl(c)) continue;
        Glyph& g = glyph(c);
        render(g);
        // Glyphs without an atlas slot, such as blanks or failed ones, are not drawn but still
        // move the pen.
        if (g.slot.page >= 0) appendQuad(g, penX, baseline);
        penX += g.advance;
    }
    // One flush per string: glyphs are batched by page, so each page is bound and drawn once.
    flush();
}

}  // namespace ofKitText
