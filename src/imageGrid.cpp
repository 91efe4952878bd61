#include "imageGrid.h"

#include "fonts.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace {
const std::string portraitFolder = "portraits/";
const std::string namesFile = "names.txt";

// Full-size cell and its margins, in grid units (one unit is one portrait pixel).
constexpr float cellWidth = 650;
constexpr float cellHeight = 841;
constexpr float cellWidthMargin = 183;
constexpr float cellHeightMargin = 165;

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

imageGrid::imageGrid() {
    const auto watch = [this](ofParameter<int>& parameter, bool* stale) {
        watchers.emplace_back(&parameter, parameter.addListener([stale](const int&) { *stale = true; }));
    };
    for (ofParameter<int>* layout : {&gridColumns, &gridRows, &font_y, &font_lineHeight}) watch(*layout, &layoutStale);
    watch(font_size, &nameFontStale);
    watch(font_sizeSmall, &smallNameFontStale);
}

// The panels keep copies of the parameters: the watchers must go with the grid.
imageGrid::~imageGrid() {
    for (const auto& [parameter, id] : watchers) parameter->removeListener(id);
}

void imageGrid::setup(int cols, int rows) {
    setup(cols, rows, [] { return decodedPortraits(); });
}

void imageGrid::setup(int cols, int rows, const std::function<decodedPortraits()>& decoded) {
    loadFonts();
    loadStudentNames();
    numberOfImages = recognitionStats::studentCount;
    const std::vector<std::string> files = listPortraits();
    gridColumns = cols;
    gridRows = rows;
    portraitWidth = cellWidth;
    portraitHeight = cellHeight;
    portraitWidthMargin = cellWidthMargin;
    portraitHeightMargin = cellHeightMargin;
    const smallCellSize small = smallCellFor(static_cast<float>(ofGetWidth()), gridColumns);
    smallPortraitWidth = small.width;
    smallPortraitHeight = small.height;
    smallWidthMargin = small.widthMargin;
    smallHeightMargin = small.heightMargin;
    loadPortraits(files, small.imageWidth, small.imageHeight, decoded());
    setDrawExtra(true);
    std::cout << "imageGrid::setup " << std::endl;
}

void imageGrid::loadFonts() {
    // The panel has not assigned the sizes yet: font_size still holds its start value.
    setupFont(nameFont, regularFontFile, font_size);
    setupFont(nameFontSmall, regularFontFile, font_sizeSmall);
}

