// Images: pixels loaded through OpenCV's codecs, drawn as a textured quad.
#include "ofImage.h"

#include "internal/ofGLContext.h"
#include "internal/ofGLGuards.h"
#include "ofFileUtils.h"
#include "ofGraphics.h"
#include "ofUtils.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <GL/gl.h>

#include <filesystem>

namespace {

// Any decoded matrix as 8-bit gray, RGB or RGBA.
cv::Mat toKitLayout(const cv::Mat& decoded) {
    // Depth is converted first, so the channel handling below always sees 8-bit samples.
    cv::Mat eightBit;
    switch (decoded.depth()) {
        case CV_8U: eightBit = decoded; break;
        // 16-bit samples are scaled by 1/257, so 65535 maps to 255 and 257 maps to 1.
        case CV_16U: decoded.convertTo(eightBit, CV_8U, 1.0 / 257.0); break;
        case CV_32F:
        // Floating samples are taken as 0–1 and scaled by 255, e.g. 0.5 becomes about 128.
        case CV_64F: decoded.convertTo(eightBit, CV_8U, 255.0); break;
        // Any other depth is converted without scaling, saturating into 0–255.
        default: decoded.convertTo(eightBit, CV_8U); break;
    }
    cv::Mat out;
    switch (eightBit.channels()) {
        case 1: out = eightBit; break;
        case 2: {                                  // gray and alpha
            cv::Mat planes[2];
            cv::split(eightBit, planes);
            // Gray is copied into red, green and blue, giving a four-channel RGBA result.
            cv::merge(std::vector<cv::Mat>{planes[0], planes[0], planes[0], planes[1]}, out);
            break;
        }
        // OpenCV decodes colour in BGR order, while the pixels here are stored as RGB.
        case 3: cv::cvtColor(eightBit, out, cv::COLOR_BGR2RGB); break;
        // Four channels are reordered from BGRA to RGBA.
        default: cv::cvtColor(eightBit, out, cv::COLOR_BGRA2RGBA); break;
    }
    // Rows must lie back to back, because the caller reads the whole image through one pointer.
    return out.isContinuous() ? out : out.clone();
}

// One channel maps to luminance and three to RGB; every other count is sent as RGBA.
GLenum glFormatFor(std::size_t channels) {
    switch (channels) {
        case 1: return GL_LUMINANCE;
        case 3: return GL_RGB;
        default: return GL_RGBA;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Texture: a GL texture name tied to the context that made it.
template <class T>
struct ofImage_<T>::Texture {
    // Zero means no texture name was made.
    GLuint id = 0;
    // The context generation at creation; a texture whose generation differs from the current one
    // belongs to a context that is gone or not current.
    uint64_t generation = 0;
    std::size_t width = 0, height = 0, channels = 0;

    Texture() : generation(ofKitDetail::glContextGeneration()) {
        // With generation zero no texture name is made, so usable() stays false.
        if (generation) glGenTextures(1, &id);
    }
    ~Texture() {
        // The name is deleted only while the context that made it is current; otherwise it is left
        // to that context.
        if (id && generation == ofKitDetail::glContextGeneration()) glDeleteTextures(1, &id);
    }
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    bool usable() const { return id != 0 && generation == ofKitDetail::glContextGeneration(); }

    void upload(const ofPixels_<T>& pixels) {
        const GLenum format = glFormatFor(pixels.getNumChannels());
        const auto w = static_cast<GLsizei>(pixels.getWidth());
        const auto h = static_cast<GLsizei>(pixels.getHeight());
        // Rows are read with byte alignment, since a row such as 5 RGB pixels (15 bytes) is not a
        // multiple of the default 4 and would be read skewed.
        ofKitDetail::GLPixelStoreGuard alignment(GL_UNPACK_ALIGNMENT, 1);
        ofKitDetail::GLTextureBindGuard bind(id);
        // The same width, height and channels reuse the storage and only replace its contents; a
        // new texture has width 0, so its first upload takes the full path below.
        if (pixels.getWidth() == width && pixels.getHeight() == height && pixels.getNumChannels() == channels) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, GL_UNSIGNED_BYTE, pixels.getData());
            return;
        }
        // Linear filtering smooths scaled drawing, and clamping keeps colour from the opposite
        // border out of the edges.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, format, GL_UNSIGNED_BYTE,
                     pixels.getData());
        // Recorded so the next upload of the same shape can take the sub-image path.
        width = pixels.getWidth();
        height = pixels.getHeight();
        channels = pixels.getNumChannels();
    }
};

// ---------------------------------------------------------------------------
// Construction and copies: a copy shares the texture until either side
// changes its pixels.

template <class T>
ofImage_<T>::ofImage_() = default;

template <class T>
ofImage_<T>::~ofImage_() = default;

template <class T>
ofImage_<T>::ofImage_(const ofImage_& other)
    : pixels(other.pixels), texture(other.texture), textureDirty(other.textureDirty) {}

