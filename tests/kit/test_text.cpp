// Text: TrueType fonts (ofxFontStash) and the bitmap strings.

#include "kit_frames.h"
#include "ofFileUtils.h"
#include "ofUtils.h"
#include "ofxFontStash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// All fonts are taken by absolute path from this system folder. The tests need the DejaVu fonts
// installed there.
const std::string kFontDir = "/usr/share/fonts/truetype/dejavu/";
const std::string kRegular = kFontDir + "DejaVuSansCondensed.ttf";
const std::string kBold = kFontDir + "DejaVuSansCondensed-Bold.ttf";
const std::string kReplacement = "\xEF\xBF\xBD";           // U+FFFD in UTF-8

// ---------------------------------------------------------------------------
// Measuring needs no window.

float widthAt(const std::string& file, int size, const std::string& text) {
    ofxFontStash font;
    // Each call builds and sets up a fresh font, so no measurement depends on the state another
    // test left behind.
    font.setup(file, 1.0f, 512, false, 0, 1.0f);
    font.setSize(size);
    return font.stringWidth(text);
}

TEST(TextMeasure, AccentedLettersMeasureAsOneGlyph) {
    ofxFontStash font;
    ASSERT_TRUE(font.setup(kRegular, 1.0f, 512, false, 0, 1.0f));
    font.setSize(20);
    EXPECT_GT(font.stringWidth("versión cámara ángulo"), 0.0f);
    // DejaVu gives each accented letter the advance of its base letter.
    EXPECT_GT(font.stringWidth("ó"), 0.0f);
    EXPECT_FLOAT_EQ(font.stringWidth("ó"), font.stringWidth("o"));
    // A string of two replacement characters is as wide as if the two bytes of "ó" were each
    // decoded as a bad byte. A different width shows "ó" is read as one character.
    EXPECT_NE(font.stringWidth("ó"), font.stringWidth(kReplacement + kReplacement));
    // Each accented letter matches its base letter, so the whole phrase matches its unaccented
    // spelling.
    EXPECT_FLOAT_EQ(font.stringWidth("versión cámara ángulo"), font.stringWidth("version camara angulo"));
}

// No kerning: a string is as wide as its characters one by one.
TEST(TextMeasure, WidthIsTheSumOfTheCharacters) {
    ofxFontStash font;
    ASSERT_TRUE(font.setup(kBold, 1.0f, 512, false, 0, 1.0f));
    font.setSize(31);
    // Pairs such as AV, To and Wa are the usual kerning pairs. Equal sums show none of them is
    // tightened.
    for (const std::string text : {"ab", "AV", "To", "Wa", "ángulo 12.5"}) {
        float sum = 0;
        for (std::size_t i = 0; i < text.size();) {
            // A lead byte of the form 110xxxxx starts a two-byte UTF-8 character. For "á" (0xC3
            // 0xA1), the mask keeps 0xC0 and two bytes are taken together. The strings here hold
            // only one-byte and two-byte characters.
            const std::size_t length = (static_cast<unsigned char>(text[i]) & 0xE0) == 0xC0 ? 2 : 1;
            sum += font.stringWidth(text.substr(i, length));
            i += length;
        }
        EXPECT_FLOAT_EQ(font.stringWidth(text), sum) << text;
    }
}

TEST(TextMeasure, WidthFollowsTheSize) {
    const std::string text = "cámara ángulo Ostravana";
    const float small = widthAt(kRegular, 20, text), large = widthAt(kRegular, 40, text);
    ASSERT_GT(small, 0.0f);
    // Doubling the size from 20 to 40 must roughly double the width, within 0.1 of the ratio.
    EXPECT_NEAR(large / small, 2.0f, 0.1f);
    // At the same size, the bold face is wider than the regular one.
    EXPECT_LT(widthAt(kRegular, 20, text), widthAt(kBold, 20, text));
}

TEST(TextMeasure, SizeZeroOrBelowMeasuresZero) {
    ofxFontStash font;
    ASSERT_TRUE(font.setup(kRegular, 1.0f, 512, false, 0, 1.0f));
    for (int size : {0, -4}) {
        font.setSize(size);
        // getSize returns the stored value even when it is zero or below.
        EXPECT_EQ(font.getSize(), size);
        EXPECT_EQ(font.stringWidth("abc"), 0.0f);
    }
    // Going back to a positive size makes measuring work again, so the zero sizes did not break
    // the font.
    font.setSize(10);
    EXPECT_GT(font.stringWidth("abc"), 0.0f);
}

