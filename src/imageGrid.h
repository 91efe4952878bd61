#pragma once
// The student portraits, their names and the geometry of the portrait grid.

#include "ofMain.h"
#include "ofxFontStash.h"
#include "recognitionStats.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// One picture of the zoomable grid: `student` drawn into cell (column, row) of
// the block, whose column 0, row 0, last column and last row are the border.
// `copy` marks a wrap-around copy of a student who has a main cell elsewhere.
struct gridCell {
    int student;
    int column;
    int row;
    bool copy;
};
bool operator==(const gridCell& a, const gridCell& b);
bool operator!=(const gridCell& a, const gridCell& b);

// The overview grid's cell, scaled so that a row of cells spans the window.
struct smallCellSize {
    float width;
    float height;
    float widthMargin;
    float heightMargin;
    int imageWidth;                                        // the pre-scaled portrait, truncated
    int imageHeight;
};

class imageGrid {
public:
    imageGrid();                                           // watches its own settings
    virtual ~imageGrid();
    imageGrid(const imageGrid&) = delete;                  // the watchers point at this grid
    imageGrid& operator=(const imageGrid&) = delete;

    // Portraits decoded ahead of set-up, by file name in the portrait folder.
    using decodedPortraits = std::map<std::string, ofImage>;
    // Decodes the portraits that setup() loads, on any thread: no GL (an
    // image makes its texture at its first draw), no output. Entries that
    // OpenCV does not take for image files are left out, and so is
    // everything when the folder is missing or short: setup() loads those in
    // place, where their errors are reported as without a read ahead. Only a
    // file that looks like an image but does not decode is logged here.
    static decodedPortraits decodePortraits();

    // Set-up and per-turn reaction to changed settings
    void setup(int cols, int rows);                        // fonts, names, portraits, geometry; throws when portraits are missing
    // The same, taking the portraits that decoded() hands over (a read ahead,
    // say), called where the portraits are loaded.
    void setup(int cols, int rows, const std::function<decodedPortraits()>& decoded);
    void loadStudentNames();                               // names.txt, one "first:last" per non-empty line
    void update();
    void updateFBO();                                      // writes the cell positions and draws the grid
    void setDrawExtra(bool extra);

    // The zoomable grid in grid units (one unit is one portrait pixel)
    void draw(float x, float y);                           // x, y unused: the caller places the grid
    void drawOneFont(int i, ofVec3f pos);                  // names centred in the cell at pos

    // The overview grid: opacity and red bars follow the hit counts
    void drawSmall(float x, float y);                      // x, y unused: draws at the current origin
    void drawOnePortraitSmall(int i, ofVec3f pos, float scale);
    void drawOneFontSmall(int i, ofVec3f pos);

    // Which student goes into which cell, main cells first, then (with
    // drawExtra) the wrap-around copies, in drawing order. The copy rules are
    // made for 8 columns, 6 rows and 43 students; with other counts a copy
    // whose student falls outside 0..count-1 is left out.
    static std::vector<gridCell> gridLayout(int columns, int rows, int count, bool drawExtra);
    static smallCellSize smallCellFor(float windowWidth, int columns);
    static int smallAlpha(int hits);                       // 100 at no hits .. 255 at 100 and more
    static int smallBarHeight(int hits, float drawnHeight);   // 1 at no hits .. drawnHeight at 100 and more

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

    // The overview grid shows these statistics' hit counts (none until set)
    void setStatistics(const recognitionStats* stats) { statistics = stats; }

private:
    void loadFonts();
    void loadPortraits(const std::vector<std::string>& files, int smallWidth, int smallHeight,
                       const decodedPortraits& decoded);
    std::vector<std::string> listPortraits() const;

    ofVec3f cellCorner(int column, int row) const;
    void drawPortraitInCell(int student, int column, int row) const;
    ofVec3f smallCellCorner(const gridCell& cell) const;
    void drawNames(ofxFontStash& font, int i, float cellWidth, int y, int lineHeight) const;
    int hitsOf(int i) const;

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

    // What a changed setting leaves for the next update(); the watchers set them.
    bool layoutStale = false;
    bool nameFontStale = false;
    bool smallNameFontStale = false;
    std::vector<std::pair<ofParameter<int>*, int>> watchers;   // parameter and listener id

    bool drawExtra = false;
    const recognitionStats* statistics = nullptr;          // the application's, outlives the grid's drawing

    float smallPortraitWidth = 0;
    float smallPortraitHeight = 0;
    float smallWidthMargin = 0;
    float smallHeightMargin = 0;
};
