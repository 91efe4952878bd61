#pragma once
// Geometry: colours, vectors, rectangles and polylines.

#include <glm/glm.hpp>

#include <vector>

// ---------------------------------------------------------------------------
// Colour: 8-bit components.
class ofColor {
public:
    unsigned char r = 255, g = 255, b = 255, a = 255;

    ofColor() = default;
    ofColor(float gray, float alpha = 255.0f);            // clamped to 0..255
    ofColor(float red, float green, float blue, float alpha = 255.0f);

    static const ofColor white;
    static const ofColor black;
};

// ---------------------------------------------------------------------------
// Vectors: float pairs and triples that convert to and from the GLM types.
class ofVec2f {
public:
    float x = 0, y = 0;

    ofVec2f() = default;
    ofVec2f(float x, float y) : x(x), y(y) {}
    ofVec2f(const glm::vec2& v) : x(v.x), y(v.y) {}
    ofVec2f(const glm::vec3& v) : x(v.x), y(v.y) {}
    operator glm::vec2() const { return {x, y}; }

    ofVec2f operator+(const ofVec2f& o) const { return {x + o.x, y + o.y}; }
    ofVec2f operator-(const ofVec2f& o) const { return {x - o.x, y - o.y}; }
    ofVec2f operator*(float s) const { return {x * s, y * s}; }
    bool operator==(const ofVec2f& o) const { return x == o.x && y == o.y; }
    bool operator!=(const ofVec2f& o) const { return !(*this == o); }
    float distance(const ofVec2f& o) const;                // Euclidean, in float
};

class ofVec3f {
public:
    float x = 0, y = 0, z = 0;

    ofVec3f() = default;
    ofVec3f(float x, float y, float z = 0) : x(x), y(y), z(z) {}
    ofVec3f(const glm::vec3& v) : x(v.x), y(v.y), z(v.z) {}
    operator glm::vec3() const { return {x, y, z}; }

    ofVec3f operator+(const ofVec3f& o) const { return {x + o.x, y + o.y, z + o.z}; }
    ofVec3f operator-(const ofVec3f& o) const { return {x - o.x, y - o.y, z - o.z}; }
    ofVec3f operator*(float s) const { return {x * s, y * s, z * s}; }
    ofVec3f operator/(float s) const { return {x / s, y / s, z / s}; }
    bool operator==(const ofVec3f& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const ofVec3f& o) const { return !(*this == o); }
};

// ---------------------------------------------------------------------------
// Rectangle: float x, y, width and height; a negative size extends to the
// other side of (x, y).
class ofRectangle {
public:
    float x = 0, y = 0, width = 0, height = 0;

    ofRectangle() = default;
    ofRectangle(float x, float y, float w, float h) : x(x), y(y), width(w), height(h) {}

    void set(float px, float py, float w, float h);
    float getX() const { return x; }
    float getY() const { return y; }
    float getWidth() const { return width; }
    float getHeight() const { return height; }
    float getLeft() const;                                 // smallest x
    float getRight() const;                                // largest x
    float getTop() const;                                  // smallest y
    float getBottom() const;                               // largest y
    glm::vec3 getPosition() const { return {x, y, 0}; }
    glm::vec3 getCenter() const;
    ofRectangle getStandardized() const;                   // positive width and height
    ofRectangle getIntersection(const ofRectangle& other) const;   // (0,0,0,0) when apart
    bool inside(float px, float py) const;                 // strict on all four edges
    bool inside(const glm::vec2& p) const { return inside(p.x, p.y); }
    bool operator==(const ofRectangle& o) const;
    bool operator!=(const ofRectangle& o) const { return !(*this == o); }
};

// ---------------------------------------------------------------------------
// Polyline: an outline of vertices, open or closed.
namespace ofKitDetail {
void drawPolyline(const glm::vec3* points, std::size_t count, bool closed);   // the graphics back end
}

template <class T>
class ofPolyline_ {
public:
    void addVertex(const T& p);
    void addVertex(float x, float y, float z = 0);
    void clear();
    void close() { setClosed(true); }
    void setClosed(bool closed);
    bool isClosed() const { return closed; }
    std::size_t size() const { return points.size(); }
    const std::vector<T>& getVertices() const { return points; }
    const T& operator[](std::size_t i) const { return points[i]; }

    // Area centroid of the vertices taken as a closed polygon; the centre of
    // their bounding box when the enclosed area is below FLT_EPSILON.
    T getCentroid2D() const;
    ofRectangle getBoundingBox() const;

    // Connected segments in the current colour, back to the first vertex when closed.
    void draw() const { ofKitDetail::drawPolyline(points.data(), points.size(), closed); }

private:
    std::vector<T> points;
    bool closed = false;
};

using ofPolyline = ofPolyline_<glm::vec3>;
extern template class ofPolyline_<glm::vec3>;
