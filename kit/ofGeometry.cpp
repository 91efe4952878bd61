// Geometry: colours, vectors, rectangles and polylines.
#include "ofGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// ---------------------------------------------------------------------------
// Colour

namespace {

// Clamps to 0..255 and truncates; NaN gives 0.
unsigned char toComponent(float v) {
    // The negated test sends negatives, zero and NaN to 0 in one branch, because every comparison
    // with NaN is false; for example -3 gives 0 and NaN gives 0.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    // Truncates rather than rounds, so 254.9 gives 254 and 0.99 gives 0.
    return static_cast<unsigned char>(v);
}

}  // namespace

ofColor::ofColor(float gray, float alpha)
    : r(toComponent(gray)), g(toComponent(gray)), b(toComponent(gray)), a(toComponent(alpha)) {}

ofColor::ofColor(float red, float green, float blue, float alpha)
    : r(toComponent(red)), g(toComponent(green)), b(toComponent(blue)), a(toComponent(alpha)) {}

const ofColor ofColor::white(255.0f, 255.0f, 255.0f, 255.0f);
const ofColor ofColor::black(0.0f, 0.0f, 0.0f, 255.0f);

// ---------------------------------------------------------------------------
// Vectors

float ofVec2f::distance(const ofVec2f& o) const {
    const float dx = x - o.x;
    const float dy = y - o.y;
    return std::sqrt(dx * dx + dy * dy);
}

// ---------------------------------------------------------------------------
// Rectangle

void ofRectangle::set(float px, float py, float w, float h) {
    x = px;
    y = py;
    width = w;
    height = h;
}

// Taking the min and max of both edges lets a negative size work: x = 10 with width = -4 gives
// left 6 and right 10.
float ofRectangle::getLeft() const { return std::min(x, x + width); }
float ofRectangle::getRight() const { return std::max(x, x + width); }
float ofRectangle::getTop() const { return std::min(y, y + height); }
float ofRectangle::getBottom() const { return std::max(y, y + height); }

glm::vec3 ofRectangle::getCenter() const {
    // Uses the signed size, so the centre is right for either sign: x = 10 with width = -4 gives a
    // centre x of 8.
    return {x + width * 0.5f, y + height * 0.5f, 0.0f};
}

ofRectangle ofRectangle::getStandardized() const {
    // For example, (10, 5, -4, -2) becomes (6, 3, 4, 2).
    return {getLeft(), getTop(), std::fabs(width), std::fabs(height)};
}

ofRectangle ofRectangle::getIntersection(const ofRectangle& other) const {
    const float left = std::max(getLeft(), other.getLeft());
    const float right = std::min(getRight(), other.getRight());
    const float top = std::max(getTop(), other.getTop());
    const float bottom = std::min(getBottom(), other.getBottom());
    // Touching edges enclose no area and count as apart.
    if (!(right > left) || !(bottom > top)) return {};
    return {left, top, right - left, bottom - top};
}

bool ofRectangle::inside(float px, float py) const {
    // A point on any edge is outside, so a rectangle of zero width or height contains no point at
    // all.
    return px > getLeft() && px < getRight() && py > getTop() && py < getBottom();
}

bool ofRectangle::operator==(const ofRectangle& o) const {
    // Compares the raw fields exactly, so (10, 0, -4, 2) and (6, 0, 4, 2) are unequal even though
    // they cover the same area.
    return x == o.x && y == o.y && width == o.width && height == o.height;
}

// ---------------------------------------------------------------------------
// Polyline

template <class T>
void ofPolyline_<T>::addVertex(const T& p) {
    points.push_back(p);
}

template <class T>
void ofPolyline_<T>::addVertex(float x, float y, float z) {
    points.push_back(T(x, y, z));
}

template <class T>
void ofPolyline_<T>::clear() {
    points.clear();
    // Clearing also reopens the outline, so a reused polyline starts out open.
    closed = false;
}

template <class T>
void ofPolyline_<T>::setClosed(bool c) {
    closed = c;
}

template <class T>
ofRectangle ofPolyline_<T>::getBoundingBox() const {
    if (points.empty()) return {};
    // Seeds the bounds from the first vertex, so no sentinel value is needed; z is ignored and the
    // empty case has already returned.
    float minX = points[0].x, maxX = points[0].x;
    float minY = points[0].y, maxY = points[0].y;
    for (const T& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Shoelace formula over the vertices as a closed polygon, whatever the closed flag.
template <class T>
T ofPolyline_<T>::getCentroid2D() const {
    if (points.empty()) return T(0, 0, 0);
    double twiceArea = 0, sumX = 0, sumY = 0;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const T& p = points[i];
        const T& q = points[(i + 1) % n];
        // The cross product of consecutive vertices is twice the signed area of the triangle they
        // form with the origin; the index wraps so the last vertex pairs with the first.
        const double cross = double(p.x) * q.y - double(q.x) * p.y;
        twiceArea += cross;
        sumX += (double(p.x) + q.x) * cross;
        sumY += (double(p.y) + q.y) * cross;
    }
    const double area = twiceArea * 0.5;
    // Collinear points, repeated points or fewer than three vertices enclose no area; two vertices
    // (0,0) and (4,0) give zero and fall back to the box centre (2,0).
    if (std::fabs(area) < FLT_EPSILON) {
        const glm::vec3 c = getBoundingBox().getCenter();
        return T(c.x, c.y, 0);
    }
    // For the square (0,0), (2,0), (2,2), (0,2): twiceArea is 8, so area is 4, and sumX = sumY =
    // 24, giving (24/24, 24/24) = (1,1). Reversed winding flips the sign of both the sums and the
    // area, so the result is the same.
    return T(static_cast<float>(sumX / (6.0 * area)), static_cast<float>(sumY / (6.0 * area)), 0);
}

// Only glm::vec3 gets its member definitions compiled here; the header's extern template keeps
// other files from instantiating them again.
template class ofPolyline_<glm::vec3>;
