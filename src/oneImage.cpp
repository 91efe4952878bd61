#include "oneImage.h"

#include "fonts.h"

#include <iostream>

// ---------------------------------------------------------------------------
// Set-up and update

void oneImage::setup() {
    ofLog() << "oneImage setup() dataPath " << ofToDataPath(" ", true);
    setupFont(bigFont, regularFontFile, 44);
    std::cout << "done oneImage::setup" << std::endl;
}

oneImage::oneImage() : fontSizeWatcher(bigFontSize.addListener([this](const int&) { fontSizeStale = true; })) {}

// The panel keeps a copy of the parameter: the watcher must go with the object.
oneImage::~oneImage() { bigFontSize.removeListener(fontSizeWatcher); }

// A size the panel gave since the last turn is applied here, once.
void oneImage::update() {
    if (!fontSizeStale) return;
    fontSizeStale = false;
    bigFont.setSize(bigFontSize);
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
