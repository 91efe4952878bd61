#pragma once
// Settings panels: sliders and toggles bound to parameters, saved as XML.
//
// A panel file holds one top-level element per panel, named after the
// panel's escaped name (a panel without a name is "UnknownName"), with one
// element per setting named after the setting's escaped name; a space and
// each of < > { } [ ] , ( ) / \ . # become "_". Ints are written in decimal,
// floats as a stream writes them, bools as 0 and 1.
//
// Loading: a missing, unreadable or malformed file applies nothing; without
// the panel's element nothing is applied; a missing setting element leaves
// that setting; values go through the setter unclamped. A float whose text is
// nan or an infinity keeps its value, with one warning naming file and setting.
// Saving: an existing file is read first, the panel's element is updated in
// place (or appended) and all other content kept; the document is written to a
// temporary file in the same folder and renamed over the target, so a failed
// write keeps the old file. Nothing is reported; a missing folder is not created.

#include "ofGeometry.h"
#include "ofParameter.h"

#include <memory>
#include <string>
#include <vector>

std::string ofxGuiEscapeName(const std::string& name);

// Removes from a folder the temporary files of saves that were cut short
// between writing and renaming (".<file>.xml.tmp<pid>-<n>", the names a save
// gives them), with one notice each; nothing else is touched. Relative paths
// through ofToDataPath; a missing folder is left alone.
void ofxGuiRemoveUnfinishedSaves(const std::string& folder);

class ofxBaseGui {
public:
    virtual ~ofxBaseGui() = default;
    // Header colour of panels that were not given their own.
    static void setDefaultHeaderBackgroundColor(const ofColor& color);
};

class ofxPanel : public ofxBaseGui {
public:
    ofxPanel();
    ~ofxPanel() override;
    ofxPanel(const ofxPanel&) = delete;
    ofxPanel& operator=(const ofxPanel&) = delete;

    // fileName is the panel's own file, read and written by the header's
    // load and save icons (relative paths through ofToDataPath).
    ofxPanel* setup(const std::string& name = "", const std::string& fileName = "settings.xml",
                    float x = 10, float y = 10);
    void setName(const std::string& name);
    std::string getName() const;
    void setPosition(float x, float y);
    glm::vec3 getPosition() const;
    float getWidth() const;                                // 200 by default
    float getHeight() const;

    void add(ofParameter<int>& parameter);                 // a slider with the parameter's range
    void add(ofParameter<float>& parameter);               // a slider with the parameter's range
    void add(ofParameter<bool>& parameter);                // a toggle

    // Draws the panel; a panel that was not drawn in the previous frame ignores the mouse.
    void draw();

    bool loadFromFile(const std::string& fileName);
    bool saveToFile(const std::string& fileName);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
