// The information text's layout without a window: the segments of both
// languages with their fonts and positions, the 4..75 figure, the mean's
// formatting, the settings that move the rows, and files that are too short.
// Widths come from a fake font of a fixed width per character.

#include "infoText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Every character the same width, in pixels.
std::function<float(const std::string&)> widthPerCharacter(float width) {
    // Each segment's width is the pixel width times its character count, so at 10 px "A" is 10
    // wide, "  C" is 30 and " Ana Ruiz" is 90.
    return [width](const std::string& text) { return width * static_cast<float>(text.size()); };
}

// The layout takes its measuring function as an argument, so no font or window is needed.
const auto tenPixels = widthPerCharacter(10);

// Lines 0-9 are "A".."J", 10-19 are never drawn, 20-28 are "en20".."en28".
std::vector<std::string> fullFile() {
    std::vector<std::string> lines;
    // 29 lines in all: ten single letters, ten filler lines and nine "en" lines, so a wrong index
    // shows up in the text.
    for (int i = 0; i < 10; ++i) lines.push_back(std::string(1, static_cast<char>('A' + i)));
    for (int i = 10; i < 20; ++i) lines.push_back("unused" + std::to_string(i));
    for (int i = 20; i < 29; ++i) lines.push_back("en" + std::to_string(i));
    return lines;
}

std::vector<std::string> firstLines(std::size_t count) {
    std::vector<std::string> lines = fullFile();
    // Shrinking the full file keeps each surviving line at its own index, so a short file lacks
    // only its later lines.
    lines.resize(count);
    return lines;
}

// The worked example: mean 150 between 100 and 200, rows from (100, 200), 30 apart.
infoTextValues example(bool decided) {
    // The mean sits halfway between the minimum and maximum, so the figure is 39, the middle of
    // 4..75 truncated.
    infoTextValues v;
    v.x = 100;
    v.y = 200;
    v.lineHeight = 30;
    v.currentStudentConfidence = 150;
    v.minConfidence = 100;
    v.maxConfidence = 200;
    v.studentDecided = decided;
    v.firstName = "Ana";
    v.lastName = "Ruiz";
    return v;
}

std::vector<std::string> textsOf(const std::vector<infoSegment>& segments) {
    std::vector<std::string> texts;
    for (const infoSegment& s : segments) texts.push_back(s.text);
    return texts;
}

void expectSegments(const std::vector<infoSegment>& actual, const std::vector<infoSegment>& expected) {
    // The texts are compared first because the loop below indexes both vectors by expected.size().
    // An ASSERT in a helper returns only from the helper, so the test goes on to its next check.
    ASSERT_EQ(textsOf(actual), textsOf(expected));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "segment " << i << " \"" << expected[i].text << "\"");
        EXPECT_EQ(actual[i].bold, expected[i].bold);
        EXPECT_EQ(actual[i].x, expected[i].x);
        EXPECT_EQ(actual[i].y, expected[i].y);
    }
}

// At 10 px per character, row 0 advances 100 → 110 → 130 → 160 and row 2 advances 100 → 110 → 160.
// Each row drops 30 from y 200. Row 1 puts the name after "E" and " F".
const std::vector<infoSegment> spanishExample = {
    {"A", true, 100, 200},         {" B", false, 110, 200},        {"  C", true, 130, 200},
    {" 150 D", false, 160, 200},   {"E", true, 100, 230},          {" F", true, 110, 230},
    {" Ana Ruiz", false, 130, 230}, {"G", true, 100, 260},         {" 39 H", false, 110, 260},
    {"  I", true, 160, 260},
};

// English has one bold segment before the name where Spanish has two, and its rows are wider:
// "en20" (40) puts " en21" at 140, and " 39 en26" (80) puts "  en27" at 220.
const std::vector<infoSegment> englishExample = {
    {"en20", true, 100, 200},      {" en21", false, 140, 200},     {"  en22", true, 190, 200},
    {" 150 en23", false, 250, 200}, {"en24", true, 100, 230},      {" Ana Ruiz", false, 140, 230},
    {"en25", true, 100, 260},      {" 39 en26", false, 140, 260},  {"  en27", true, 220, 260},
};

}  // namespace

TEST(InfoText, SpanishExampleWithoutDecision) {
    expectSegments(layoutInfoText(fullFile(), 0, example(false), tenPixels), spanishExample);
}

TEST(InfoText, SpanishExampleWithDecisionEndsWithJ) {
    std::vector<infoSegment> expected = spanishExample;
    expected.push_back({" J", false, 190, 260});
    expectSegments(layoutInfoText(fullFile(), 0, example(true), tenPixels), expected);
}

