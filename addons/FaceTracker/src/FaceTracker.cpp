/*
 * Finds and tracks faces in camera frames in two passes. Each update() downscales the frame to a
 * pixel budget and turns it by quarter turns into a work image, then copies its gray version under
 * frameMutex and flags it. The detection pass runs on a worker thread when threaded, or inline
 * otherwise. It searches a region of the gray image, shrunk to its own budget, and gives the
 * rectangles in work pixels to a tracker that keeps labels. The landmark pass then runs inside
 * those rectangles on the caller's thread, and queries and drawing read its faces.
 */
#include "FaceTracker.h"

#include "ofFileUtils.h"
#include "ofGraphics.h"
#include "ofUtils.h"

#include <dlib/opencv/cv_image.h>
#include <glm/gtc/matrix_transform.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

const float labelKeepDistance = 200;                       // a face moved less than this keeps its label
const int pollMillis = 5;                                  // the worker's sleep between looks at the flag

// The outlines that draw() and drawDebug() show, in drawing order.
const FaceTrackerLandmarks::Feature drawnFeatures[] = {
    FaceTrackerLandmarks::LEFT_EYE,    FaceTrackerLandmarks::RIGHT_EYE,   FaceTrackerLandmarks::LEFT_BROW,
    FaceTrackerLandmarks::RIGHT_BROW,  FaceTrackerLandmarks::NOSE_RIDGE,  FaceTrackerLandmarks::NOSE_BOTTOM,
    FaceTrackerLandmarks::MOUTH_INNER, FaceTrackerLandmarks::MOUTH_OUTER, FaceTrackerLandmarks::JAWLINE,
};

// Locks a mutex only when asked: the detection pass runs locked on the worker
// and unlocked inside update() when not threaded.
std::unique_lock<std::mutex> optionalLock(std::mutex& mutex, bool lock) {
    return lock ? std::unique_lock<std::mutex>(mutex) : std::unique_lock<std::mutex>(mutex, std::defer_lock);
}

// S * R * T: shift by (tx, ty), turn by a quarter-turn multiple given by its
// exact cosine and sine, scale x and y by s.
glm::mat4 workToInputMatrix(float s, float cosine, float sine, float tx, float ty) {
    glm::mat4 shift = glm::translate(glm::mat4(1.0f), glm::vec3(tx, ty, 0.0f));
    glm::mat4 turn(1.0f);
    // glm indexes column first, so this is x' = cos x - sin y, y' = sin x + cos y.
    turn[0][0] = cosine;
    turn[0][1] = sine;
    turn[1][0] = -sine;
    turn[1][1] = cosine;
    glm::mat4 scale = glm::scale(glm::mat4(1.0f), glm::vec3(s, s, 1.0f));
    // Applied to a column vector the rightmost factor acts first: a point is shifted, then turned,
    // then scaled.
    return scale * turn * shift;
}

float ratio(int a, int b) { return static_cast<float>(a) / static_cast<float>(b); }

}  // namespace

// ---------------------------------------------------------------------------
// Input geometry

FaceTrackerInputInfo::FaceTrackerInputInfo(int inputWidth, int inputHeight, int landmarkWidth, int landmarkHeight,
                                           int rotation)
    : inputWidth(inputWidth), inputHeight(inputHeight), landmarkWidth(landmarkWidth),
      landmarkHeight(landmarkHeight), rotation(rotation) {
    // Undo the tracker's clockwise quarter turns of the work image, then its downscale.
    const float lw = static_cast<float>(landmarkWidth);
    const float lh = static_cast<float>(landmarkHeight);
    switch (rotation) {
        case 90:
        // Example: a 640 x 480 input turned 90 gives a 480 x 640 work image. Landmark (100, 50)
        // shifts to (-380, 50), turns to (50, 380) and scales by 640 / 640, landing on input pixel
        // (50, 380), which the clockwise turn had sent to (480 - 380, 50).
        case -270: landmarkToInput = workToInputMatrix(ratio(inputWidth, landmarkHeight), 0, -1, -lw, 0); break;
        case 180:
        case -180: landmarkToInput = workToInputMatrix(ratio(inputWidth, landmarkWidth), -1, 0, -lw, -lh); break;
        case 270:
        case -90: landmarkToInput = workToInputMatrix(ratio(inputWidth, landmarkHeight), 0, 1, 0, -lh); break;
        default: landmarkToInput = workToInputMatrix(ratio(inputWidth, landmarkWidth), 1, 0, 0, 0); break;
    }

    // A rough pinhole model: focal length 280 degrees (in radians) times the
    // width, principal point at the centre in whole pixels.
    const float focal = ofDegToRad(280) * static_cast<float>(inputWidth);
    cv::Mat cameraMatrix = (cv::Mat_<double>(3, 3) << focal, 0, inputWidth / 2, 0, focal, inputHeight / 2, 0, 0, 1);
    intrinsics.setup(cameraMatrix, cv::Size(inputWidth, inputHeight), cv::Size2f(0, 0));
}

