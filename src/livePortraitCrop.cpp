#include "livePortraitCrop.h"

#include "ofUtils.h"
#include "ofxCv.h"

#include <algorithm>
#include <cmath>

// The largest crop of the portrait's aspect centred in the frame: full height
// when the frame is wide enough, full width otherwise.
ofRectangle liveDefaultCrop(int w, int h, float aspect) {
    const float c = static_cast<float>(h) / aspect;
    if (static_cast<float>(w) > c) return ofRectangle((w - c) * 0.5f, 0, c, static_cast<float>(h));
    const float d = static_cast<float>(w) * aspect;
    return ofRectangle(0, (h - d) * 0.5f, static_cast<float>(w), d);
}

// The box is pad wider than the face, pad/2 on each side, with the portrait's
// aspect; it is shifted into the frame, vertically first. A box taller than
// the frame is cut to the frame's height, keeping its centre and aspect; one
// wider than the frame is not narrowed.
ofRectangle getBiggerBox(ofRectangle face, int pad, float aspect, int w, int h) {
    const float side = face.width + static_cast<float>(pad);
    const glm::vec3 centre = face.getCenter();
    ofRectangle r(centre.x - side / 2, centre.y - side * aspect / 2, side, side * aspect);
    if (r.getTop() < 0) r.y += -r.getTop();
    if (r.getBottom() >= h) r.y -= r.getBottom() - h;
    if (r.height >= h) {
        r.y = 0;
        r.height = static_cast<float>(h);
        const float oldWidth = r.width;
        r.width = static_cast<float>(h) / aspect;
        r.x = static_cast<float>(r.x + (static_cast<double>(r.width) - oldWidth) * -0.5);
    }
    if (r.getLeft() < 0) r.x += -r.getLeft();
    if (r.getRight() >= w) r.x -= r.getRight() - w;
    return r;
}

// One easing step; each value is clamped on its own, so nothing bounds the
// right or bottom edge.
ofRectangle growRect(ofRectangle current, ofRectangle target, float amount, float maxW, float maxH) {
    const float x = ofLerp(current.x, target.x, amount);
    const float y = ofLerp(current.y, target.y, amount);
    const float width = ofLerp(current.getWidth(), target.getWidth(), amount);
    const float height = ofLerp(current.getHeight(), target.getHeight(), amount);
    return ofRectangle(ofClamp(x, 0, maxW), ofClamp(y, 0, maxH), ofClamp(width, 0, maxW), ofClamp(height, 0, maxH));
}

// The crop in whole pixels (truncated toward zero, as the region conversion
// does), cut to the frame. A crop wider than the frame, a frame of the other
// orientation after a change of rotation, or a crop that is not yet a pixel
// wide gives a smaller or an empty region, never one outside the frame.
cv::Rect liveCropRegion(const ofRectangle& crop, int frameWidth, int frameHeight) {
    const bool finite = std::isfinite(crop.x) && std::isfinite(crop.y) && std::isfinite(crop.width) &&
                        std::isfinite(crop.height);
    constexpr float limit = 1e9f;                          // keeps the int conversion defined
    if (!finite || std::fabs(crop.x) > limit || std::fabs(crop.y) > limit || std::fabs(crop.width) > limit ||
        std::fabs(crop.height) > limit) {
        return cv::Rect();
    }
    const cv::Rect region = ofxCv::toCv(crop) & cv::Rect(0, 0, frameWidth, frameHeight);
    return region.width >= 1 && region.height >= 1 ? region : cv::Rect();
}

// A size of 0 would make the aspect 0/0 or infinite, and a huge one an image
// of gigabytes: the size used stays within what the slider offers, at least 1.
int livePortraitSide(int value, int maximum) {
    return std::clamp(value, 1, std::max(1, maximum));
}

// A crop that went nan or infinite would stay so from step to step (every
// step eases from it) and the portrait would never show again.
ofRectangle keptLiveCrop(const ofRectangle& crop, const ofRectangle& defaultCrop) {
    const bool finite = std::isfinite(crop.x) && std::isfinite(crop.y) && std::isfinite(crop.width) &&
                        std::isfinite(crop.height);
    return finite ? crop : defaultCrop;
}