TEST(TextMeasure, MissingFontLogsAnErrorAndMeasuresZero) {
    const std::string missing = "/nonexistent/folder/NoSuchFont.ttf";
    ofxFontStash font;
    testing::internal::CaptureStderr();
    const bool loaded = font.setup(missing, 1.0f, 512, false, 0, 1.0f);
    // addFont reports success even after the failed setup, yet stringWidth below still returns 0.
    const bool added = font.addFont(kRegular);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(added);
    // The log names both the library and the missing path, so a wrong font folder can be found
    // from the log.
    EXPECT_NE(log.find("ofxFontStash"), std::string::npos) << log;
    EXPECT_NE(log.find(missing), std::string::npos) << log;
    font.setSize(20);
    EXPECT_EQ(font.stringWidth("abc"), 0.0f);
}

TEST(TextMeasure, RelativePathsGoThroughTheDataFolder) {
    // A relative font name is resolved against the data root, so this name reaches the same file
    // as kRegular.
    ofSetDataPathRoot(kFontDir);
    EXPECT_FLOAT_EQ(widthAt("DejaVuSansCondensed.ttf", 18, "Ostravana"), widthAt(kRegular, 18, "Ostravana"));
    EXPECT_GT(widthAt("DejaVuSansCondensed.ttf", 18, "Ostravana"), 0.0f);
}

// Malformed UTF-8 becomes replacement characters, one per bad byte.
TEST(TextMeasure, MalformedUtf8BecomesReplacementCharacters) {
    ofxFontStash font;
    ASSERT_TRUE(font.setup(kRegular, 1.0f, 512, false, 0, 1.0f));
    font.setSize(16);
    // The width of one replacement character is measured first, so each case below can be expected
    // as a sum of a and bad.
    const float a = font.stringWidth("a"), bad = font.stringWidth(kReplacement);
    ASSERT_GT(bad, 0.0f);
    struct Case { std::string text; float width; };
    const std::vector<Case> cases = {
        {"\xFF", bad},                                      // never a UTF-8 byte
        {"a\xC3", a + bad},                                 // truncated at the end
        {"\xC3" "a", bad + a},                              // lead byte without continuation
        {"\xC0\xAF", 2 * bad},                              // overlong "/"
        {"\xED\xA0\x80", 3 * bad},                          // a surrogate
        {"\x80\x80" "a", 2 * bad + a},                      // stray continuation bytes
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(font.stringWidth(c.text), c.width);
}

TEST(TextMeasure, LinesMeasureAsTheWidestLine) {
    ofxFontStash font;
    ASSERT_TRUE(font.setup(kRegular, 1.0f, 512, false, 0, 1.0f));
    font.setSize(16);
    // A newline starts a new line, and the width is that of the widest line, "abcd", not the sum
    // of the lines.
    EXPECT_FLOAT_EQ(font.stringWidth("ab\nabcd\nc"), font.stringWidth("abcd"));
    EXPECT_EQ(font.stringWidth(""), 0.0f);
}

// U+01C4 is in DejaVu Sans but not in DejaVu Sans Mono.
TEST(TextMeasure, AddedFontSuppliesMissingGlyphs) {
    const std::string dz = "\xC7\x84";
    ofxFontStash font;
    ASSERT_TRUE(font.setup(kFontDir + "DejaVuSansMono.ttf", 1.0f, 512, false, 0, 1.0f));
    font.setSize(20);
    const float monoWidth = font.stringWidth("a");
    // Before DejaVuSans is added, the mono font lacks the character and draws the replacement
    // glyph instead.
    EXPECT_FLOAT_EQ(font.stringWidth(dz), font.stringWidth(kReplacement));
    ASSERT_TRUE(font.addFont(kFontDir + "DejaVuSans.ttf"));
    // Once DejaVuSans is added, the character measures as it does in DejaVuSans alone.
    EXPECT_FLOAT_EQ(font.stringWidth(dz), widthAt(kFontDir + "DejaVuSans.ttf", 20, dz));
    EXPECT_FLOAT_EQ(font.stringWidth("a"), monoWidth);     // the first font still comes first
}

// Without a window there is no GL context: drawing returns quietly, measuring still works.
TEST(TextMeasure, DrawingWithoutAWindowDoesNothing) {
    ofxFontStash font;
    ASSERT_TRUE(font.setup(kRegular, 1.0f, 512, false, 0, 1.0f));
    font.setSize(20);
    // None of these three calls may crash without a context. Only the measurement afterwards is
    // checked.
    font.drawString("versión", 10, 10);
    ofDrawBitmapString("label", 10, 10);
    ofDrawBitmapStringHighlight("face 1", 10, 10);
    EXPECT_GT(font.stringWidth("versión"), 0.0f);
}

// ---------------------------------------------------------------------------
// Drawing: one window for the program, frames read back from the back buffer.

constexpr int kWindowWidth = 640, kWindowHeight = 480;

struct Ink {
    // The first ink pixel must replace these starting values, so left and top start very large and
    // right and bottom start at -1. empty() looks only at count.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;   // inclusive pixel bounds
    int count = 0;
    bool empty() const { return count == 0; }
};

class Frame {
public:
    // The back buffer is read once, when the Frame is built. Anything drawn after that is not in
    // it.
    Frame() : pixels(kittest::readFrame()) {}

    ofColor at(int x, int y) const {
        const kittest::Rgb c = kittest::pixelAt(pixels, x, y);
        return ofColor(c.r, c.g, c.b);
    }
    // Pixels that differ from the white background, within a region.
    Ink ink(int x0 = 0, int y0 = 0, int x1 = kWindowWidth, int y1 = kWindowHeight) const {
        Ink found;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const ofColor c = at(x, y);
                // A pixel counts as ink when any channel is 200 or less. Pure red (255, 0, 0)
                // therefore counts through its green channel.
                if (std::min({c.r, c.g, c.b}) > 200) continue;
                // The comma operator runs both updates in one statement. Each ink pixel can widen
                // both sides of the box.
                found.left = std::min(found.left, x), found.right = std::max(found.right, x);
                found.top = std::min(found.top, y), found.bottom = std::max(found.bottom, y);
                ++found.count;
            }
        }
        return found;
    }
    int width() const { return static_cast<int>(pixels.getWidth()); }

