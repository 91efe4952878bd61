#pragma once
// The installation's two typefaces and the one way a font of them is set up.

#include "ofxFontStash.h"

#include <string>

inline const std::string regularFontFile = "HELVETICALTSTD-COND.ttf";
inline const std::string boldFontFile = "HELVETICALTSTD-BOLDCOND.ttf";

// Loads the data folder's file into font at the given pixel size.
void setupFont(ofxFontStash& font, const std::string& file, int size);
