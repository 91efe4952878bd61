#pragma once
// The whole platform layer.

#include "ofAppRunner.h"
#include "ofEvents.h"
#include "ofFileUtils.h"
#include "ofGeometry.h"
#include "ofGraphics.h"
#include "ofImage.h"
#include "ofParameter.h"
#include "ofPixels.h"
#include "ofThread.h"
#include "ofUtils.h"
#include "ofVideoGrabber.h"