TEST(InfoText, EnglishUsesLines20To28WithOneBoldLineBeforeTheName) {
    expectSegments(layoutInfoText(fullFile(), 1, example(false), tenPixels), englishExample);
    std::vector<infoSegment> expected = englishExample;
    expected.push_back({" en28", false, 280, 260});
    expectSegments(layoutInfoText(fullFile(), 1, example(true), tenPixels), expected);
}

TEST(InfoText, OtherLanguagesGiveNoSegmentsAndMeasureNothing) {
    int measured = 0;
    // The comma operator counts the call and then returns 10, so any measuring call leaves
    // measured above 0.
    auto counting = [&measured](const std::string&) { return ++measured, 10.0f; };
    for (int language : {-1, 2, 5}) {
        SCOPED_TRACE(language);
        EXPECT_TRUE(layoutInfoText(fullFile(), language, example(true), counting).empty());
    }
    // The count is checked after all three languages, so no call at all was made for any of them.
    EXPECT_EQ(measured, 0);
}

TEST(InfoText, Figure) {
    struct Case {
        const char* name;
        float mean, min, max;
        int expected;
    };
    const std::vector<Case> cases = {
        {"middle, 39.5 truncated", 150, 100, 200, 39},
        {"at the minimum", 100, 100, 200, 4},
        {"at the maximum", 200, 100, 200, 75},
        {"just below the maximum, truncated", 199.9f, 100, 200, 74},
        {"below the minimum", 50, 100, 200, 4},
        {"above the maximum", 250, 100, 200, 75},
        {"equal minimum and maximum", 150, 150, 150, 4},
        {"equal, mean elsewhere", 500, 150, 150, 4},
        {"ends closer than epsilon", 1, 0, 1e-7f, 4},
        {"start-up values", 0, 0, 0, 4},
        {"after a reset, a mean in between", 150, 1e7f, -1, 74},
        {"after a reset, at the reset minimum", 1e7f, 1e7f, -1, 4},
        {"after a reset, above the reset minimum", 2e7f, 1e7f, -1, 4},
        {"after a reset, below the reset maximum", -5, 1e7f, -1, 75},
        {"not a number", std::nanf(""), 100, 200, 4},
    };
    // Tracing a middle case: 4 + (150 - 100) / (200 - 100) × 71 = 39.5, which is truncated to 39.
    // When the minimum is above the maximum, as after a reset, the mean still maps linearly: 1e7
    // gives 4, a mean past either end is clamped, and a mean of 150 falls just short of 75, so it
    // gives 74.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(infoTextFigure(c.mean, c.min, c.max), c.expected);
    }
}

