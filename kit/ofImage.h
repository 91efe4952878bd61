#pragma once
// Images: pixel buffers, and images with a texture that draw themselves.
//
// Threads and GL: nothing here locks. Pixel work (load, allocate,
// setFromPixels, resize, clear, getPixels, and all of ofPixels) needs no GL
// context and may run on any thread, on an image or buffer no other thread
// uses meanwhile. draw() needs the window's GL context current on the calling
// thread (the window makes it current on the main thread, where the app's
// draw() runs); without it, it draws nothing. The texture is made and filled at the first draw after the
// pixels change, in that context, and deleted only while that same context is
// current: an image dropped on another thread or after the window closed
// leaves its texture to the context. draw() updates the image's texture, so an
// image being drawn is not used by another thread, not even to copy it.
// getPixels() returns the image's own buffer: the reference lasts as long as
// the image, the data pointer until the next load, allocate, setFromPixels,
// resize or clear.

#include "ofGeometry.h"

#include <memory>
#include <string>
#include <vector>

enum ofImageType { OF_IMAGE_GRAYSCALE, OF_IMAGE_COLOR, OF_IMAGE_COLOR_ALPHA, OF_IMAGE_UNDEFINED };

// ---------------------------------------------------------------------------
// Pixels: interleaved rows without padding, 1, 3 (RGB) or 4 (RGBA) channels.
template <class T>
class ofPixels_ {
public:
    void allocate(std::size_t width, std::size_t height, std::size_t channels);
    void allocate(std::size_t width, std::size_t height, ofImageType type);
    void setFromPixels(const T* data, std::size_t width, std::size_t height, std::size_t channels);
    void clear();

    bool isAllocated() const { return !data.empty(); }
    std::size_t getWidth() const { return width; }
    std::size_t getHeight() const { return height; }
    std::size_t getNumChannels() const { return channels; }
    std::size_t getBytesPerChannel() const { return sizeof(T); }
    std::size_t size() const { return data.size(); }       // values, not pixels
    ofImageType getImageType() const;
    T* getData() { return data.data(); }
    const T* getData() const { return data.data(); }

    // Turns clockwise by n quarter turns (n modulo 4) into dst, which takes the
    // turned size: source row r becomes column (dst width - 1 - r), column c becomes row c.
    void rotate90To(ofPixels_<T>& dst, int nQuarterTurns) const;

private:
    std::vector<T> data;
    std::size_t width = 0, height = 0, channels = 0;
};

using ofPixels = ofPixels_<unsigned char>;
extern template class ofPixels_<unsigned char>;

// ---------------------------------------------------------------------------
// Image: pixels plus a texture. update() marks the pixels for upload; the
// texture follows on the next draw. Copies share the texture until one of
// them changes its pixels. An empty image draws nothing.
template <class T>
class ofImage_ {
public:
    ofImage_();
    ~ofImage_();
    ofImage_(const ofImage_& other);
    ofImage_& operator=(const ofImage_& other);

    // Loads through OpenCV's codecs keeping the file's channel count (gray,
    // RGB or RGBA); relative paths go through ofToDataPath. On failure logs
    // "loadImage(): couldn't load image from \"path\"" under "ofImage" and stays empty.
    bool load(const std::string& path);
    void allocate(int width, int height, ofImageType type);
    void setFromPixels(const ofPixels_<T>& pixels);
    void clear();
    void resize(int width, int height);                    // bicubic
    void update();

    bool isAllocated() const { return pixels.isAllocated(); }
    float getWidth() const { return static_cast<float>(pixels.getWidth()); }
    float getHeight() const { return static_cast<float>(pixels.getHeight()); }
    ofImageType getImageType() const { return pixels.getImageType(); }
    ofPixels_<T>& getPixels() { return pixels; }
    const ofPixels_<T>& getPixels() const { return pixels; }

    // Draws with the top-left corner at (x, y), tinted by the current colour.
    void draw(float x, float y) const;
    void draw(float x, float y, float w, float h) const;
    void draw(const glm::vec3& pos, float w, float h) const { draw(pos.x, pos.y, w, h); }

private:
    struct Texture;
    ofPixels_<T> pixels;
    mutable std::shared_ptr<Texture> texture;
    mutable bool textureDirty = false;
};

using ofImage = ofImage_<unsigned char>;
extern template class ofImage_<unsigned char>;