private:
    ofPixels pixels;
};

class TextDrawing : public testing::Test {
protected:
    static void SetUpTestSuite() { kittest::ensureWindow(kWindowWidth, kWindowHeight); }
    void SetUp() override {
        // Each test starts on white with black fill colour, because Frame::ink treats everything
        // that is not near-white as ink.
        ofBackground(255);
        ofSetColor(0);
        ofFill();
        ASSERT_TRUE(font.setup(kRegular, 1.0f, 512, false, 0, 1.0f));
        font.setSize(40);
    }
    ofxFontStash font;
};

TEST_F(TextDrawing, WindowHasTheExpectedSize) { EXPECT_EQ(Frame().width(), kWindowWidth); }

TEST_F(TextDrawing, DrawsInTheCurrentColour) {
    ofSetColor(255, 0, 0);
    font.drawString("AB", 100, 100);
    const Frame frame;
    const Ink ink = frame.ink();
    ASSERT_GT(ink.count, 50);
    int solidRed = 0;
    // The scan covers the whole bounding box, gaps included. A blend of red over white keeps red
    // full and green equal to blue.
    for (int y = ink.top; y <= ink.bottom; ++y) {
        for (int x = ink.left; x <= ink.right; ++x) {
            const ofColor c = frame.at(x, y);
            EXPECT_GE(c.r, 250) << x << "," << y;          // red over white keeps full red
            EXPECT_EQ(c.g, c.b);
            // Pixels with green below 30 are near-solid red, so the glyphs are not only faint
            // antialiased edges.
            solidRed += c.g < 30;
        }
    }
    EXPECT_GT(solidRed, 50);
}

TEST_F(TextDrawing, BaselineAtYAndPenAtX) {
    font.drawString("AB", 100, 200);
    const Ink ink = Frame().ink();
    ASSERT_FALSE(ink.empty());
    // The baseline is at y 200, and "AB" has no descenders, so the lowest ink sits on or just
    // above it.
    EXPECT_LE(ink.bottom, 200);                             // nothing below the baseline
    EXPECT_GE(ink.bottom, 198);
    EXPECT_NEAR(ink.top, 200 - 29, 3);                      // cap height about 0.73 em
    EXPECT_NEAR(ink.left, 100, 2);
    // The ink ends at about the pen x plus the measured width, so drawing and stringWidth agree.
    EXPECT_NEAR(ink.right, 100 + font.stringWidth("AB"), 4);
}

