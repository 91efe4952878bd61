// Settings panels: a header with the name and the file icons, then one row
// per control. Controls hold copies of their parameters, so values set
// elsewhere show at the next draw and control changes go through the setters.

#include "ofxGui.h"

#include "internal/ofKitInternal.h"
#include "internal/ofxGuiFile.h"
#include "ofGraphics.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <type_traits>

namespace {

// Layout, in window pixels relative to the panel's top-left corner.
constexpr float defaultWidth = 200;
constexpr float headerHeight = 18;
constexpr float rowHeight = 16;
constexpr float spacing = 1;                               // around and between rows
constexpr float iconSize = 14;
constexpr float textInset = 4;
constexpr float textBaseline = 12;                         // from a row's top
constexpr float charWidth = 7;                             // the bitmap font's advance

// Colours
ofColor defaultHeaderColor(80, 80, 80);
const ofColor panelColor(30, 30, 30, 220);
const ofColor rowColor(0, 0, 0, 230);
const ofColor fillColor(128, 128, 128);
const ofColor iconColor(230, 230, 230);
const ofColor textColor(255, 255, 255);

// Left and top inclusive, right and bottom exclusive, as pixels are.
bool contains(const ofRectangle& r, float x, float y) {
    // Example: row 0 spans y 19 up to 34.99 and row 1 starts at 36, so a press at y 35 lands in
    // the gap and hits no control.
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Text cut to at most `columns` characters.
std::string clipped(const std::string& text, float width) {
    // Counts whole characters only. A width of 50 gives 50 / 7 = 7.14, so 7 columns. A negative
    // width gives 0 columns and an empty string.
    auto columns = static_cast<std::size_t>(std::max(0.0f, width / charWidth));
    return text.size() <= columns ? text : text.substr(0, columns);
}

// The points are offsets from (x, y). close() joins the last point back to the first, so each
// outline is a closed shape.
void drawOutline(std::initializer_list<glm::vec3> points, float x, float y) {
    ofPolyline line;
    for (const glm::vec3& p : points) line.addVertex(x + p.x, y + p.y);
    line.close();
    line.draw();
}

// ---------------------------------------------------------------------------
// Controls: one row of a panel each.

class Control : public ofxGuiFileValue {
public:
    // Row rectangle relative to the panel.
    virtual void draw(const ofRectangle& row) const = 0;
    // x is relative to the panel; press starts a drag, drag follows it.
    virtual void mousePressed(const ofRectangle& row, float x) = 0;
    virtual void mouseDragged(const ofRectangle& row, float x) = 0;
};

// A control bound to one parameter: its name, and its value as file text.
template <class T>
class BoundControl : public Control {
public:
    explicit BoundControl(const ofParameter<T>& parameter) : parameter(parameter) {}

    std::string getName() const override { return parameter.getName(); }
    // These text conversions are the ones load and save use through the ofxGuiFile helpers.
    std::string getText() const override { return ofxGuiValueToText(parameter.get()); }
    // nan and infinities parse as floats but are no usable setting: the value stays.
    ofxGuiTextResult setText(const std::string& text) override {
        T value = parameter.get();
        // value starts as the current setting, and a parse failure returns before the parameter is
        // set.
        if (!ofxGuiTextToValue(text, value)) return ofxGuiTextResult::NotParsed;
        // if constexpr keeps the finiteness check out of the int and bool instantiations.
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(value)) return ofxGuiTextResult::NotFinite;
        }
        parameter.set(value);
        return ofxGuiTextResult::Set;
    }

protected:
    ofParameter<T> parameter;
};

template <class T>
class Slider : public BoundControl<T> {
    using BoundControl<T>::parameter;

public:
    using BoundControl<T>::BoundControl;

    void draw(const ofRectangle& row) const override {
        ofSetColor(rowColor);
        ofDrawRectangle(row);
        ofSetColor(fillColor);
        ofDrawRectangle(row.x, row.y, row.width * filledFraction(), row.height);
        std::string value = ofxGuiValueToText(parameter.get());
        // The bitmap font is fixed width. On a 198-wide row with a three-character value (21 px),
        // the name gets 198 - 8 - 21 - 7 = 162 px, which is 23 columns.
        float valueWidth = value.size() * charWidth;
        float nameWidth = row.width - 2 * textInset - valueWidth - charWidth;
        ofSetColor(textColor);
        ofDrawBitmapString(clipped(parameter.getName(), nameWidth), row.x + textInset, row.y + textBaseline);
        ofDrawBitmapString(value, row.x + row.width - textInset - valueWidth, row.y + textBaseline);
    }

