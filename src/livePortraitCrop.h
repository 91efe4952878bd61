#pragma once
// The live portrait's crop, in camera pixels: the default crop, the padded
// box around a face, one easing step between them and the region taken from
// the frame.

#include "ofGeometry.h"

#include <opencv2/core.hpp>

// The largest centred crop of the portrait's aspect (height over width).
ofRectangle liveDefaultCrop(int w, int h, float aspect);
// The padded box around a face with the portrait's aspect, shifted into the
// w x h frame; a box wider than w is not narrowed.
ofRectangle getBiggerBox(ofRectangle face, int pad, float aspect, int w, int h);
// One easing step from current toward target, each value clamped to 0..max.
ofRectangle growRect(ofRectangle current, ofRectangle target, float amount, float maxW, float maxH);
// The crop in whole pixels cut to the frame; empty when nothing is left.
cv::Rect liveCropRegion(const ofRectangle& crop, int frameWidth, int frameHeight);
