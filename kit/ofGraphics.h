#pragma once
// Graphics: fixed-function OpenGL 2.1 drawing in window pixels, y pointing down.

#include "ofGeometry.h"

#include <string>

enum ofRectMode { OF_RECTMODE_CORNER, OF_RECTMODE_CENTER };

// ---------------------------------------------------------------------------
// Background and blending
void ofBackground(int gray, int alpha = 255);              // clears the frame
void ofBackground(int r, int g, int b, int alpha = 255);
void ofEnableAlphaBlending();

// ---------------------------------------------------------------------------
// Colour and fill. Components are divided by 255 and passed on unclamped, so
// an alpha below 0 draws fully transparent.
void ofSetColor(int gray);
void ofSetColor(int gray, int alpha);
void ofSetColor(int r, int g, int b);
void ofSetColor(int r, int g, int b, int alpha);
void ofSetColor(const ofColor& color);
void ofFill();
void ofNoFill();
bool ofGetFill();
void ofSetRectMode(ofRectMode mode);
ofRectMode ofGetRectMode();

// ---------------------------------------------------------------------------
// Matrix and style stacks
void ofPushMatrix();
void ofPopMatrix();
void ofTranslate(float x, float y, float z = 0);
void ofTranslate(const glm::vec3& p);
void ofScale(float x, float y, float z = 1);
void ofPushStyle();                                        // colour, fill and rect mode
void ofPopStyle();

// Pushes the matrix on construction and pops it on scope exit, on every path.
class ofScopedMatrix {
public:
    ofScopedMatrix() { ofPushMatrix(); }
    ~ofScopedMatrix() { ofPopMatrix(); }
    ofScopedMatrix(const ofScopedMatrix&) = delete;
    ofScopedMatrix& operator=(const ofScopedMatrix&) = delete;
};

// The same for the style: colour, fill and rect mode come back on scope exit.
class ofScopedStyle {
public:
    ofScopedStyle() { ofPushStyle(); }
    ~ofScopedStyle() { ofPopStyle(); }
    ofScopedStyle(const ofScopedStyle&) = delete;
    ofScopedStyle& operator=(const ofScopedStyle&) = delete;
};

// ---------------------------------------------------------------------------
// Shapes
void ofDrawRectangle(const ofRectangle& r);
void ofDrawRectangle(float x, float y, float w, float h);  // a negative size extends to the other side

// ---------------------------------------------------------------------------
// Bitmap text: a small built-in monospaced font, baseline at y, current colour.
void ofDrawBitmapString(const std::string& text, float x, float y);
void ofDrawBitmapString(const std::string& text, const glm::vec3& pos);
// The text over a filled box in the background colour.
void ofDrawBitmapStringHighlight(const std::string& text, float x, float y,
                                 const ofColor& background = ofColor::black,
                                 const ofColor& foreground = ofColor::white);
