#pragma once
// Vision helpers: OpenCV views of kit images, and a rectangle tracker that
// labels rectangles from one detection to the next.

#include "ofGeometry.h"
#include "ofImage.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <map>
#include <vector>

namespace ofxCv {

// ---------------------------------------------------------------------------
// Conversions. Images and pixels become headers over their own pixels, no copy.
cv::Rect toCv(const ofRectangle& r);                       // each value truncated toward zero
cv::Scalar toCv(const ofColor& c);                         // (r, g, b, a)
cv::Mat toCv(ofPixels& pixels);
cv::Mat toCv(ofImage& image);

// Gives dst the size and channel count of src when they differ (8-bit), then copies the pixels.
void copy(const cv::Mat& src, ofImage& dst);
void flip(const cv::Mat& src, cv::Mat& dst, int code);    // cv::flip; in place when src is dst
// Scales src into dst's current size and pixels (interpolation: an OpenCV code, 1 is bilinear).
void resize(const cv::Mat& src, ofImage& dst, int interpolation);

// ---------------------------------------------------------------------------
// Rectangle tracker.
// Distance: between the centres plus the length of the size difference.
float trackingDistance(const cv::Rect& a, const cv::Rect& b);

template <class T>
struct TrackedObject {
    T object;
    unsigned int label = 0;
    int age = 0;                                           // 1 when new, +1 per detection
    int lastSeen = 0;                                      // consecutive detections without it
    const T& getObject() const { return object; }
    unsigned int getLabel() const { return label; }
    int getAge() const { return age; }
    int getLastSeen() const { return lastSeen; }
};

// Each track() matches the new rectangles to the previous objects greedily by
// ascending distance, strictly below the maximum distance. Unmatched
// rectangles get new labels counting up from 1, never reused; an unmatched
// previous object is kept while it has been missed fewer than `persistence`
// times. Current labels are one per rectangle, in rectangle order.
template <class T>
class Tracker {
public:
    explicit Tracker(unsigned int persistence = 15, float maximumDistance = 64);
    void setPersistence(unsigned int persistence);
    void setMaximumDistance(float maximumDistance);

    const std::vector<unsigned int>& track(const std::vector<T>& objects);
    const std::vector<unsigned int>& getCurrentLabels() const { return currentLabels; }
    bool existsCurrent(unsigned int label) const;
    bool existsPrevious(unsigned int label) const;         // held, current or not
    const TrackedObject<T>& getTrackedObject(unsigned int label) const;   // a held label
    const T& getCurrent(unsigned int label) const { return getTrackedObject(label).object; }
    int getAge(unsigned int label) const { return getTrackedObject(label).age; }
    int getLastSeen(unsigned int label) const { return getTrackedObject(label).lastSeen; }

private:
    unsigned int persistence;
    float maximumDistance;
    uint64_t labelCounter = 0;
    std::vector<TrackedObject<T>> objects;                 // current first, then held unseen
    std::vector<unsigned int> currentLabels;
    std::map<unsigned int, std::size_t> byLabel;
};

extern template class Tracker<cv::Rect>;

// ---------------------------------------------------------------------------
// Camera intrinsics: stores the camera matrix and image size and derives the
// field of view, focal length, principal point and aspect ratio.
class Intrinsics {
public:
    void setup(const cv::Mat& cameraMatrix, cv::Size imageSize, cv::Size2f sensorSize = cv::Size2f(0, 0));
    const cv::Mat& getCameraMatrix() const { return cameraMatrix; }
    cv::Size getImageSize() const { return imageSize; }
    cv::Point2d getFov() const { return fov; }
    double getFocalLength() const { return focalLength; }
    cv::Point2d getPrincipalPoint() const { return principalPoint; }
    double getAspectRatio() const { return aspectRatio; }

private:
    cv::Mat cameraMatrix;
    cv::Size imageSize;
    cv::Size2f sensorSize;
    cv::Point2d fov, principalPoint;
    double focalLength = 0, aspectRatio = 0;
};

}  // namespace ofxCv
