#pragma once
// The camera: which device the installation opens, and how each captured
// frame is prepared before the face tracker sees it.

#include "ofGeometry.h"
#include "ofPixels.h"
#include "ofVideoGrabber.h"

#include <iosfwd>
#include <vector>

// Picks the last available device without "FaceTime" in its name (0 if none)
// and writes the device list to out.
int chooseCamera(const std::vector<ofVideoDevice>& devices, std::ostream& out);

// Turns the capture clockwise into `rotated`, mirrors ("mirror": upside down,
// despite the name) and flips ("flip": left and right swapped) it, and paints
// a white dot of radius 2 at every excluded point.
void prepareFrame(const ofPixels& capture, int quarterTurns, bool mirrorFrame, bool flipFrame,
                  const std::vector<ofVec2f>& excludedPoints, ofPixels& rotated);
int flipCode(bool mirrorFrame, bool flipFrame);           // OpenCV's code; only used when either is on
