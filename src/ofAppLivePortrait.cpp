// The live portrait: a crop of the camera frame around the oldest face, in
// camera pixels, that eases toward a padded box around the face and back to a
// default crop once the face has been gone for a while. The arithmetic is in
// livePortraitCrop.h; the member functions wire it to the settings.

#include "livePortraitCrop.h"
#include "ofApp.h"

#include <iostream>

// ---------------------------------------------------------------------------
// One turn

// Runs on the first turn (the cache starts at zero) and whenever the operator
// changes the portrait's size.
void ofApp::applyLivePortraitSize() {
    if (livePortrait_w == cachedLivePortraitW && livePortrait_h == cachedLivePortraitH) return;
    cachedLivePortraitW = livePortrait_w;
    cachedLivePortraitH = livePortrait_h;
    liveAspect = static_cast<float>(livePortrait_h) / static_cast<float>(livePortrait_w);
    livePortraitImage.resize(livePortrait_w, livePortrait_h);
    liveDefaultRect = liveDefaultCrop(camWidth, camHeight, liveAspect);
}

// A frame with a face: the crop moves toward the padded box around it.
void ofApp::followFace(const cv::Mat& frame, const ofRectangle& faceRect) {
    frameTimes::scope timed(timing, frameTimes::crop);
    const ofRectangle box = getBiggerBox(faceRect, horizPadding, liveAspect, camWidth, camHeight);
    liveRect = growRect(liveRect, box, liveZoomOut, static_cast<float>(camWidth), static_cast<float>(camHeight));
    refreshLivePortrait(frame);
}

// A frame without a face: once the face has been gone longer than the wait
// (as the previous turn rounded it), the crop eases back to the default and
// the statistics are cleared once. The picture inside stays live either way.
void ofApp::easeLiveCropBack(const cv::Mat& frame) {
    frameTimes::scope timed(timing, frameTimes::crop);
    if (!(liveRect.getWidth() > 0 && liveRect.getHeight() > 0)) return;
    if (faceLostTimeDiff > faceLostZoomWait) {
        liveRect = growRect(liveRect, liveDefaultRect, liveZoomIn, static_cast<float>(camWidth),
                            static_cast<float>(camHeight));
        if (!vote.getFacesReset()) vote.resetFaces(std::cout);
    }
    refreshLivePortrait(frame);
}

// Scales the crop of the prepared frame straight into the live portrait's
// pixels; an empty region leaves the portrait as it was.
void ofApp::refreshLivePortrait(const cv::Mat& frame) {
    const cv::Rect region = liveCropRegion(liveRect, frame.cols, frame.rows);
    if (region.empty() || !livePortraitImage.isAllocated()) return;
    ofxCv::resize(cv::Mat(frame, region), livePortraitImage, 1);
    livePortraitImage.update();
}

// ---------------------------------------------------------------------------
// Start-up

void ofApp::setupLivePortrait() {
    const int livePortraitStartHeight = 860;
    livePortraitImage.allocate(360, livePortraitStartHeight, OF_IMAGE_COLOR);
}
