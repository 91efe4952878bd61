#pragma once
// Pixels: 8-bit buffers of gray, RGB or RGBA rows.
//
// Threads: a buffer has no lock and makes no GL call; any thread may use one
// that no other thread uses meanwhile. getData() points into the buffer until
// the next allocate, setFromPixels or clear, or until the buffer goes.

#include <cstddef>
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
