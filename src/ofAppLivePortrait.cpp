// The live portrait: a crop of the camera frame around the oldest face, in
// camera pixels, that eases toward a padded box around the face and back to a
// default crop once the face has been gone for a while. The arithmetic is in
// livePortraitCrop.h; the member functions wire it to the settings.

#include "livePortraitCrop.h"
#include "ofApp.h"

#include <iostream>

// ---------------------------------------------------------------------------
// One turn

// Runs on the first turn (the cache starts at zero, the size used at least 1)
// and whenever the operator changes the portrait's size. The image is made
// and cut at the size used: each setting kept within 1 and its slider's
// maximum, with one line when a value taken in is outside; the settings
// themselves keep their values, and the drawing uses them as they are.
void ofApp::applyLivePortraitSize() {
    const int w = livePortraitSide(livePortrait_w, livePortrait_w.getMax());
    const int h = livePortraitSide(livePortrait_h, livePortrait_h.getMax());
    if (w == cachedLivePortraitW && h == cachedLivePortraitH) return;
    if (w != cachedLivePortraitW) reportLivePortraitSide(livePortrait_w, w);
    if (h != cachedLivePortraitH) reportLivePortraitSide(livePortrait_h, h);
    cachedLivePortraitW = w;
    cachedLivePortraitH = h;
    liveAspect = static_cast<float>(h) / static_cast<float>(w);
    livePortraitImage.resize(w, h);
    liveDefaultRect = liveDefaultCrop(camWidth, camHeight, liveAspect);
}

void ofApp::reportLivePortraitSide(const ofParameter<int>& side, int used) {
    if (side.get() == used) return;
    ofLogWarning() << "\"" << side.getName() << "\" " << side.get() << " is outside 1.." << side.getMax()
                   << "; the live portrait uses " << used;
}

// A frame with a face: the crop moves toward the padded box around it.
void ofApp::followFace(const cv::Mat& frame, const ofRectangle& faceRect) {
    frameTimes::scope timed(timing, frameTimes::crop);
    const ofRectangle box = getBiggerBox(faceRect, horizPadding, liveAspect, camWidth, camHeight);
    liveRect = keptLiveCrop(
        growRect(liveRect, box, liveZoomOut, static_cast<float>(camWidth), static_cast<float>(camHeight)),
        liveDefaultRect);
    refreshLivePortrait(frame);
}

// A frame without a face: once the face has been gone longer than the wait
// (as the previous turn rounded it), the crop eases back to the default and
// the statistics are cleared once. The picture inside stays live either way.
void ofApp::easeLiveCropBack(const cv::Mat& frame) {
    frameTimes::scope timed(timing, frameTimes::crop);
    if (!(liveRect.getWidth() > 0 && liveRect.getHeight() > 0)) return;
    if (faceLostTimeDiff > faceLostZoomWait) {
        liveRect = keptLiveCrop(growRect(liveRect, liveDefaultRect, liveZoomIn, static_cast<float>(camWidth),
                                         static_cast<float>(camHeight)),
                                liveDefaultRect);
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