TEST_F(TextDrawing, AccentsAreDrawnAboveTheXHeight) {
    font.drawString("a", 100, 200);
    font.drawString("á", 300, 200);
    const Frame frame;
    // The window is split at x 200. The plain "a" at x 100 falls in the left half and "á" at x 300
    // in the right half.
    const Ink plain = frame.ink(0, 0, 200, kWindowHeight), accented = frame.ink(200, 0, 400, kWindowHeight);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(accented.empty());
    const int xHeightTop = 200 - 24;                        // x-height about 0.55 em, and a margin
    EXPECT_GE(plain.top, xHeightTop);
    EXPECT_LT(accented.top, xHeightTop - 4);
    // Ink above the x-height top in the right half can only be the accent.
    EXPECT_GT(frame.ink(200, 0, 400, xHeightTop).count, 10);
}

TEST_F(TextDrawing, Utf8TextSpansItsMeasuredWidth) {
    const std::string text = "versión cámara ángulo";
    font.setSize(24);
    font.drawString(text, 20, 100);
    const Ink ink = Frame().ink();
    ASSERT_FALSE(ink.empty());
    EXPECT_NEAR(ink.left, 20, 3);
    // The ink's span matches stringWidth within 4 pixels, so no multi-byte character is drawn as
    // two glyphs or dropped.
    EXPECT_NEAR(ink.right - ink.left, font.stringWidth(text), 4);
}

TEST_F(TextDrawing, DrawsWithinTheCurrentMatrix) {
    ofPushMatrix();
    ofTranslate(150, 50);
    font.drawString("AB", 0, 100);
    ofPopMatrix();
    const Ink ink = Frame().ink();
    ASSERT_FALSE(ink.empty());
    EXPECT_NEAR(ink.left, 150, 2);
    // The baseline maps to 50 + 100 = 150, so the lowest ink row is just above it.
    EXPECT_NEAR(ink.bottom, 149, 1);
}

TEST_F(TextDrawing, NothingDrawnForEmptyTextSizeZeroOrMissingFont) {
    font.drawString("", 100, 100);
    font.setSize(0);
    font.drawString("AB", 100, 200);
    ofxFontStash missing;
    testing::internal::CaptureStderr();
    missing.setup("/nonexistent/NoSuchFont.ttf", 1.0f, 512, false, 0, 1.0f);
    // The captured error log is discarded. The test only needs the failed font object.
    testing::internal::GetCapturedStderr();
    missing.setSize(40);
    missing.drawString("AB", 100, 300);
    EXPECT_TRUE(Frame().ink().empty());
}

TEST_F(TextDrawing, SmallAtlasPagesDrawTheSameText) {
    // A 64-pixel atlas needs several pages for this text; the picture must not change.
    ofxFontStash paged;
    ASSERT_TRUE(paged.setup(kBold, 1.0f, 64, false, 0, 1.0f));
    // The fixture font is set up again in bold at the usual 512 atlas, so both fonts differ only
    // in atlas size.
    ASSERT_TRUE(font.setup(kBold, 1.0f, 512, false, 0, 1.0f));
    paged.setSize(30);
    font.setSize(30);
    const std::string text = "ÁBCDÉFGHÍJKLMNÓPQRSTÚVWXYZ";
    paged.drawString(text, 10, 100);
    font.drawString(text, 10, 300);
    const Frame frame;
    // The band around the first baseline must hold real text, so that "no differences" below
    // cannot pass on two empty bands.
    ASSERT_GT(frame.ink(0, 50, kWindowWidth, 150).count, 500);
    int differing = 0;
    for (int y = 50; y < 150; ++y) {
        for (int x = 0; x < kWindowWidth; ++x) {
            // The two lines are drawn 200 pixels apart, so each pixel in the top band is compared
            // with the one straight below it. Every pixel must match exactly.
            const ofColor a = frame.at(x, y), b = frame.at(x, y + 200);
            differing += a.r != b.r || a.g != b.g || a.b != b.b;
        }
    }
    EXPECT_EQ(differing, 0);
}

