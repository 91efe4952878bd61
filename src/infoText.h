#pragma once
// The information text beside the picked portrait: three rows that join fixed
// phrases from infoText.txt with the current student's mean distance, name and
// 4..75 figure. The file is read and the layout computed here; the caller
// draws the segments.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

// The non-empty lines of a data file, each echoed to out as "index - line - ".
std::vector<std::string> readInfoText(const std::string& file, std::ostream& out);

// The settings and live values one frame of the text is built from.
struct infoTextValues {
    int x = 0;                                 // "infoText_x": left edge of every row
    int y = 0;                                 // "infoText_y": y of row 0
    int lineHeight = 0;                        // "infoText_lineHeight": distance between rows
    float currentStudentConfidence = 0;        // the current student's mean distance
    float minConfidence = 0;                   // smallest student mean since the last reset
    float maxConfidence = 0;                   // largest student mean since the last reset
    bool studentDecided = false;               // shows the last segment of row 2
    std::string firstName;
    std::string lastName;
};

// One piece of text, drawn with the bold or the regular font at (x, y).
struct infoSegment {
    std::string text;
    bool bold = false;
    float x = 0;
    float y = 0;
};

// The 4..75 figure: the mean mapped from [minConfidence, maxConfidence] onto
// 4..75, clamped and truncated; 4 when the two ends differ by less than FLT_EPSILON.
int infoTextFigure(float mean, float minConfidence, float maxConfidence);

// The segments for `language` (0 Spanish from lines 0-9, 1 English from lines
// 20-28) in drawing order, left to right and row by row. Each segment starts
// where the previous one of its row ended, measured with `boldWidth` whatever
// its font, and truncated to whole pixels. Another language gives no segments;
// lines missing from `lines` count as empty.
std::vector<infoSegment> layoutInfoText(const std::vector<std::string>& lines, int language,
                                        const infoTextValues& v,
                                        const std::function<float(const std::string&)>& boldWidth);