// ---------------------------------------------------------------------------
// Life cycle

FaceTracker::FaceTracker() = default;

FaceTracker::~FaceTracker() {
    // Removed first, so that the app's exit event can no longer reach an object being destroyed.
    ofRemoveListener(ofEvents().exit, this, &FaceTracker::exitEvent, OF_EVENT_ORDER_AFTER_APP);
    if (isThreadRunning()) {
        ofLogError("FaceTrackerThreaded")
            << "Tracker was not stopped. You must call the trackers stop() before destroying the tracker object.";
    }
    // The worker reads the members below: it must end before they go.
    waitForThread(true, -1);
}

void FaceTracker::setup(std::string landmarkModelPath) {
    setup(FaceTrackerModel::load(landmarkModelPath));
}

void FaceTracker::setup(FaceTrackerModel models) {
    // Added before the model check, so a throw below leaves the listener registered until the
    // destructor removes it.
    ofAddListener(ofEvents().exit, this, &FaceTracker::exitEvent, OF_EVENT_ORDER_AFTER_APP);
    if (!models.isFound()) {
        const ofFile modelFile(models.getPath(), ofFile::ReadOnly, true);
        ofLogError("FaceTracker") << "shape_predictor_68_face_landmarks.dat data file not found at "
                                  << modelFile.getAbsolutePath() << "." << "\n\n"
                                  << "Please download and extract it from "
                                  << "http://dlib.net/files/shape_predictor_68_face_landmarks.dat.bz2";
        throw std::runtime_error("FaceTracker: landmark model not found: " + models.getPath());
    }
    // models arrives by value, so moving its detector and predictor out here leaves the caller's
    // object alone.
    faceDetector = std::move(models.faceDetector);
    landmarkPredictor = std::move(models.landmarkPredictor);

    // Set before the worker exists, so that it never sees the default.
    faceRectTracker.setMaximumDistance(labelKeepDistance);
    // Without threaded no worker starts, and each update() runs the detection pass itself.
    if (threaded) startThread();
}

void FaceTracker::exitEvent(ofEventArgs&) {
    ofRemoveListener(ofEvents().exit, this, &FaceTracker::exitEvent, OF_EVENT_ORDER_AFTER_APP);
    if (isThreadRunning()) {
        waitForThread(true, -1);
        stopThread();
    }
}

// ---------------------------------------------------------------------------
// Per frame

bool FaceTracker::update(cv::Mat image, cv::Rect_<int> roi) {
    // Written outside the lock: the worker reads the frame only through grayImage and
    // detectionRoi, which are set below under frameMutex.
    prepareWorkImage(image);
    {
        std::unique_lock<std::mutex> lock = optionalLock(frameMutex, threaded);
        // roi is in work-image pixels, after the downscale and turn; 0 x 0 searches the whole work
        // image, such as 480 x 640 for a 640 x 480 frame turned 90.
        detectionRoi = faceTrackerDetail::searchRegion(roi, workImage.cols, workImage.rows);
        // Copied, not shared, so that grayImage never aliases pixels the caller may change while
        // the worker reads them.
        if (workImage.type() == CV_8UC1) {
            workImage.copyTo(grayImage);
        } else {
            cv::cvtColor(workImage, grayImage, cv::COLOR_RGB2GRAY);
        }
        // The worker sees the flag within about pollMillis; frames flagged before it looks are
        // served by one pass over the latest gray image.
        newFrameReady = true;
        // Inline, the pass takes no lock of its own, and the lock above is not held either.
        if (!threaded) runFaceDetector(false);
        // With a worker, landmarks are placed on this frame's gray image inside the rectangles of
        // its latest finished pass, which may be frames old.
        runLandmarkDetector();
    }
    return !noFaceFound;
}