    void mousePressed(const ofRectangle& row, float x) override { setFromX(row, x); }
    void mouseDragged(const ofRectangle& row, float x) override { setFromX(row, x); }

private:
    // The bar is clamped; the value itself may lie outside the range.
    float filledFraction() const {
        // The range is worked out in double so that wide int ranges cannot overflow and float
        // values keep their precision.
        double range = double(parameter.getMax()) - double(parameter.getMin());
        // A zero-width range shows a full bar when the value is at or above the minimum, and an
        // empty bar otherwise.
        if (range == 0) return parameter.get() >= parameter.getMin() ? 1.0f : 0.0f;
        // Example: min 0, max 10, value 15 gives t = 1.5, which is clamped to a full bar.
        double t = (double(parameter.get()) - double(parameter.getMin())) / range;
        return static_cast<float>(std::clamp(t, 0.0, 1.0));
    }

    void setFromX(const ofRectangle& row, float x) {
        // x and row are both panel-relative, so t is the fraction across the row. A zero-width row
        // maps to the minimum.
        double t = row.width > 0 ? std::clamp((x - row.x) / row.width, 0.0f, 1.0f) : 0.0;
        double value = double(parameter.getMin()) + t * (double(parameter.getMax()) - double(parameter.getMin()));
        T next;
        // Integers round to nearest. With range 0..10 on a 198-wide row, a press 30 px in gives t
        // = 0.1515, value 1.515, which rounds to 2.
        if constexpr (std::is_integral_v<T>) next = static_cast<T>(std::lround(value));
        else next = static_cast<T>(value);
        // A drag that stays on one value does not set it again.
        if (next != parameter.get()) parameter.set(next);
    }
};

class Toggle : public BoundControl<bool> {
public:
    using BoundControl<bool>::BoundControl;

    void draw(const ofRectangle& row) const override {
        ofSetColor(rowColor);
        ofDrawRectangle(row);
        // The box is 6 px shorter than the row, 10 px for a 16-pixel row, and centred with 3 px
        // above and below.
        float box = row.height - 6;
        ofRectangle check(row.x + textInset, row.y + 3, box, box);
        ofSetColor(fillColor);
        if (parameter.get()) {
            ofDrawRectangle(check);
        } else {
            ofNoFill();
            ofDrawRectangle(check);
            // Fill is restored so the rows drawn after this one are filled again.
            ofFill();
        }
        float textX = check.x + box + textInset;
        ofSetColor(textColor);
        ofDrawBitmapString(clipped(parameter.getName(), row.x + row.width - textX - textInset), textX,
                           row.y + textBaseline);
    }

    // A press flips the value. Drag does nothing, so a sweep across the row does not toggle it
    // again.
    void mousePressed(const ofRectangle&, float) override { parameter.set(!parameter.get()); }
    void mouseDragged(const ofRectangle&, float) override {}
};

}  // namespace

// ---------------------------------------------------------------------------

void ofxBaseGui::setDefaultHeaderBackgroundColor(const ofColor& color) { defaultHeaderColor = color; }

struct ofxPanel::Impl {
    enum class Drag { None, Header, Control };

    std::string name;
    // The icons in the header load and save this file.
    std::string fileName = "settings.xml";
    glm::vec3 position{10, 10, 0};
    float width = defaultWidth;
    bool isSetUp = false;
    std::vector<std::unique_ptr<Control>> controls;

    bool everDrawn = false;
    uint64_t lastDrawFrame = 0;
    Drag drag = Drag::None;
    // The index is taken at press time. mouseDragged checks it against controls.size() before use.
    std::size_t dragControl = 0;
    // The mouse position minus the panel position at the header press, so the panel moves without
    // jumping to the cursor.
    glm::vec3 grabOffset{0, 0, 0};

