/*
 * Cuts a square gray face out of a camera frame: the box is clipped to the frame and truncated to
 * whole pixels. A header over the frame is scaled bilinearly into a colour image of the asked
 * size, and that image is converted to one channel.
 */
#include "FaceInput.h"

#include "ofxCv.h"

#include <opencv2/imgproc.hpp>

ofRectangle faceInputClip(const ofRectangle& box, float frameWidth, float frameHeight) {
    return ofRectangle(0, 0, frameWidth, frameHeight).getIntersection(box);
}

cv::Rect faceInputRegion(const ofRectangle& clipped) {
    return ofxCv::toCv(clipped);
}

bool faceInputScale(const cv::Mat& frame, const ofRectangle& clipped, ofImage& face, cv::Mat& crop) {
    const cv::Rect region = faceInputRegion(clipped);
    // A clipped box under one pixel wide or high, such as 0.6 x 40, truncates to an empty region.
    if (region.width < 1 || region.height < 1) return false;
    crop = cv::Mat(frame, region);
    ofxCv::resize(crop, face, cv::INTER_LINEAR);
    return true;
}

void faceInputGray(ofImage& face, cv::Mat& gray) {
    cv::cvtColor(ofxCv::toCv(face), gray, cv::COLOR_BGR2GRAY);
}

cv::Mat faceInputCrop(const cv::Mat& rgbFrame, const ofRectangle& box, int size) {
    const ofRectangle clipped =
        faceInputClip(box, static_cast<float>(rgbFrame.cols), static_cast<float>(rgbFrame.rows));
    ofImage face;
    face.allocate(size, size, OF_IMAGE_COLOR);
    cv::Mat crop, gray;
    if (!faceInputScale(rgbFrame, clipped, face, crop)) return cv::Mat();
    faceInputGray(face, gray);
    return gray;
}
