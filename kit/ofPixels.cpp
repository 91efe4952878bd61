// Pixel buffers: allocation, copies and quarter turns.
#include "ofPixels.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace {

std::size_t channelsOf(ofImageType type) {
    switch (type) {
        case OF_IMAGE_GRAYSCALE: return 1;
        case OF_IMAGE_COLOR: return 3;
        case OF_IMAGE_COLOR_ALPHA: return 4;
        default: return 0;
    }
}

// A header over a buffer laid out as rows of width * channels values.
template <class T>
cv::Mat headerOver(T* data, std::size_t width, std::size_t height, std::size_t channels) {
    return cv::Mat(static_cast<int>(height), static_cast<int>(width),
                   CV_MAKETYPE(cv::DataType<T>::depth, static_cast<int>(channels)), data);
}

// A quarter turn of w x h pixels of Bytes bytes into dst (h wide, w tall),
// in square tiles that stay in the cache. Pixels of three bytes move as
// four-byte words whose extra byte the next pixel of the row overwrites: not
// at a row's end (it would spill into the next row), nor in the row that
// reads the source's last pixel (it would read past the buffer).
template <int Bytes>
void turnQuarter(const unsigned char* src, int w, int h, unsigned char* dst, bool clockwise) {
    constexpr int tile = 16;
    const std::ptrdiff_t srcRow = static_cast<std::ptrdiff_t>(w) * Bytes;
    const int lastSourceRow = clockwise ? w - 1 : 0;       // dst row holding the source's last pixel
    for (int r0 = 0; r0 < w; r0 += tile) {
        for (int c0 = 0; c0 < h; c0 += tile) {
            const int r1 = std::min(w, r0 + tile), c1 = std::min(h, c0 + tile);
            for (int r = r0; r < r1; ++r) {
                // dst(r, c) is src(h - 1 - c, r) clockwise, src(c, w - 1 - r) otherwise.
                const unsigned char* s = clockwise ? src + (h - 1 - c0) * srcRow + r * Bytes
                                                   : src + c0 * srcRow + (w - 1 - r) * Bytes;
                const std::ptrdiff_t step = clockwise ? -srcRow : srcRow;
                unsigned char* d = dst + (static_cast<std::ptrdiff_t>(r) * h + c0) * Bytes;
                int c = c0;
                if (Bytes == 3 && r != lastSourceRow) {
                    const int wordEnd = c1 == h ? c1 - 1 : c1;
                    for (; c < wordEnd; ++c, s += step, d += 3) std::memcpy(d, s, 4);
                }
                for (; c < c1; ++c, s += step, d += Bytes) std::memcpy(d, s, Bytes);
            }
        }
    }
}

}  // namespace

template <class T>
void ofPixels_<T>::allocate(std::size_t w, std::size_t h, std::size_t c) {
    data.assign(w * h * c, T(0));
    width = w;
    height = h;
    channels = c;
}

template <class T>
void ofPixels_<T>::allocate(std::size_t w, std::size_t h, ofImageType type) {
    const std::size_t c = channelsOf(type);
    if (c == 0) {
        clear();
        return;
    }
    allocate(w, h, c);
}

template <class T>
void ofPixels_<T>::setFromPixels(const T* src, std::size_t w, std::size_t h, std::size_t c) {
    data.assign(src, src + w * h * c);
    width = w;
    height = h;
    channels = c;
}

template <class T>
void ofPixels_<T>::clear() {
    std::vector<T>().swap(data);
    width = height = channels = 0;
}

template <class T>
ofImageType ofPixels_<T>::getImageType() const {
    switch (channels) {
        case 1: return OF_IMAGE_GRAYSCALE;
        case 3: return OF_IMAGE_COLOR;
        case 4: return OF_IMAGE_COLOR_ALPHA;
        default: return OF_IMAGE_UNDEFINED;
    }
}

// Writes straight into dst's buffer, which is only reallocated when it is too
// small; turning into itself goes through a copy of the source.
template <class T>
void ofPixels_<T>::rotate90To(ofPixels_<T>& dst, int nQuarterTurns) const {
    if (&dst == this) {
        const ofPixels_<T> source = *this;
        source.rotate90To(dst, nQuarterTurns);
        return;
    }
    if (data.empty()) {
        dst.clear();
        return;
    }
    const int turns = nQuarterTurns & 3;
    const bool sideways = (turns & 1) != 0;
    dst.width = sideways ? height : width;
    dst.height = sideways ? width : height;
    dst.channels = channels;
    dst.data.resize(data.size());
    if (turns == 0) {
        std::copy(data.begin(), data.end(), dst.data.begin());
        return;
    }
    if constexpr (std::is_same_v<T, unsigned char>) {
        if (sideways && (channels == 1 || channels == 3 || channels == 4)) {
            const int w = static_cast<int>(width), h = static_cast<int>(height);
            const bool clockwise = turns == 1;
            if (channels == 1) turnQuarter<1>(data.data(), w, h, dst.data.data(), clockwise);
            if (channels == 3) turnQuarter<3>(data.data(), w, h, dst.data.data(), clockwise);
            if (channels == 4) turnQuarter<4>(data.data(), w, h, dst.data.data(), clockwise);
            return;
        }
    }
    const cv::Mat src = headerOver(const_cast<T*>(data.data()), width, height, channels);
    cv::Mat out = headerOver(dst.data.data(), dst.width, dst.height, channels);
    static const cv::RotateFlags codes[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180,
                                            cv::ROTATE_90_COUNTERCLOCKWISE};
    cv::rotate(src, out, codes[turns - 1]);
}

template class ofPixels_<unsigned char>;
