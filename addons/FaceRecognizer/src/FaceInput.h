#pragma once
// FaceInput: the recognizer's input cut out of a camera frame. The
// installation and the training tool both cut their faces here, so that a
// stored model's training images and the live crops agree bit for bit.
//
//   faceInputClip(box, w, h)                   the box within a w x h frame; (0, 0, 0, 0) when apart
//   faceInputRegion(clipped)                   its whole pixels, each value truncated toward zero
//   faceInputScale(frame, clipped, face, crop) crop = header over the region; scaled bilinearly into face
//   faceInputGray(face, gray)                  face's RGB pixels converted with COLOR_BGR2GRAY
//   faceInputCrop(frame, box, size)            all four on an RGB frame: the gray size x size input
//
// The gray conversion treats RGB pixels as BGR, so red and blue trade their
// weights; stored models were trained on crops made this way.

#include "ofGeometry.h"
#include "ofImage.h"

#include <opencv2/core.hpp>

ofRectangle faceInputClip(const ofRectangle& box, float frameWidth, float frameHeight);
cv::Rect faceInputRegion(const ofRectangle& clipped);
// False, leaving face and crop as they were, when the region is empty in whole pixels.
bool faceInputScale(const cv::Mat& frame, const ofRectangle& clipped, ofImage& face, cv::Mat& crop);
void faceInputGray(ofImage& face, cv::Mat& gray);
// Empty when the box misses the frame or is empty in whole pixels.
cv::Mat faceInputCrop(const cv::Mat& rgbFrame, const ofRectangle& box, int size);