void imageGrid::loadStudentNames() {
    const ofBuffer buffer = ofBufferFromFile(namesFile, true);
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

// The small cells span the window width with `columns` cells, in float as the
// full-size cell is scaled; the pre-scaled portraits fill the cell less its margins.
smallCellSize imageGrid::smallCellFor(float windowWidth, int columns) {
    const float s = windowWidth / (cellWidth * static_cast<float>(columns));
    smallCellSize small{};
    small.width = cellWidth * s;
    small.height = cellHeight * s;
    small.widthMargin = cellWidthMargin * s;
    small.heightMargin = cellHeightMargin * s;
    small.imageWidth = static_cast<int>(small.width - small.widthMargin);
    small.imageHeight = static_cast<int>(small.height - small.heightMargin);
    return small;
}

// The same listing as listPortraits(), silently: a folder that is missing or
// short gives nothing, and only regular files with an image signature are
// decoded, so that the kit's error for any other entry comes at set-up. (One
// that still fails to decode is kept empty: its error comes early, once.)
imageGrid::decodedPortraits imageGrid::decodePortraits() {
    decodedPortraits decoded;
    std::error_code error;
    if (!std::filesystem::is_directory(ofToDataPath(portraitFolder, true), error)) return decoded;
    ofDirectory dir;
    dir.listDir(portraitFolder);
    if (dir.size() < static_cast<std::size_t>(recognitionStats::studentCount)) return decoded;
    for (int i = 0; i < recognitionStats::studentCount; ++i) {
        const std::string path = ofToDataPath(portraitFolder + dir.getName(i), true);
        if (!std::filesystem::is_regular_file(path, error) || !cv::haveImageReader(path)) continue;
        ofImage image;
        image.load(path);
        decoded.emplace(dir.getName(i), image);
    }
    return decoded;
}

// A portrait that does not decode stays empty, full size and small. Those
// decoded ahead are taken as they are.
void imageGrid::loadPortraits(const std::vector<std::string>& files, int smallWidth, int smallHeight,
                              const decodedPortraits& decoded) {
    // Room for all at once: growing would copy every image made so far.
    images.reserve(images.size() + files.size());
    smallImages.reserve(smallImages.size() + files.size());
    portraitPositions.reserve(portraitPositions.size() + files.size());
    ofImage scratch;
    for (const std::string& file : files) {
        scratch.clear();
        const auto ahead = decoded.find(file);
        if (ahead != decoded.end()) {
            scratch = ahead->second;
        } else {
            scratch.load(portraitFolder + file);
        }
        images.push_back(scratch);
        portraitPositions.emplace_back(0, 0, 0);
        if (scratch.isAllocated()) scratch.resize(smallWidth, smallHeight);
        smallImages.push_back(scratch);
    }
}

// ---------------------------------------------------------------------------
// Per-turn reaction to changed settings

// A changed grid size, name placement or draw-extra flag lays the grid out
// again; a changed name size also resizes its font first. Several changes in
// one turn cost one layout.
void imageGrid::update() {
    if (nameFontStale) nameFont.setSize(font_size);
    if (smallNameFontStale) nameFontSmall.setSize(font_sizeSmall);
    const bool stale = layoutStale || nameFontStale || smallNameFontStale;
    layoutStale = nameFontStale = smallNameFontStale = false;
    if (stale) updateFBO();
}

// ---------------------------------------------------------------------------
// Layout of the zoomable grid

bool operator==(const gridCell& a, const gridCell& b) {
    return a.student == b.student && a.column == b.column && a.row == b.row && a.copy == b.copy;
}

bool operator!=(const gridCell& a, const gridCell& b) {
    return !(a == b);
}

namespace {

// The wrap-around copies that the main cell of student j at (k, i) brings, in
// drawing order. The borders repeat the far side of the grid so that every
// student has neighbours while the view pans: left the row's last student,
// right its first, top row 5 (the last full one), bottom row 1. The corners
// follow the top and bottom rows, an incomplete row's left neighbour is
// student 10 and the empty end of the last row repeats row 3.
void appendCopies(std::vector<gridCell>& cells, const gridCell& source, int columns, int rows, int count) {
    const int j = source.student;
    const int k = source.column;
    const int i = source.row;
    const auto copy = [&](int student, int column, int row) {
        if (student >= 0 && student < count) cells.push_back({student, column, row, true});
    };
    if (k == 1) {
        copy(j + columns > count ? 10 : j + columns - 1, 0, i);
        copy(j, columns + 1, i);
    }
    if (i == 1) {
        copy(j + 4 * columns, k, 0);
        copy(j, k, rows + 1);
    }
    if (i == 1 && k == 1) {
        copy(j + 4 * columns + columns - 1, 0, 0);
        copy(j + columns - 1, 0, rows + 1);
    }
    if (i == 1 && k == rows + 1) {
        copy(j + 4 * columns - rows, k + 2, 0);
        copy(j - rows, k + 2, rows + 1);
    }
    if (i == 3 && k >= 4) copy(j, k, rows);
}

// Left edge of a text centred on a cell of the given width, worked out in
// double and handed to the font as float.
float centredX(float cellWidth, float textWidth) {
    return static_cast<float>(static_cast<double>(cellWidth) * 0.5 - static_cast<double>(textWidth) * 0.5);
}

}  // namespace

// Students fill the main cells (columns 1..columns, rows 1..rows) row by row;
// cells after the last student stay empty.
std::vector<gridCell> imageGrid::gridLayout(int columns, int rows, int count, bool drawExtra) {
    std::vector<gridCell> cells;
    int j = 0;
    for (int i = 1; i <= rows && j < count; ++i) {
        for (int k = 1; k <= columns && j < count; ++k, ++j) cells.push_back({j, k, i, false});
    }
    if (!drawExtra) return cells;
    const std::size_t mainCount = cells.size();
    for (std::size_t m = 0; m < mainCount; ++m) {
        const gridCell source = cells[m];                  // a copy: appending moves the vector
        appendCopies(cells, source, columns, rows, count);
    }
    return cells;
}

// ---------------------------------------------------------------------------
// Drawing the zoomable grid

// All portraits first, then all names, so that no portrait covers a name.
void imageGrid::updateFBO() {
    const int count = std::min<int>(numberOfImages, static_cast<int>(portraitPositions.size()));
    const std::vector<gridCell> cells = gridLayout(gridColumns, gridRows, count, drawExtra);
    ofFill();
    ofSetColor(255, 255, 255, 255);
    for (const gridCell& cell : cells) {
        if (cell.copy) continue;
        portraitPositions[cell.student] = cellCorner(cell.column, cell.row);
        drawPortraitInCell(cell.student, cell.column, cell.row);
    }
    if (drawExtra) {
        ofSetColor(255);
        for (const gridCell& cell : cells) {
            if (cell.copy) drawPortraitInCell(cell.student, cell.column, cell.row);
        }
    }
    ofSetColor(255);
    for (int j = 0; j < count; ++j) drawOneFont(j, portraitPositions[j]);
    if (drawExtra) {
        ofSetColor(255);
        for (const gridCell& cell : cells) {
            if (cell.copy) drawOneFont(cell.student, cellCorner(cell.column, cell.row));
        }
    }
}

void imageGrid::draw(float, float) {
    ofSetColor(255);
    updateFBO();
}

ofVec3f imageGrid::cellCorner(int column, int row) const {
    return ofVec3f(static_cast<float>(column) * portraitWidth, static_cast<float>(row) * portraitHeight, 0);
}

// The portrait at its own size, offset by half the margins inside its cell.
// A student without a loaded portrait leaves the cell empty.
void imageGrid::drawPortraitInCell(int student, int column, int row) const {
    ofSetColor(255, 255, 255, 255);
    ofScopedMatrix matrix;
    const ofVec3f corner = cellCorner(column, row);
    ofTranslate(corner.x, corner.y, 0);
    ofTranslate(portraitWidthMargin * 0.5f, portraitHeightMargin * 0.5f, 0);
    if (student >= 0 && student < static_cast<int>(images.size()) && images[student].isAllocated()) {
        const ofImage& image = images[student];
        image.draw(0, 0, image.getWidth(), image.getHeight());
    }
}

void imageGrid::drawOneFont(int i, ofVec3f pos) {
    ofScopedMatrix matrix;
    ofTranslate(pos.x, pos.y, 0);
    ofSetColor(0, 0, 0);
    ofFill();
    drawNames(nameFont, i, portraitWidth, font_y, font_lineHeight);
}

// First and last name centred on the cell width, the last name one line lower.
void imageGrid::drawNames(ofxFontStash& font, int i, float cellWidth, int y, int lineHeight) const {
    const std::string first = getFirstName(i);
    const std::string last = getLastName(i);
    const float firstWidth = font.stringWidth(first);
    const float lastWidth = font.stringWidth(last);
    font.drawString(first, centredX(cellWidth, firstWidth), static_cast<float>(y));
    font.drawString(last, centredX(cellWidth, lastWidth), static_cast<float>(y + lineHeight));
}

// ---------------------------------------------------------------------------
// Drawing the overview grid

int imageGrid::smallAlpha(int hits) {
    return static_cast<int>(ofMap(static_cast<float>(hits), 0, 100, 100, 255, true));
}

int imageGrid::smallBarHeight(int hits, float drawnHeight) {
    return static_cast<int>(ofMap(static_cast<float>(hits), 0, 100, 1, drawnHeight, true));
}

int imageGrid::hitsOf(int i) const {
    return statistics != nullptr ? statistics->hits(i) : 0;
}

// Students fill the small cells row by row from the origin; all portraits
// are drawn before all names.
void imageGrid::drawSmall(float, float) {
    ofSetColor(255, 255, 255, 255);
    const std::vector<gridCell> cells = gridLayout(gridColumns, gridRows, numberOfImages, false);
    for (const gridCell& cell : cells) drawOnePortraitSmall(cell.student, smallCellCorner(cell), 1.0f);
    for (const gridCell& cell : cells) drawOneFontSmall(cell.student, smallCellCorner(cell));
}

// The overview has no border: main cell (1, 1) of the layout is its top-left cell.
ofVec3f imageGrid::smallCellCorner(const gridCell& cell) const {
    return ofVec3f(static_cast<float>(cell.column - 1) * smallPortraitWidth,
                   static_cast<float>(cell.row - 1) * smallPortraitHeight, 0);
}

// The portrait at half the margins inside its cell, faint until the student
// gathers hits, with a red bar rising beside its right edge from its bottom.
void imageGrid::drawOnePortraitSmall(int i, ofVec3f pos, float scale) {
    const int hits = hitsOf(i);
    ofSetColor(255, 255, 255, 255);
    ofScopedMatrix matrix;
    ofTranslate(pos.x, pos.y, 0);
    ofTranslate(smallWidthMargin * 0.5f, smallHeightMargin * 0.5f, 0);
    ofSetColor(255, 255, 255, smallAlpha(hits));
    if (i >= 0 && i < static_cast<int>(smallImages.size()) && smallImages[i].isAllocated()) {
        const ofImage& image = smallImages[i];
        const float drawnWidth = image.getWidth() * scale;
        const float drawnHeight = image.getHeight() * scale;
        image.draw(0, 0, drawnWidth, drawnHeight);
        ofSetColor(160, 0, 0, 255);
        ofFill();
        ofDrawRectangle(drawnWidth, drawnHeight, 3, static_cast<float>(-smallBarHeight(hits, drawnHeight)));
    }
}

void imageGrid::drawOneFontSmall(int i, ofVec3f pos) {
    ofScopedMatrix matrix;
    ofTranslate(pos.x, pos.y, 0);
    ofSetColor(0, 0, 0, smallAlpha(hitsOf(i)));
    ofFill();
    drawNames(nameFontSmall, i, smallPortraitWidth, font_ySmall, font_lineHeightSmall);
}

void imageGrid::setDrawExtra(bool extra) {
    if (extra != drawExtra) layoutStale = true;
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
