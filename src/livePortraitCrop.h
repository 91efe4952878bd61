#pragma once
// The live portrait's crop, in camera pixels: the default crop, the padded
// box around a face, one easing step between them and the region taken from
// the frame; the portrait's size as it is allocated and cut, and the rule that
// keeps the crop a finite rectangle.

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

// A side of the live portrait as it is allocated and cut: the setting's
// value kept within 1 and the slider's maximum (1 when that is below 1).
int livePortraitSide(int value, int maximum);
// The crop to keep: one that is not a finite rectangle gives way to the default crop.
ofRectangle keptLiveCrop(const ofRectangle& crop, const ofRectangle& defaultCrop);
