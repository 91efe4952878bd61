#pragma once
// Panel files, as the panels see them: a panel's settings are named values
// with a text form; the file layer reads and writes them under the panel's
// element. Kit-internal; the program goes through ofxPanel.

#include <string>
#include <vector>

// What a setting made of the text read for it.
enum class ofxGuiTextResult {
    Set,                                                   // parsed and set through the setter
    NotParsed,                                             // not the setting's type: unchanged
    NotFinite,                                             // a float that is nan or infinite: unchanged
};

// One setting of a panel, seen by the file layer.
class ofxGuiFileValue {
public:
    virtual ~ofxGuiFileValue() = default;
    virtual std::string getName() const = 0;                // the setting's name, not escaped
    virtual std::string getText() const = 0;                // the value as written to a file
    virtual ofxGuiTextResult setText(const std::string& text) = 0;
};

// Applies the values under the panel's element of an XML file; false when
// the file is missing, unreadable, malformed, not ".xml", or has no such element.
// A value that is not a finite number is not applied: one warning names the
// file and the setting.
bool ofxGuiLoadPanelFile(const std::string& path, const std::string& panelName,
                         const std::vector<ofxGuiFileValue*>& values);
// Writes the values into the panel's element, keeping the rest of an existing
// file; the new file replaces the old one by rename. False when nothing was written.
bool ofxGuiSavePanelFile(const std::string& path, const std::string& panelName,
                         const std::vector<const ofxGuiFileValue*>& values);

// Value text: ints in decimal, floats as a default stream writes them, bools as 0 and 1.
std::string ofxGuiValueToText(int value);
std::string ofxGuiValueToText(float value);
std::string ofxGuiValueToText(bool value);
// Parses surrounding whitespace and the whole rest; false leaves value unchanged.
bool ofxGuiTextToValue(const std::string& text, int& value);
bool ofxGuiTextToValue(const std::string& text, float& value);
bool ofxGuiTextToValue(const std::string& text, bool& value);   // 0, 1, false, true
