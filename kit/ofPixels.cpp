// Pixel buffers: allocation, copies and quarter turns.
#include "ofPixels.h"

#include <opencv2/core.hpp>

#include <algorithm>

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
    const cv::Mat src = headerOver(const_cast<T*>(data.data()), width, height, channels);
    cv::Mat out = headerOver(dst.data.data(), dst.width, dst.height, channels);
    static const cv::RotateFlags codes[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180,
                                            cv::ROTATE_90_COUNTERCLOCKWISE};
    cv::rotate(src, out, codes[turns - 1]);
}

template class ofPixels_<unsigned char>;
