// Vision helpers: OpenCV headers over kit images, copies and scaling into
// kit images, the rectangle tracker and camera intrinsics.

#include "ofxCv.h"

#include "ofUtils.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace ofxCv {

namespace {

// Maps an OpenCV channel count to the kit image type that copy() allocates. 2 channels, or more
// than 4, give OF_IMAGE_UNDEFINED, and copy() rejects that with an error.
ofImageType imageTypeForChannels(int channels) {
    switch (channels) {
        case 1: return OF_IMAGE_GRAYSCALE;
        case 3: return OF_IMAGE_COLOR;
        case 4: return OF_IMAGE_COLOR_ALPHA;
        default: return OF_IMAGE_UNDEFINED;
    }
}

// The cvtColor code that turns `from` channels into `to` channels (RGB order), or -1.
int channelConversion(int from, int to) {
    // Only the 1, 3 and 4 channel pairings are listed. Equal counts never get here, because
    // convertInto copies those directly.
    if (from == 1 && to == 3) return cv::COLOR_GRAY2RGB;
    if (from == 1 && to == 4) return cv::COLOR_GRAY2RGBA;
    if (from == 3 && to == 1) return cv::COLOR_RGB2GRAY;
    if (from == 3 && to == 4) return cv::COLOR_RGB2RGBA;
    if (from == 4 && to == 1) return cv::COLOR_RGBA2GRAY;
    if (from == 4 && to == 3) return cv::COLOR_RGBA2RGB;
    return -1;
}

// Writes src into dst, whose size equals src's, converting depth and channel
// count to dst's. dst is a header over someone else's buffer: it must never
// be reallocated, so every OpenCV call below writes into a matching header.
bool convertInto(const cv::Mat& src, cv::Mat& dst) {
    // source starts as a second header over src's data. The depth conversion below reassigns
    // source to a new buffer and leaves src as it was.
    cv::Mat source = src;
    // Depth is converted first, so copyTo and cvtColor receive a source that already has dst's
    // depth. convertTo with the default scale saturates, so a float value of 300.0 becomes 255 in
    // an 8-bit image.
    if (source.depth() != dst.depth()) source.convertTo(source, dst.depth());
    if (source.channels() == dst.channels()) {
        // Size and type now match dst, so copyTo writes into dst's existing buffer.
        source.copyTo(dst);
        return true;
    }
    int code = channelConversion(source.channels(), dst.channels());
    // A pairing outside the table, such as 2 channels into 3, leaves dst untouched and returns
    // false.
    if (code < 0) return false;
    // Depth and size already match and the code yields dst's channel count, so cvtColor writes
    // into the borrowed buffer.
    cv::cvtColor(source, dst, code);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversions

cv::Rect toCv(const ofRectangle& r) {
    // Position and size are cast separately. A rectangle at x 0.6 with width 0.6 becomes x 0 with
    // width 0, not a one-pixel rectangle.
    return cv::Rect(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                    static_cast<int>(r.height));
}

cv::Scalar toCv(const ofColor& c) {
    return cv::Scalar(c.r, c.g, c.b, c.a);
}

// The Mat borrows the pixels' buffer as 8-bit with their channel count. It is valid only while
// that allocation lives, and writes through it change the pixels. Unallocated pixels give an empty
// Mat.
cv::Mat toCv(ofPixels& pixels) {
    if (!pixels.isAllocated()) return cv::Mat();
    int channels = static_cast<int>(pixels.getNumChannels());
    return cv::Mat(static_cast<int>(pixels.getHeight()), static_cast<int>(pixels.getWidth()),
                   CV_8UC(channels), pixels.getData());
}

cv::Mat toCv(ofImage& image) {
    return toCv(image.getPixels());
}

void copy(const cv::Mat& src, ofImage& dst) {
    // An empty source leaves dst as it was.
    if (src.empty()) return;
    // dst always ends up with src's channel count, so convertInto only has to change depth here.
    ofImageType type = imageTypeForChannels(src.channels());
    if (type == OF_IMAGE_UNDEFINED) {
        ofLogError("ofxCv") << "copy(): unsupported channel count " << src.channels();
        return;
    }
    const ofPixels& pixels = dst.getPixels();
    bool sameShape = pixels.isAllocated() && static_cast<int>(pixels.getWidth()) == src.cols &&
                     static_cast<int>(pixels.getHeight()) == src.rows &&
                     static_cast<int>(pixels.getNumChannels()) == src.channels();
    // When width, height and channel count already match, dst keeps its existing buffer instead of
    // being reallocated.
    if (!sameShape) dst.allocate(src.cols, src.rows, type);
    // The header must be taken after allocate, because allocate may replace the buffer it points
    // to.
    cv::Mat target = toCv(dst);
    convertInto(src, target);
}

void flip(const cv::Mat& src, cv::Mat& dst, int code) {
    cv::flip(src, dst, code);
}

// dst keeps its current size and type. An empty src, or an unallocated dst, does nothing.
void resize(const cv::Mat& src, ofImage& dst, int interpolation) {
    cv::Mat target = toCv(dst);
    if (src.empty() || target.empty()) return;
    // With equal types and the requested size equal to target's, cv::resize writes straight into
    // the image's pixels.
    if (src.type() == target.type()) {
        cv::resize(src, target, target.size(), 0, 0, interpolation);
        return;
    }
    // Otherwise the scaling happens at src's type, then the result is converted. For example, a
    // 640x480 grayscale src into a 320x240 RGB image is resized to 320x240 gray, then converted
    // with GRAY2RGB.
    cv::Mat scaled;
    cv::resize(src, scaled, target.size(), 0, 0, interpolation);
    // A failed conversion writes nothing, so dst keeps its previous pixels.
    if (!convertInto(scaled, target))
        ofLogError("ofxCv") << "resize(): cannot convert " << src.channels() << " channels into "
                            << target.channels();
}

// ---------------------------------------------------------------------------
// Rectangle tracker

float trackingDistance(const cv::Rect& a, const cv::Rect& b) {
    // Example: a = (0,0,10,10) and b = (0,0,16,18) have centres (5,5) and (8,9), so the centre
    // term is 5. The size difference is (-6,-8), so the size term is 10, for a total of 15.
    float dx = (a.x + a.width * 0.5f) - (b.x + b.width * 0.5f);
    float dy = (a.y + a.height * 0.5f) - (b.y + b.height * 0.5f);
    float dw = static_cast<float>(a.width - b.width);
    float dh = static_cast<float>(a.height - b.height);
    return std::sqrt(dx * dx + dy * dy) + std::sqrt(dw * dw + dh * dh);
}

template <class T>
Tracker<T>::Tracker(unsigned int persistence, float maximumDistance)
    : persistence(persistence), maximumDistance(maximumDistance) {}

// Both setters take effect at the next track(). Objects already dropped are not brought back.
template <class T>
void Tracker<T>::setPersistence(unsigned int value) {
    persistence = value;
}

template <class T>
void Tracker<T>::setMaximumDistance(float value) {
    maximumDistance = value;
}

template <class T>
const std::vector<unsigned int>& Tracker<T>::track(const std::vector<T>& rects) {
    // The last result, held objects included, moves into previous so that objects can be rebuilt
    // from scratch. previous serves for matching and for copying unmatched objects forward.
    std::vector<TrackedObject<T>> previous;
    previous.swap(objects);

    // Every pair closer than the maximum distance, nearest first; equal
    // distances keep the order rectangle by rectangle.
    struct Candidate {
        std::size_t rect, prev;
        float distance;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < rects.size(); ++i)
        for (std::size_t j = 0; j < previous.size(); ++j) {
            float d = trackingDistance(rects[i], previous[j].object);
            // The test is strict: with the default 64, a pair at exactly 64 is never matched.
            if (d < maximumDistance) candidates.push_back({i, j, d});
        }
    // stable_sort keeps the rectangle-major insertion order among equal distances, so the lower
    // rectangle index is matched first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });

    // Greedy matching: each rectangle and each previous object at most once.
    const std::size_t none = previous.size();
    // none equals previous.size(), one past any previous index, and marks a rectangle with no
    // match.
    std::vector<std::size_t> matchOf(rects.size(), none);
    std::vector<bool> prevTaken(previous.size(), false);
    // Example: R0–P0 at 10 and R1–P0 at 5. R1 takes P0's label first, so R0 gets a new label even
    // though it is within range.
    for (const Candidate& c : candidates) {
        if (matchOf[c.rect] != none || prevTaken[c.prev]) continue;
        matchOf[c.rect] = c.prev;
        prevTaken[c.prev] = true;
    }

    currentLabels.clear();
    objects.reserve(rects.size() + previous.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        TrackedObject<T> obj;
        obj.object = rects[i];
        // A match inherits the label and continues the age. lastSeen resets to 0 even when the
        // matched object had been held unseen.
        if (matchOf[i] != none) {
            obj.label = previous[matchOf[i]].label;
            obj.age = previous[matchOf[i]].age + 1;
        } else {
            // Pre-increment makes the first label 1.
            obj.label = static_cast<unsigned int>(++labelCounter);
            obj.age = 1;
        }
        obj.lastSeen = 0;
        currentLabels.push_back(obj.label);
        objects.push_back(obj);
    }
    // Missed objects stay held, unseen, until they have been missed `persistence` times.
    for (std::size_t j = 0; j < previous.size(); ++j) {
        if (prevTaken[j]) continue;
        TrackedObject<T> obj = previous[j];
        // With persistence 2, an object missed once goes from lastSeen 0 to 1 and is kept. Missed
        // twice, it goes from 1 to 2 and is kept. At the third miss, 2 >= 2 drops it. Persistence
        // 0 drops an object at its first miss.
        if (static_cast<unsigned int>(obj.lastSeen) >= persistence) continue;
        // Age keeps counting while an object is held, so it counts detections since the object
        // appeared, not only the detections in which it was seen.
        obj.age += 1;
        obj.lastSeen += 1;
        objects.push_back(obj);
    }

    // Indices into objects change every call, so byLabel is rebuilt after objects. It covers
    // current and held labels alike.
    byLabel.clear();
    for (std::size_t k = 0; k < objects.size(); ++k) byLabel[objects[k].label] = k;
    // The returned reference stays valid until the next track() clears and refills the vector.
    return currentLabels;
}

template <class T>
bool Tracker<T>::existsCurrent(unsigned int label) const {
    // A linear scan over this detection's labels only. A held, unseen label returns false here.
    return std::find(currentLabels.begin(), currentLabels.end(), label) != currentLabels.end();
}

template <class T>
bool Tracker<T>::existsPrevious(unsigned int label) const {
    return byLabel.count(label) > 0;
}

template <class T>
const TrackedObject<T>& Tracker<T>::getTrackedObject(unsigned int label) const {
    auto found = byLabel.find(label);
    // Labels that were never assigned, or that have already been dropped, throw.
    if (found == byLabel.end())
        throw std::out_of_range("ofxCv::Tracker: no object with label " + std::to_string(label));
    return objects[found->second];
}

// The template's members are defined only in this file, so Tracker<cv::Rect> is the only
// instantiation other files can use, paired with the header's extern declaration.
template class Tracker<cv::Rect>;

// ---------------------------------------------------------------------------
// Camera intrinsics

void Intrinsics::setup(const cv::Mat& matrix, cv::Size size, cv::Size2f sensor) {
    // cv::Mat assignment shares the caller's data. Later writes to the caller's matrix show
    // through getCameraMatrix.
    cameraMatrix = matrix;
    imageSize = size;
    sensorSize = sensor;
    // Derived values are zeroed first, so a rejected matrix leaves zeros rather than the previous
    // setup's results.
    fov = principalPoint = cv::Point2d(0, 0);
    focalLength = aspectRatio = 0;
    if (matrix.rows != 3 || matrix.cols != 3 || matrix.channels() != 1) {
        ofLogError("ofxCv") << "Intrinsics::setup(): the camera matrix must be 3x3";
        return;
    }
    // fov receives the horizontal and vertical field of view in degrees. focalLength and
    // principalPoint come out in the units of sensorSize.
    cv::calibrationMatrixValues(cameraMatrix, imageSize, sensorSize.width, sensorSize.height, fov.x, fov.y,
                                focalLength, principalPoint, aspectRatio);
}

}  // namespace ofxCv
