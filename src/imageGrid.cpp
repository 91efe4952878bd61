#include "imageGrid.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace {
const std::string nameFontFile = "HELVETICALTSTD-COND.ttf";
const std::string portraitFolder = "portraits/";
const std::string namesFile = "names.txt";

// Full-size cell and its margins, in grid units (one unit is one portrait pixel).
constexpr float cellWidth = 650;
constexpr float cellHeight = 841;
constexpr float cellWidthMargin = 183;
constexpr float cellHeightMargin = 165;

void setupNameFont(ofxFontStash& font, int size) {
    font.setup(nameFontFile, 1.0, 512, false, 0, 1.0);
    font.addFont(nameFontFile);
    font.setSize(size);
}
}  // namespace

// ---------------------------------------------------------------------------
// Set-up

void imageGrid::setup(int cols, int rows) {
    loadFonts();
    loadStudentNames();
    numberOfImages = studentCount;
    const std::vector<std::string> files = listPortraits();
    gridColumns = cols;
    gridRows = rows;
    portraitWidth = cellWidth;
    portraitHeight = cellHeight;
    portraitWidthMargin = cellWidthMargin;
    portraitHeightMargin = cellHeightMargin;
    computeSmallGeometry();
    loadPortraits(files);
    drawExtra = true;
    std::fill(std::begin(studentHitsDisplay), std::end(studentHitsDisplay), 0);
    std::cout << "imageGrid::setup " << std::endl;
}

void imageGrid::loadFonts() {
    // The panel has not assigned the sizes yet: font_size still holds its start value.
    setupNameFont(nameFont, font_size);
    setupNameFont(nameFontSmall, font_sizeSmall);
}

void imageGrid::loadStudentNames() {
    const ofBuffer buffer = ofBufferFromFile(ofToDataPath(namesFile), true);
    if (buffer.size() > 0) {
        int i = 0;
        for (const std::string& line : buffer.getLines()) {
            if (line.empty()) continue;
            const std::vector<std::string> pieces = ofSplitString(line, ":", false, false);
            std::cout << "name " << i << " " << line << ":" << std::endl;
            firstNames.push_back(pieces.empty() ? std::string() : pieces[0]);
            lastNames.push_back(pieces.size() > 1 ? pieces[1] : std::string());
            ofSleepMillis(10);
            ++i;
        }
    }
    std::cout << "done loadStudentNames" << std::endl;
}

// The first entries of the portrait folder, one per student. A missing folder
// or too few entries stop the start-up: the installation cannot run without them.
std::vector<std::string> imageGrid::listPortraits() const {
    const std::string folder = ofToDataPath(portraitFolder, true);
    const std::string needed = std::to_string(numberOfImages) + " portraits are needed";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        throw std::runtime_error("portrait folder \"" + folder + "\" is missing; " + needed);
    }
    ofDirectory dir;
    dir.listDir(portraitFolder);
    if (dir.size() < static_cast<std::size_t>(numberOfImages)) {
        throw std::runtime_error("portrait folder \"" + folder + "\" holds " + std::to_string(dir.size()) +
                                 " entries; " + needed);
    }
    std::vector<std::string> files;
    for (int i = 0; i < numberOfImages; ++i) files.push_back(dir.getName(i));
    return files;
}

// The small cells span the window width with gridColumns cells.
void imageGrid::computeSmallGeometry() {
    const float s = static_cast<float>(ofGetWidth()) / (portraitWidth * static_cast<float>(gridColumns.get()));
    smallPortraitWidth = portraitWidth * s;
    smallPortraitHeight = portraitHeight * s;
    smallWidthMargin = portraitWidthMargin * s;
    smallHeightMargin = portraitHeightMargin * s;
}

// A portrait that does not decode stays empty, full size and small.
void imageGrid::loadPortraits(const std::vector<std::string>& files) {
    const int smallWidth = static_cast<int>(smallPortraitWidth - smallWidthMargin);
    const int smallHeight = static_cast<int>(smallPortraitHeight - smallHeightMargin);
    ofImage scratch;
    for (const std::string& file : files) {
        scratch.clear();
        scratch.load(portraitFolder + file);
        images.push_back(scratch);
        portraitPositions.emplace_back(0, 0, 0);
        if (scratch.isAllocated()) scratch.resize(smallWidth, smallHeight);
        smallImages.push_back(scratch);
    }
}

// ---------------------------------------------------------------------------
// Per-turn reaction to changed settings

void imageGrid::update() {
    if (gridColumns != lastGridColumns || gridRows != lastGridRows) {
        lastGridColumns = gridColumns;
        lastGridRows = gridRows;
        updateFBO();
    }
    if (font_y != lastFont_y) {
        lastFont_y = font_y;
        updateFBO();
    }
    if (font_lineHeight != lastFont_lineHeight) {
        lastFont_lineHeight = font_lineHeight;
        updateFBO();
    }
    if (font_size != lastFont_size) {
        lastFont_size = font_size;
        nameFont.setSize(font_size);
        updateFBO();
    }
    if (font_sizeSmall != lastFont_sizeSmall) {
        lastFont_sizeSmall = font_sizeSmall;
        nameFontSmall.setSize(font_sizeSmall);
        updateFBO();
    }
    if (drawExtra != lastDrawExtra) {
        lastDrawExtra = drawExtra;
        updateFBO();
    }
}

// Student j sits in column 1 + (j mod columns) of row 1 + (j div columns);
// row and column 0 are the border.
void imageGrid::updateFBO() {
    const int columns = gridColumns;
    const int rows = gridRows;
    const int count = std::min<int>(numberOfImages, static_cast<int>(portraitPositions.size()));
    int j = 0;
    for (int i = 1; i <= rows && j < count; ++i) {
        for (int k = 1; k <= columns && j < count; ++k, ++j) {
            portraitPositions[j] = ofVec3f(k * portraitWidth, i * portraitHeight, 0);
        }
    }
}

void imageGrid::setDrawExtra(bool extra) {
    drawExtra = extra;
}

// ---------------------------------------------------------------------------
// Queries

int imageGrid::getNumberOfImages() const {
    return numberOfImages;
}

int imageGrid::getPortraitWidth() const {
    return static_cast<int>(portraitWidth);
}

int imageGrid::getPortraitHeight() const {
    return static_cast<int>(portraitHeight);
}

int imageGrid::getPortraitWidthMargin() const {
    return static_cast<int>(portraitWidthMargin);
}

int imageGrid::getPortraitHeightMargin() const {
    return static_cast<int>(portraitHeightMargin);
}

ofVec3f imageGrid::getPortraitPos(int i) const {
    if (i < 0 || i >= static_cast<int>(portraitPositions.size())) return ofVec3f();
    return portraitPositions[i];
}

std::string imageGrid::getFirstName(int i) const {
    if (i < 0 || i >= static_cast<int>(firstNames.size())) return "";
    return firstNames[i];
}

std::string imageGrid::getLastName(int i) const {
    if (i < 0 || i >= static_cast<int>(lastNames.size())) return "";
    return lastNames[i];
}