// The figure lands in row 2, the mean in row 0, both as the layout writes them.
TEST(InfoText, MeanAndFigureTexts) {
    struct Case {
        float mean, min, max;
        const char* meanText;
        const char* figureText;
    };
    // The mean is written with six significant digits, so 123.4567 becomes "123.457" and
    // 1.23456e-05 uses the exponent form. 12.5 lies below the minimum of 100, so its figure is
    // clamped to 4.
    const std::vector<Case> cases = {
        {150, 100, 200, " 150 D", " 39 H"},
        {123.4567f, 100, 200, " 123.457 D", " 20 H"},
        {12.5f, 100, 200, " 12.5 D", " 4 H"},
        {0.0000123456f, 0, 0, " 1.23456e-05 D", " 4 H"},
        {250, 1e7f, -1, " 250 D", " 74 H"},
        {1e7f, 1e7f, -1, " 1e+07 D", " 4 H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meanText);
        infoTextValues v = example(false);
        v.currentStudentConfidence = c.mean;
        v.minConfidence = c.min;
        v.maxConfidence = c.max;
        const std::vector<infoSegment> segments = layoutInfoText(fullFile(), 0, v, tenPixels);
        // Without a decision there are 10 segments: index 3 closes row 0 and index 8 is the figure
        // in row 2.
        ASSERT_EQ(segments.size(), 10u);
        EXPECT_EQ(segments[3].text, c.meanText);
        EXPECT_EQ(segments[8].text, c.figureText);
    }
}

// "infoText_x" moves every row; "infoText_y" moves every row; the line
// height moves rows 1 and 2 only.
TEST(InfoText, SettingsMoveTheRows) {
    struct Case {
        int x, y, lineHeight;
    };
    const std::vector<Case> cases = {{100, 200, 30}, {140, 200, 30}, {100, 200, 45}, {100, 350, 30},
                                     {-20, 0, 0},    {0, 500, -30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << ", y " << c.y << ", line height " << c.lineHeight);
        infoTextValues v = example(true);
        v.x = c.x;
        v.y = c.y;
        v.lineHeight = c.lineHeight;
        std::vector<infoSegment> expected = spanishExample;
        expected.push_back({" J", false, 190, 260});
        for (infoSegment& s : expected) {
            // The example's rows sit at y 200, 230 and 260, so this gives the row indices 0, 1 and
            // 2. With y 500 and a line height of -30, the rows then land at 500, 470 and 440.
            const int row = (static_cast<int>(s.y) - 200) / 30;
            s.x += static_cast<float>(c.x - 100);
            s.y = static_cast<float>(c.y + row * c.lineHeight);
        }
        expectSegments(layoutInfoText(fullFile(), 0, v, tenPixels), expected);
    }
}

// x advances to the integer part of x + width, truncated toward zero.
TEST(InfoText, AdvanceIsTruncated) {
    struct Case {
        int x;
        float perCharacter;
        std::vector<float> row0;
    };
    // 100 + 10.5 = 110.5 gives 110, then 110 + 21 = 131 and 131 + 31.5 = 162.5 gives 162.
    // Truncation comes after each step, so the losses add up. Going toward zero, -89.5 gives -89
    // and -36.5 gives -36.
    const std::vector<Case> cases = {
        {100, 10.5f, {100, 110, 131, 162}},
        {-100, 10.5f, {-100, -89, -68, -36}},
        {0, 0.9f, {0, 0, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << ", " << c.perCharacter << " px per character");
        infoTextValues v = example(false);
        v.x = c.x;
        const std::vector<infoSegment> segments = layoutInfoText(fullFile(), 0, v, widthPerCharacter(c.perCharacter));
        ASSERT_GE(segments.size(), c.row0.size());
        for (std::size_t i = 0; i < c.row0.size(); ++i) EXPECT_EQ(segments[i].x, c.row0[i]) << "segment " << i;
    }
}

// Regular segments are measured too (the caller measures in bold); the last
// segment of each row is not, since nothing follows it.
TEST(InfoText, MeasuresEverySegmentThatAnotherFollows) {
    struct Case {
        bool decided;
        std::vector<std::string> measured;
    };
    const std::vector<Case> cases = {
        {false, {"A", " B", "  C", "E", " F", "G", " 39 H"}},
        {true, {"A", " B", "  C", "E", " F", "G", " 39 H", "  I"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decided ? "decided" : "not decided");
        std::vector<std::string> measured;
        // Each text is recorded in the order it is measured, and 10 px per character keeps the
        // positions of the worked example.
        auto recording = [&measured](const std::string& text) {
            measured.push_back(text);
            return 10.0f * static_cast<float>(text.size());
        };
        // Row 0's " 150 D" and row 1's " Ana Ruiz" are never measured. "  I" is measured only with
        // a decision, because " J" then follows it.
        layoutInfoText(fullFile(), 0, example(c.decided), recording);
        EXPECT_EQ(measured, c.measured);
    }
}

// Missing lines are empty text; their segments stay, with the leading spaces
// and live values.
TEST(InfoText, ShortFilesLeaveMissingLinesEmpty) {
    struct Case {
        const char* name;
        std::size_t lines;
        int language;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"no file, Spanish", 0, 0, {"", " ", "  ", " 150 ", "", " ", " Ana Ruiz", "", " 39 ", "  ", " "}},
        {"no file, English", 0, 1, {"", " ", "  ", " 150 ", "", " Ana Ruiz", "", " 39 ", "  ", " "}},
        {"5 lines, Spanish", 5, 0, {"A", " B", "  C", " 150 D", "E", " ", " Ana Ruiz", "", " 39 ", "  ", " "}},
        {"5 lines, English", 5, 1, {"", " ", "  ", " 150 ", "", " Ana Ruiz", "", " 39 ", "  ", " "}},
        {"10 lines, English", 10, 1, {"", " ", "  ", " 150 ", "", " Ana Ruiz", "", " 39 ", "  ", " "}},
        {"25 lines, English",
         25,
         1,
         {"en20", " en21", "  en22", " 150 en23", "en24", " Ana Ruiz", "", " 39 ", "  ", " "}},
        {"28 lines, English", 28, 1,
         {"en20", " en21", "  en22", " 150 en23", "en24", " Ana Ruiz", "en25", " 39 en26", "  en27", " "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A count of 0 gives an empty file, which stands for having no file at all.
        const std::vector<std::string> lines = firstLines(c.lines);
        EXPECT_EQ(textsOf(layoutInfoText(lines, c.language, example(true), tenPixels)), c.texts);
    }
}