    // The header, one spacing, then a row plus spacing per control. Three controls give 18 + 1 + 3
    // × 17 = 70.
    float height() const { return headerHeight + spacing + controls.size() * (rowHeight + spacing); }
    ofRectangle bounds() const { return {position.x, position.y, width, height()}; }
    ofRectangle header() const { return {0, 0, width, headerHeight}; }
    // With width 200, save spans x 184 to 198 and load spans 168 to 182, leaving a 2 px gap
    // between them.
    ofRectangle saveIcon() const { return {width - spacing - 1 - iconSize, 2, iconSize, iconSize}; }
    ofRectangle loadIcon() const { return {width - 2 * (spacing + 1 + iconSize), 2, iconSize, iconSize}; }
    ofRectangle row(std::size_t i) const {
        // Row i starts at y 19 + 17i and is inset by spacing on both sides, making it 198 px wide
        // at the default width.
        return {spacing, headerHeight + spacing + i * (rowHeight + spacing), width - 2 * spacing, rowHeight};
    }

    // Passes every control, in panel order, with the panel's name to ofxGuiLoadPanelFile, and
    // returns its result.
    bool load(const std::string& path) {
        std::vector<ofxGuiFileValue*> values;
        for (auto& c : controls) values.push_back(c.get());
        return ofxGuiLoadPanelFile(path, name, values);
    }
    bool save(const std::string& path) const {
        std::vector<const ofxGuiFileValue*> values;
        for (auto& c : controls) values.push_back(c.get());
        return ofxGuiSavePanelFile(path, name, values);
    }

    void draw() const;
    void drawHeader() const;
    void drawIcons() const;

    // The mouse counts only while the panel is on screen: drawn in this frame or the previous one.
    bool takesMouse() const { return isSetUp && everDrawn && ofGetFrameNum() <= lastDrawFrame + 1; }
    void mouseEvent(ofMouseEventArgs& args);
    void mousePressed(float x, float y);
    void mouseDragged(float x, float y);
};

void ofxPanel::Impl::draw() const {
    ofScopedStyle style;                                   // the caller's style and matrix come back
    ofScopedMatrix matrix;
    // Corner mode and fill are forced because every rectangle below is given by its top-left
    // corner.
    ofSetRectMode(OF_RECTMODE_CORNER);
    ofFill();
    // After the translate, header(), the icon rectangles and row(i) are all in panel-relative
    // coordinates.
    ofTranslate(position.x, position.y);
    ofSetColor(panelColor);
    ofDrawRectangle(0, 0, width, height());
    drawHeader();
    for (std::size_t i = 0; i < controls.size(); ++i) controls[i]->draw(row(i));
}

void ofxPanel::Impl::drawHeader() const {
    ofSetColor(defaultHeaderColor);
    ofDrawRectangle(header());
    ofSetColor(textColor);
    // The name gets the space left of the load icon: 168 - 8 = 160 px at width 200, which is 22
    // columns.
    float textWidth = loadIcon().x - 2 * textInset;
    ofDrawBitmapString(clipped(name, textWidth), textInset, textBaseline + 1);
    drawIcons();
}

// Load: an open folder. Save: a floppy disk.
void ofxPanel::Impl::drawIcons() const {
    ofSetColor(iconColor);
    ofRectangle l = loadIcon();
    // The points are offsets inside the 14-pixel icon box.
    drawOutline({{1, 3, 0}, {5, 3, 0}, {6, 5, 0}, {12, 5, 0}, {12, 12, 0}, {1, 12, 0}}, l.x, l.y);
    drawOutline({{1, 7, 0}, {13, 7, 0}, {12, 12, 0}, {1, 12, 0}}, l.x, l.y);
    ofRectangle s = saveIcon();
    drawOutline({{1, 1, 0}, {10, 1, 0}, {13, 4, 0}, {13, 13, 0}, {1, 13, 0}}, s.x, s.y);
    ofDrawRectangle(s.x + 4, s.y + 1, 5, 4);
    ofDrawRectangle(s.x + 3, s.y + 8, 8, 5);
}