// ---------------------------------------------------------------------------
// Bitmap strings

TEST_F(TextDrawing, BitmapStringInTheCurrentColourOnTheBaseline) {
    ofSetColor(0, 0, 255);
    ofDrawBitmapString("Hello", 50, 100);
    // The float overload and the vec3 overload are drawn at baselines 100 and 300. The loop checks
    // each in its own 200-pixel band.
    ofDrawBitmapString("Hello", glm::vec3(50, 300, 0));
    const Frame frame;
    for (int top : {0, 200}) {
        const Ink ink = frame.ink(0, top, kWindowWidth, top + 200);
        ASSERT_FALSE(ink.empty());
        EXPECT_LE(ink.bottom, top + 100);
        EXPECT_GE(ink.bottom, top + 98);
        EXPECT_NEAR(ink.left, 50, 2);
        EXPECT_GE(ink.right - ink.left, 25);                // five characters of 7 pixels
        EXPECT_LE(ink.right - ink.left, 45);
        for (int y = ink.top; y <= ink.bottom; ++y) {
            for (int x = ink.left; x <= ink.right; ++x) {
                const ofColor c = frame.at(x, y);
                // Blue over white keeps red equal to green in every blended pixel, and blue near
                // full.
                EXPECT_EQ(c.r, c.g);
                EXPECT_GE(c.b, 250);
            }
        }
    }
}

TEST_F(TextDrawing, BitmapStringStartsANewLineAtNewline) {
    ofDrawBitmapString("ab\ncd", 50, 100);
    const Frame frame;
    // The first line's baseline is 100, so its ink ends by row 100. Anything from row 101 down
    // belongs to the second line.
    const Ink first = frame.ink(0, 0, kWindowWidth, 101), second = frame.ink(0, 101, kWindowWidth, kWindowHeight);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // The second line's lowest ink lands between 110 and 118, so the line advance is in that
    // range.
    EXPECT_GE(second.bottom, 110);
    EXPECT_LE(second.bottom, 118);
    EXPECT_NEAR(second.left, first.left, 2);
}

TEST_F(TextDrawing, HighlightDrawsABoxAndKeepsTheCallersStyle) {
    ofSetColor(0, 200, 0);
    ofNoFill();
    ofSetRectMode(OF_RECTMODE_CENTER);
    // The two colours are the box background (blue) and the text (yellow). The checks below find
    // blue padding and yellow glyph pixels.
    ofDrawBitmapStringHighlight("face 7", 100, 100, ofColor(0, 0, 255), ofColor(255, 255, 0));
    EXPECT_FALSE(ofGetFill());
    EXPECT_EQ(ofGetRectMode(), OF_RECTMODE_CENTER);
    ofFill();
    ofDrawRectangle(400, 300, 20, 20);                      // still the caller's green
    const Frame frame;

    const ofColor padding = frame.at(98, 98);               // left of the text, inside the box
    EXPECT_EQ(padding.r, 0);
    EXPECT_EQ(padding.g, 0);
    EXPECT_GE(padding.b, 250);
    // The highlight box is the only ink in this region. The rectangle drawn at (400, 300) lies
    // outside it.
    const Ink box = frame.ink(0, 0, 300, 250);
    EXPECT_LE(box.top, 100 - 9);                            // covers the capitals
    EXPECT_GE(box.bottom, 101);                             // and a little below the baseline
    EXPECT_LE(box.left, 98);
    int yellow = 0;
    for (int y = box.top; y <= box.bottom; ++y) {
        for (int x = box.left; x <= box.right; ++x) {
            const ofColor c = frame.at(x, y);
            yellow += c.r > 200 && c.g > 200 && c.b < 60;
        }
    }
    EXPECT_GT(yellow, 15);

    const ofColor after = frame.at(400, 300);
    // In centre mode the rectangle's middle is (400, 300). Pure green there shows the highlight
    // restored the caller's colour.
    EXPECT_EQ(after.r, 0);
    EXPECT_EQ(after.g, 200);
    EXPECT_EQ(after.b, 0);
}

TEST_F(TextDrawing, HighlightOfEmptyTextDrawsNothing) {
    ofDrawBitmapStringHighlight("", 100, 100);
    EXPECT_TRUE(Frame().ink().empty());
}

}  // namespace
