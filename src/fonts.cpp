/*
 * Sets the font up from the file, adds the same file, then applies the pixel size.
 */
#include "fonts.h"

void setupFont(ofxFontStash& font, const std::string& file, int size) {
    font.setup(file, 1.0, 512, false, 0, 1.0);
    font.addFont(file);
    font.setSize(size);
}