void ofxPanel::Impl::mouseEvent(ofMouseEventArgs& args) {
    switch (args.type) {
    case ofMouseEventArgs::Pressed:
        if (takesMouse()) mousePressed(args.x, args.y);
        break;
    case ofMouseEventArgs::Dragged:
        // A drag while the panel is off screen cancels the drag, so it does not resume when the
        // panel reappears.
        if (takesMouse()) mouseDragged(args.x, args.y);
        else drag = Drag::None;
        break;
    case ofMouseEventArgs::Released:
        // A release always ends the drag, even when the panel is not taking the mouse.
        drag = Drag::None;
        break;
    case ofMouseEventArgs::Moved:
        break;
    }
}

void ofxPanel::Impl::mousePressed(float x, float y) {
    // Any press clears the previous drag, so a press outside the panel starts nothing.
    drag = Drag::None;
    if (!contains(bounds(), x, y)) return;
    float px = x - position.x, py = y - position.y;
    // The icons are tested before the header because they lie inside it. Otherwise a click on them
    // would start a header drag.
    if (contains(loadIcon(), px, py)) {
        load(fileName);
    } else if (contains(saveIcon(), px, py)) {
        save(fileName);
    } else if (contains(header(), px, py)) {
        drag = Drag::Header;
        grabOffset = glm::vec3(x, y, 0) - position;
    } else {
        // A press in a gap between rows, or in the side margins, matches no row and starts
        // nothing.
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (!contains(row(i), px, py)) continue;
            drag = Drag::Control;
            dragControl = i;
            controls[i]->mousePressed(row(i), px);
            return;
        }
    }
}

void ofxPanel::Impl::mouseDragged(float x, float y) {
    if (drag == Drag::Header) {
        position = glm::vec3(x, y, 0) - grabOffset;
    } else if (drag == Drag::Control && dragControl < controls.size()) {
        // Only x is passed on, converted to panel-relative. A slider therefore keeps following the
        // mouse after the pointer leaves its row vertically.
        controls[dragControl]->mouseDragged(row(dragControl), x - position.x);
    }
}

// ---------------------------------------------------------------------------

ofxPanel::ofxPanel() : impl(std::make_unique<Impl>()) {
    // impl's pointer is the listener. The destructor removes the same pointer and priority pair.
    ofAddListener(ofKitMouseEvents(), impl.get(), &Impl::mouseEvent, OF_EVENT_ORDER_BEFORE_APP);
}

ofxPanel::~ofxPanel() {
    ofRemoveListener(ofKitMouseEvents(), impl.get(), &Impl::mouseEvent, OF_EVENT_ORDER_BEFORE_APP);
}

// Until this runs, isSetUp is false: draw does nothing and takesMouse refuses input. It returns
// this for chaining.
ofxPanel* ofxPanel::setup(const std::string& name, const std::string& fileName, float x, float y) {
    impl->name = name;
    impl->fileName = fileName;
    impl->position = {x, y, 0};
    impl->isSetUp = true;
    return this;
}

void ofxPanel::setName(const std::string& name) { impl->name = name; }
std::string ofxPanel::getName() const { return impl->name; }
void ofxPanel::setPosition(float x, float y) { impl->position = {x, y, 0}; }
glm::vec3 ofxPanel::getPosition() const { return impl->position; }
float ofxPanel::getWidth() const { return impl->width; }
float ofxPanel::getHeight() const { return impl->height(); }

// Each add appends a row, and the panel grows by 17 px per control.
void ofxPanel::add(ofParameter<int>& parameter) { impl->controls.push_back(std::make_unique<Slider<int>>(parameter)); }
void ofxPanel::add(ofParameter<float>& parameter) { impl->controls.push_back(std::make_unique<Slider<float>>(parameter)); }
void ofxPanel::add(ofParameter<bool>& parameter) { impl->controls.push_back(std::make_unique<Toggle>(parameter)); }

// A panel that was never set up has no place on screen and draws nothing.
void ofxPanel::draw() {
    if (!impl->isSetUp) return;
    impl->draw();
    // Recording the frame here is what lets takesMouse accept input during this frame and the
    // next.
    impl->everDrawn = true;
    impl->lastDrawFrame = ofGetFrameNum();
}

bool ofxPanel::loadFromFile(const std::string& fileName) { return impl->load(fileName); }
bool ofxPanel::saveToFile(const std::string& fileName) { return impl->save(fileName); }
