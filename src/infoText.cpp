// The information text's rows: which line of infoText.txt and which live value
// go into each segment, and where each segment lands.
#include "infoText.h"

#include "ofFileUtils.h"
#include "ofUtils.h"

#include <cstddef>
#include <ostream>

namespace {

// The live value a segment carries between its leading spaces and its line.
enum class liveValue { none, mean, name, figure };

// One segment of the table: its row, font, leading spaces, live value and the
// line of the file it ends with (-1 for none).
struct segmentSpec {
    int row;
    bool bold;
    const char* lead;
    liveValue value;
    int line;
    bool decidedOnly;
};

// Spanish, lines 0-9: row 1 has two bold lines before the name.
const std::vector<segmentSpec> spanishSegments = {
    {0, true, "", liveValue::none, 0, false},
    {0, false, " ", liveValue::none, 1, false},
    {0, true, "  ", liveValue::none, 2, false},
    {0, false, " ", liveValue::mean, 3, false},
    {1, true, "", liveValue::none, 4, false},
    {1, true, " ", liveValue::none, 5, false},
    {1, false, " ", liveValue::name, -1, false},
    {2, true, "", liveValue::none, 6, false},
    {2, false, " ", liveValue::figure, 7, false},
    {2, true, "  ", liveValue::none, 8, false},
    {2, false, " ", liveValue::none, 9, true},
};

// English, lines 20-28: row 1 has one bold line before the name.
const std::vector<segmentSpec> englishSegments = {
    {0, true, "", liveValue::none, 20, false},
    {0, false, " ", liveValue::none, 21, false},
    {0, true, "  ", liveValue::none, 22, false},
    {0, false, " ", liveValue::mean, 23, false},
    {1, true, "", liveValue::none, 24, false},
    {1, false, " ", liveValue::name, -1, false},
    {2, true, "", liveValue::none, 25, false},
    {2, false, " ", liveValue::figure, 26, false},
    {2, true, "  ", liveValue::none, 27, false},
    {2, false, " ", liveValue::none, 28, true},
};

// A line of the file, or empty text when the file is shorter.
std::string lineAt(const std::vector<std::string>& lines, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= lines.size()) return "";
    return lines[static_cast<std::size_t>(index)];
}

// The live value followed by a space; the name has no space after it.
std::string liveText(liveValue value, const infoTextValues& v) {
    switch (value) {
        case liveValue::mean:
            return ofToString(v.currentStudentConfidence) + " ";
        case liveValue::figure:
            return ofToString(infoTextFigure(v.currentStudentConfidence, v.minConfidence, v.maxConfidence)) + " ";
        case liveValue::name:
            return v.firstName + " " + v.lastName;
        case liveValue::none:
            break;
    }
    return "";
}

}  // namespace

int infoTextFigure(float mean, float minConfidence, float maxConfidence) {
    const float figure = ofMap(mean, minConfidence, maxConfidence, 4, 75, true);
    // Only a NaN mean escapes the clamp; it would not convert to an int.
    if (!(figure >= 4)) return 4;
    return static_cast<int>(figure);
}

std::vector<infoSegment> layoutInfoText(const std::vector<std::string>& lines, int language,
                                        const infoTextValues& v,
                                        const std::function<float(const std::string&)>& boldWidth) {
    std::vector<infoSegment> segments;
    if (language != 0 && language != 1) return segments;
    const std::vector<segmentSpec>& specs = language == 0 ? spanishSegments : englishSegments;

    int previousRow = -1;
    int x = v.x;
    for (const segmentSpec& spec : specs) {
        if (spec.decidedOnly && !v.studentDecided) continue;
        infoSegment segment;
        segment.text = spec.lead + liveText(spec.value, v) + lineAt(lines, spec.line);
        segment.bold = spec.bold;
        // A row starts at the left edge; a later segment follows the previous
        // one, whose width is measured in bold and truncated to whole pixels.
        if (spec.row == previousRow)
            x = static_cast<int>(static_cast<float>(x) + boldWidth(segments.back().text));
        else
            x = v.x;
        segment.x = static_cast<float>(x);
        segment.y = static_cast<float>(v.y + spec.row * v.lineHeight);
        previousRow = spec.row;
        segments.push_back(segment);
    }
    return segments;
}

// ---------------------------------------------------------------------------
// The file

std::vector<std::string> readInfoText(const std::string& file, std::ostream& out) {
    std::vector<std::string> lines;
    const ofBuffer buffer = ofBufferFromFile(file, true);
    if (buffer.size() == 0) return lines;
    for (const std::string& line : buffer.getLines()) {
        if (line.empty()) continue;
        out << lines.size() << " - " << line << " - " << std::endl;
        lines.push_back(line);
        ofSleepMillis(10);
    }
    return lines;
}
