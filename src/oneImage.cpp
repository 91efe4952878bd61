#include "oneImage.h"

#include <iostream>

// ---------------------------------------------------------------------------
// Set-up and update

void oneImage::setup() {
    ofLog() << "oneImage setup() dataPath " << ofToDataPath(" ", true);
    bigFont.setup("HELVETICALTSTD-COND.ttf", 1.0, 512, false, 0, 1.0);
    bigFont.setSize(44);
    std::cout << "done oneImage::setup" << std::endl;
}

// The size last applied starts at 0, so the first turn applies the panel's size.
void oneImage::update() {
    if (bigFontSize != lastBigFontSize) {
        lastBigFontSize = bigFontSize;
        bigFont.setSize(bigFontSize);
    }
}

// ---------------------------------------------------------------------------
// Drawing

// The margin offset is halved in whole pixels and not scaled.
void oneImage::drawOnePortrait(ofImage img, int id, ofVec3f pos, float scale) {
    (void)id;
    ofScopedMatrix matrix;
    ofTranslate(pos.x, pos.y, 0);
    ofSetColor(255);
    img.draw(widthMargin / 2, heightMargin / 2, img.getWidth() * scale, img.getHeight() * scale);
}

// Both names are centred on the scaled cell width; their heights and size do not scale.
void oneImage::drawOneBigFont(int id, ofVec3f pos, float scale, std::string first, std::string last) {
    (void)id;
    ofScopedMatrix matrix;
    ofTranslate(pos.x, pos.y, 0);
    ofSetColor(0, 0, 0);
    const double firstWidth = bigFont.stringWidth(first);
    const double lastWidth = bigFont.stringWidth(last);
    const float centre = static_cast<float>(width) * scale * 0.5f;
    ofFill();
    bigFont.drawString(first, static_cast<float>(centre - firstWidth * 0.5), static_cast<float>(bigFont_y.get()));
    const int lastY = bigFont_y + bigFont_lineHeight;
    bigFont.drawString(last, static_cast<float>(centre - lastWidth * 0.5), static_cast<float>(lastY));
}

// ---------------------------------------------------------------------------
// Cell geometry

void oneImage::setWidth(int w) {
    width = w;
}

void oneImage::setHeight(int h) {
    height = h;
}

void oneImage::setWidthMargin(int margin) {
    widthMargin = margin;
}

void oneImage::setHeightMargin(int margin) {
    heightMargin = margin;
}