template <class T>
ofImage_<T>& ofImage_<T>::operator=(const ofImage_& other) {
    if (this != &other) {
        pixels = other.pixels;
        texture = other.texture;
        textureDirty = other.textureDirty;
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Pixels

template <class T>
bool ofImage_<T>::load(const std::string& path) {
    const std::string resolved = ofToDataPath(path);
    std::error_code ec;
    cv::Mat decoded;
    // The error_code overload keeps a bad path from throwing; a missing file or a directory leaves
    // decoded empty and falls into the failure branch.
    if (std::filesystem::is_regular_file(resolved, ec)) decoded = cv::imread(resolved, cv::IMREAD_UNCHANGED);
    if (decoded.empty()) {
        ofLogError("ofImage") << "loadImage(): couldn't load image from \"" << path << "\"";
        // A failed load drops the previous pixels and texture, so the image ends up empty.
        clear();
        return false;
    }
    const cv::Mat rgb = toKitLayout(decoded);
    // Width, height and channel count come from the converted matrix, so a gray file stays one
    // channel.
    pixels.setFromPixels(rgb.ptr<T>(), static_cast<std::size_t>(rgb.cols), static_cast<std::size_t>(rgb.rows),
                         static_cast<std::size_t>(rgb.channels()));
    update();
    return true;
}

template <class T>
void ofImage_<T>::allocate(int width, int height, ofImageType type) {
    pixels.allocate(static_cast<std::size_t>(width), static_cast<std::size_t>(height), type);
    update();
}

template <class T>
void ofImage_<T>::setFromPixels(const ofPixels_<T>& source) {
    pixels = source;
    update();
}

template <class T>
void ofImage_<T>::clear() {
    pixels.clear();
    texture.reset();
    textureDirty = false;
}

template <class T>
void ofImage_<T>::resize(int width, int height) {
    // An empty image or a non-positive size leaves the image unchanged.
    if (!pixels.isAllocated() || width <= 0 || height <= 0) return;
    const int type = CV_MAKETYPE(cv::DataType<T>::depth, static_cast<int>(pixels.getNumChannels()));
    // The matrix wraps the existing pixel buffer without copying it; cv::resize writes into the
    // separate matrix below, so source and result never overlap.
    const cv::Mat source(static_cast<int>(pixels.getHeight()), static_cast<int>(pixels.getWidth()), type,
                         pixels.getData());
    cv::Mat resized;
    cv::resize(source, resized, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    // The channel count is kept; only width and height change.
    pixels.setFromPixels(resized.ptr<T>(), static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                         pixels.getNumChannels());
    update();
}

// The next draw uploads; a texture still shared with a copy is left to the copy.
template <class T>
void ofImage_<T>::update() {
    // If a copy still holds the texture, this image drops its reference and gets a new texture at
    // its next draw, so the copy keeps showing its own pixels.
    if (texture && texture.use_count() > 1) texture.reset();
    textureDirty = true;
}

// ---------------------------------------------------------------------------
// Drawing

template <class T>
void ofImage_<T>::draw(float x, float y) const {
    draw(x, y, getWidth(), getHeight());
}

template <class T>
void ofImage_<T>::draw(float x, float y, float w, float h) const {
    if (!pixels.isAllocated() || !ofKitDetail::hasGLContext()) return;
    // A new texture is made when there is none, when it belongs to another context, or when
    // changed pixels would otherwise be uploaded into a texture a copy still shares.
    if (!texture || !texture->usable() || (textureDirty && texture.use_count() > 1)) {
        texture = std::make_shared<Texture>();
        textureDirty = true;
    }
    // No texture name could be made, so nothing is drawn and the pixels stay marked for upload.
    if (!texture->usable()) return;
    if (textureDirty) {
        texture->upload(pixels);
        textureDirty = false;
    }
    // Centre mode puts (x, y) at the middle, as ofDrawRectangle does.
    if (ofGetRectMode() == OF_RECTMODE_CENTER) {
        x -= w / 2;
        y -= h / 2;
    }
    ofKitDetail::GLCapabilityGuard texturing(GL_TEXTURE_2D);
    ofKitDetail::GLTextureBindGuard bind(texture->id);
    // Modulate multiplies each texel by the current colour, so ofSetColor(255) draws the image
    // unchanged and lower values tint or fade it.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBegin(GL_QUADS);
    // Texture row t = 0 is the first pixel row, drawn at the top since y points down.
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(1, 0);
    glVertex2f(x + w, y);
    glTexCoord2f(1, 1);
    glVertex2f(x + w, y + h);
    glTexCoord2f(0, 1);
    glVertex2f(x, y + h);
    glEnd();
}

// Explicit instantiation for unsigned char, the pixel type whose members are compiled here.
template class ofImage_<unsigned char>;