void FaceTracker::prepareWorkImage(const cv::Mat& image) {
    // The frame itself unless a budget or a turn applies; those write into
    // fresh buffers so that the caller's pixels are never touched.
    if (workPixelBudget != -1 && image.rows * image.cols > workPixelBudget) {
        // The side scale is the square root of the area ratio: a 640 x 480 frame under a budget of
        // 76800 gets 0.5, becoming 320 x 240.
        const float s = std::sqrt(ratio(workPixelBudget, image.rows * image.cols));
        cv::Mat scaled;
        cv::resize(image, scaled, cv::Size(), s, s, cv::INTER_NEAREST);
        workImage = scaled;
    } else {
        workImage = image;
    }
    if (inputRotation != 0) {
        cv::Mat turned;
        rotate_90n(workImage, turned, inputRotation);
        workImage = turned;
    }
    // Rebuilt only when the input size or turn changes, so the matrix and camera model are not
    // remade each frame.
    if (image.cols != inputInfo.inputWidth || image.rows != inputInfo.inputHeight ||
        inputInfo.rotation != inputRotation) {
        inputInfo = FaceTrackerInputInfo(image.cols, image.rows, workImage.cols, workImage.rows, inputRotation);
    }
}

void FaceTracker::rotate_90n(cv::Mat& in, cv::Mat& out, int degrees) {
    switch (degrees) {
        case 0:
        case 360:
            // Copies only when out is a different buffer; the same buffer is already the answer.
            if (in.data != out.data) in.copyTo(out);
            break;
        case 90:
        case -270:
            // Transpose then mirror left-right is a clockwise quarter turn: the input's
            // bottom-left corner becomes the top-left.
            out = in.t();
            cv::flip(out, out, 1);
            break;
        case 180:
        case -180: cv::flip(in, out, -1); break;
        case 270:
        case -90:
            // Transpose then mirror top-bottom is a counter-clockwise quarter turn: the input's
            // top-right corner becomes the top-left.
            out = in.t();
            cv::flip(out, out, 0);
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------
// Worker: detection pass

void FaceTracker::threadedFunction() {
    while (isThreadRunning()) {
        // exchange reads and clears the flag in one step, so a frame flagged during a pass is
        // caught on the next loop.
        if (newFrameReady.exchange(false)) runFaceDetector(true);
        sleep(pollMillis);
    }
}

void FaceTracker::runFaceDetector(bool lock) {
    cv::Rect_<int> region;
    float scale = 1;
    {
        std::unique_lock<std::mutex> guard = optionalLock(frameMutex, lock);
        region = faceTrackerDetail::clampRegion(detectionRoi, grayImage.cols, grayImage.rows);
        scale = faceTrackerDetail::detectorScale(region, detectorPixelBudget);
        // detectorImage gets its own pixels here, which lets the detector read it after the lock
        // is released.
        faceTrackerDetail::makeDetectorImage(grayImage, region, scale, detectorImage);
    }

    // The slow part, outside the lock: update() goes on meanwhile.
    std::vector<cv::Rect_<int>> faces;
    if (!detectorImage.empty()) {
        for (const dlib::rectangle& found : faceDetector(dlib::cv_image<unsigned char>(detectorImage), 0.0)) {
            faces.push_back(faceTrackerDetail::toWorkRect(found, region, scale));
        }
    }

    // Taken again because update() reads the tracker's labels and rectangles for the landmark
    // pass.
    std::unique_lock<std::mutex> guard = optionalLock(frameMutex, lock);
    faceRectTracker.track(faces);
}

// ---------------------------------------------------------------------------
// Main thread: landmark pass, inside the rectangles of the latest detection

void FaceTracker::runLandmarkDetector() {
    // Cleared on every pass, so no labels leaves noFaceFound set and trackedFaces empty.
    noFaceFound = true;
    trackedFaces.clear();
    const std::vector<unsigned int>& labels = faceRectTracker.getCurrentLabels();
    if (labels.empty()) return;

    // Wraps grayImage without a copy; the predictor reads it while update() holds the frame lock,
    // when threaded.
    dlib::cv_image<unsigned char> landmarkImage(grayImage);
    trackedFaces.reserve(labels.size());
    for (unsigned int label : labels) {
        const ofxCv::TrackedObject<cv::Rect_<int>>& tracked = faceRectTracker.getTrackedObject(label);
        const cv::Rect_<int>& r = tracked.getObject();
        dlib::rectangle faceRegion(r.x, r.y, r.x + r.width, r.y + r.height);
        // inputInfo goes with each face so that its landmarks can be mapped back to input pixels.
        trackedFaces.emplace_back(static_cast<int>(label), tracked.getAge(),
                                  landmarkPredictor(landmarkImage, faceRegion), faceRegion, inputInfo);
    }
    noFaceFound = false;
}

// ---------------------------------------------------------------------------
// Queries

bool FaceTracker::getFound() const { return !noFaceFound; }

int FaceTracker::getOldestLabel() const {
    // The smallest label among the tracked faces; INT_MAX when none are tracked.
    int oldest = INT_MAX;
    for (const FaceTrackerInstance& face : trackedFaces) oldest = std::min(oldest, face.getLabel());
    return oldest;
}

// The pointer is into trackedFaces, which the next landmark pass clears.
const FaceTrackerInstance* FaceTracker::findFace(int label) const {
    for (const FaceTrackerInstance& face : trackedFaces) {
        if (face.getLabel() == label) return &face;
    }
    return nullptr;
}

ofPolyline FaceTracker::getLeftEye(int label) const {
    const FaceTrackerInstance* face = findFace(label);
    return face ? face->getLandmarks().getImageFeature(FaceTrackerLandmarks::LEFT_EYE) : ofPolyline();
}

ofPolyline FaceTracker::getRightEye(int label) const {
    const FaceTrackerInstance* face = findFace(label);
    return face ? face->getLandmarks().getImageFeature(FaceTrackerLandmarks::RIGHT_EYE) : ofPolyline();
}

ofRectangle FaceTracker::getBoundingBox(int label) const {
    const FaceTrackerInstance* face = findFace(label);
    return face ? face->getBoundingBox() : ofRectangle();
}

// ---------------------------------------------------------------------------
// Drawing

void FaceTracker::draw(int x, int y, int w, int h) const { drawFaces(x, y, w, h, true, false); }

void FaceTracker::drawDebug(int x, int y, int w, int h, bool skipFeatures) const {
    // skipFeatures is inverted: true draws only the boxes and labels.
    drawFaces(x, y, w, h, !skipFeatures, true);
}

void FaceTracker::drawDebug(int x, int y, bool skipFeatures) const {
    drawDebug(x, y, inputInfo.inputWidth, inputInfo.inputHeight, skipFeatures);
}

void FaceTracker::drawFaces(int x, int y, int w, int h, bool features, bool debug) const {
    // Nothing is drawn when the latest landmark pass found no face.
    if (noFaceFound) return;
    // Both scopes restore the caller's matrix and style on return.
    ofScopedMatrix matrix;
    ofScopedStyle style;
    const faceTrackerDetail::DrawTransform t = faceTrackerDetail::drawTransform(
        x, y, w, h, inputInfo.inputWidth, inputInfo.inputHeight, ofGetRectMode() == OF_RECTMODE_CENTER);
    ofTranslate(t.offset.x, t.offset.y, 0);
    // The shift is non-zero only in centre rectangle mode, moving the origin from the given centre
    // to the corner.
    if (t.centreShift != glm::vec2(0.0f)) ofTranslate(t.centreShift.x, t.centreShift.y, 0);
    if (t.scaled) ofScale(t.scale.x, t.scale.y, 1);

    for (const FaceTrackerInstance& face : trackedFaces) {
        ofNoFill();
        if (features) {
            // The points are mapped to the input once per face, not once per outline.
            const FaceTrackerLandmarks& landmarks = face.getLandmarks();
            const std::vector<glm::vec2> points = landmarks.getImagePoints();
            for (FaceTrackerLandmarks::Feature feature : drawnFeatures) landmarks.getFeature(feature, points).draw();
        }
        if (!debug) continue;
        // The white stays in force for the next face's outlines.
        const ofRectangle box = face.getBoundingBox();
        const glm::ivec2 at = faceTrackerDetail::debugLabelPosition(box);
        ofSetColor(255);
        ofDrawBitmapStringHighlight("face " + ofToString(face.getLabel()), static_cast<float>(at.x),
                                    static_cast<float>(at.y), ofColor::black, ofColor::white);
        ofScopedStyle boxStyle;
        ofSetColor(255, 0, 0);
        ofNoFill();
        ofDrawRectangle(box);
    }
}

// ---------------------------------------------------------------------------
// Pure geometry

namespace faceTrackerDetail {

cv::Rect_<int> searchRegion(const cv::Rect_<int>& roi, int cols, int rows) {
    // Any other roi is returned as given, even partly outside the image; clampRegion trims it
    // later.
    if (roi.width == 0 && roi.height == 0) return {0, 0, cols, rows};
    return roi;
}

cv::Rect_<int> clampRegion(const cv::Rect_<int>& region, int cols, int rows) {
    // Example: (600, -10, 100, 50) in 640 x 480 gives x 600 and y 0, with the width clamped to 640
    // - 600 = 40 and the height kept at 50.
    const int x = static_cast<int>(ofClamp(static_cast<float>(region.x), 0, static_cast<float>(cols)));
    const int y = static_cast<int>(ofClamp(static_cast<float>(region.y), 0, static_cast<float>(rows)));
    const int w = static_cast<int>(ofClamp(static_cast<float>(region.width), 1, static_cast<float>(cols - x)));
    const int h = static_cast<int>(ofClamp(static_cast<float>(region.height), 1, static_cast<float>(rows - y)));
    return {x, y, w, h};
}

float detectorScale(const cv::Rect_<int>& region, int pixelBudget) {
    // The product is taken in 64 bits, so large regions cannot overflow int.
    const long long pixels = static_cast<long long>(region.width) * region.height;
    // Example: 640 x 480 under a budget of 76800 gives sqrt(76800 / 307200) = 0.5.
    if (pixelBudget == -1 || pixels <= pixelBudget) return 1.0f;
    return std::sqrt(static_cast<float>(pixelBudget) / static_cast<float>(pixels));
}

void makeDetectorImage(const cv::Mat& gray, const cv::Rect_<int>& region, float scale, cv::Mat& out) {
    // A region reaching past the image (it starts at its right or bottom
    // edge) has nothing to search.
    if (region.width <= 0 || region.height <= 0 || (region & cv::Rect_<int>(0, 0, gray.cols, gray.rows)) != region) {
        out.release();
        return;
    }
    if (scale == 1.0f) {
        gray(region).copyTo(out);
    } else {
        cv::resize(gray(region), out, cv::Size(), scale, scale, cv::INTER_NEAREST);
    }
}

cv::Rect_<int> toWorkRect(const dlib::rectangle& detection, const cv::Rect_<int>& region, float scale) {
    const float k = 1.0f / scale;
    const int x = static_cast<int>(static_cast<float>(detection.left()) * k + static_cast<float>(region.x));
    const int y = static_cast<int>(static_cast<float>(detection.top()) * k + static_cast<float>(region.y));
    // dlib marks an empty rectangle by left past right or top past bottom; it maps to 0 x 0 at its
    // origin.
    if (detection.left() > detection.right() || detection.top() > detection.bottom()) return {x, y, 0, 0};
    // dlib corners are inclusive, hence the + 1. Example: left 10, right 49, region x 100 and
    // scale 0.5 give x = 10 * 2 + 100 = 120 and width 40 * 2 = 80.
    const int w = static_cast<int>(static_cast<float>(detection.right() - detection.left() + 1) * k);
    const int h = static_cast<int>(static_cast<float>(detection.bottom() - detection.top() + 1) * k);
    return {x, y, w, h};
}

DrawTransform drawTransform(int x, int y, int w, int h, int inputWidth, int inputHeight, bool centreMode) {
    DrawTransform t;
    t.offset = {static_cast<float>(x), static_cast<float>(y)};
    if (centreMode) t.centreShift = {static_cast<float>(-(w / 2)), static_cast<float>(-(h / 2))};
    t.scaled = w != inputWidth || h != inputHeight;
    // Example: drawing a 640 x 480 input at 320 x 240 scales by (0.5, 0.5).
    if (t.scaled) t.scale = {ratio(w, inputWidth), ratio(h, inputHeight)};
    return t;
}

glm::ivec2 debugLabelPosition(const ofRectangle& box) {
    // The text sits 4 pixels right of and 14 below the box's corner, truncated to whole pixels.
    return {static_cast<int>(box.x + 4.0f), static_cast<int>(box.y + 14.0f)};
}

}  // namespace faceTrackerDetail
