#pragma once
// The picked student's portrait with the name in large type.

#include "ofMain.h"
#include "ofxFontStash.h"

#include <string>

class oneImage {
public:
    oneImage();                                            // watches its own font size
    virtual ~oneImage();
    oneImage(const oneImage&) = delete;                    // the watcher points at this object
    oneImage& operator=(const oneImage&) = delete;

    // Set-up and per-turn reaction to a changed font size
    void setup();
    void update();

    // Drawing at a position and scale; id does not change the picture
    void drawOnePortrait(ofImage img, int id, ofVec3f pos, float scale);
    void drawOneBigFont(int id, ofVec3f pos, float scale, std::string first, std::string last);

    // Cell geometry, given by the portrait grid
    void setWidth(int w);
    void setHeight(int h);
    void setWidthMargin(int margin);
    void setHeightMargin(int margin);

    // Name size and placement, set by the "picked portrait" panel
    ofParameter<int> bigFontSize;
    ofParameter<int> bigFont_y;
    ofParameter<int> bigFont_lineHeight;

private:
    ofxFontStash bigFont;
    int width = 0;
    int height = 0;
    bool fontSizeStale = false;                            // set by the watcher, applied by update()
    int fontSizeWatcher = 0;
    int widthMargin = 0;
    int heightMargin = 0;
};
