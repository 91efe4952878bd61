#pragma once
// Images: pixels with a texture that draw themselves.
//
// Threads and GL: nothing here locks. Pixel work (load, allocate,
// setFromPixels, resize, clear, getPixels) needs no GL context and may run on
// any thread, on an image or buffer no other thread uses meanwhile. draw()
// needs the window's GL context current on the calling thread (the window makes
// it current on the main thread, where the app's draw() runs); without it, it
// draws nothing. The texture is made and filled at the first draw after the
// pixels change, in that context, and deleted only while that same context is
// current: an image dropped on another thread or after the window closed leaves
// its texture to the context. draw() updates the image's texture, so an image
// being drawn is not used by another thread, not even to copy it. getPixels()
// returns the image's own buffer: the reference lasts as long as the image, the
// data pointer until the next load, allocate, setFromPixels, resize or clear.

#include "ofGeometry.h"
#include "ofPixels.h"

#include <memory>
#include <string>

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
