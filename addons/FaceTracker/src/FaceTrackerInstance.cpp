#include "FaceTrackerInstance.h"

#include <utility>

FaceTrackerInstance::FaceTrackerInstance(int label, int age, dlib::full_object_detection shape,
                                         dlib::rectangle faceRegion, FaceTrackerInputInfo& info)
    : label(label), age(age), landmarks(std::move(shape), info), faceRegion(faceRegion), info(&info) {}

ofRectangle FaceTrackerInstance::getBoundingBox() const {
    // The turn of the work image may swap the corners: normalise to a
    // positive width and height.
    glm::vec2 a = info->toInput(static_cast<float>(faceRegion.left()), static_cast<float>(faceRegion.top()));
    glm::vec2 b = info->toInput(static_cast<float>(faceRegion.right()), static_cast<float>(faceRegion.bottom()));
    float w = b.x - a.x;
    float h = b.y - a.y;
    float x = w < 0 ? a.x + w : a.x;
    float y = h < 0 ? a.y + h : a.y;
    return {x, y, w < 0 ? -w : w, h < 0 ? -h : h};
}
