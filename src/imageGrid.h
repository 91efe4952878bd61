#pragma once
// The student portraits, their names and the geometry of the portrait grid.

#include "ofMain.h"
#include "ofxFontStash.h"

#include <string>
#include <vector>

class imageGrid {
public:
    virtual ~imageGrid() = default;

    // Set-up and per-turn reaction to changed settings
    void setup(int cols, int rows);                        // fonts, names, portraits, geometry; throws when portraits are missing
    void loadStudentNames();                               // names.txt, one "first:last" per non-empty line
    void update();
    void updateFBO();                                      // refreshes the cell positions
    void setDrawExtra(bool extra);

    // Queries by student index
    int getNumberOfImages() const;
    int getPortraitWidth() const;
    int getPortraitHeight() const;
    int getPortraitWidthMargin() const;
    int getPortraitHeightMargin() const;
    ofVec3f getPortraitPos(int i) const;
    std::string getFirstName(int i) const;                 // "" for a student without a name line
    std::string getLastName(int i) const;

    // Small cell of the overview grid, fixed at set-up
    float getSmallPortraitWidth() const { return smallPortraitWidth; }
    float getSmallPortraitHeight() const { return smallPortraitHeight; }
    float getSmallWidthMargin() const { return smallWidthMargin; }
    float getSmallHeightMargin() const { return smallHeightMargin; }

    // Grid size; the application assigns it before set-up
    ofParameter<int> gridColumns;
    ofParameter<int> gridRows;

    // Name placement and sizes, set by the "grid" panel
    ofParameter<int> font_y;
    ofParameter<int> font_lineHeight;
    ofParameter<int> font_size{"", 20};
    ofParameter<int> font_ySmall;
    ofParameter<int> font_lineHeightSmall;
    ofParameter<int> font_sizeSmall;

    // Portraits by student: full size, and scaled once to the small cell
    std::vector<ofImage> images;
    std::vector<ofImage> smallImages;

    // Hit count per student, written by the application
    static constexpr int studentCount = 43;
    int studentHitsDisplay[studentCount] = {};

private:
    void loadFonts();
    void computeSmallGeometry();
    void loadPortraits(const std::vector<std::string>& files);
    std::vector<std::string> listPortraits() const;

    ofxFontStash nameFont;
    ofxFontStash nameFontSmall;
    int numberOfImages = 0;
    std::vector<std::string> firstNames;
    std::vector<std::string> lastNames;
    std::vector<ofVec3f> portraitPositions;

    float portraitWidth = 0;
    float portraitHeight = 0;
    float portraitWidthMargin = 0;
    float portraitHeightMargin = 0;

    // The values update() last acted on
    int lastGridColumns = 0;
    int lastGridRows = 0;
    int lastFont_y = 0;
    int lastFont_lineHeight = 0;
    int lastFont_size = 0;
    int lastFont_sizeSmall = 0;

    bool drawExtra = false;
    bool lastDrawExtra = false;

    float smallPortraitWidth = 0;
    float smallPortraitHeight = 0;
    float smallWidthMargin = 0;
    float smallHeightMargin = 0;
};
