#pragma once
// FaceTracker: finds the faces in the frames it is handed, gives every face a
// label that persists from detection to detection, and places the 68 landmark
// points of every labelled face on every frame. Results are in the pixels of
// the frame passed to update().
//
// Threading contract
// - Main thread: the constructor, setup(), update() (gray conversion and the
//   landmark pass), every query and drawing call, exitEvent() and the
//   destructor.
// - Any thread, before setup(): FaceTrackerModel::load, which reads the
//   models that setup() then takes over (FaceTrackerModel.h).
// - Worker thread, started by setup(): threadedFunction(), which runs the
//   detection pass (dlib's HOG face detector) whenever a new frame waits.
// - frameMutex, the only lock, guards grayImage, detectionRoi and
//   faceRectTracker. update() holds it from storing the search region through
//   the gray conversion to the end of the landmark pass. The worker holds it
//   while it cuts the search region out of grayImage, and again while it hands
//   the detections to the rectangle tracker; the detection itself runs
//   unlocked on detectorImage, which only the worker touches.
// - newFrameReady, an atomic flag: update() raises it while holding the mutex;
//   the worker clears it without the mutex just before each detection. Frames
//   that arrive during a detection cause one more detection, on the newest
//   frame; frames are never queued.
// - trackedFaces, noFaceFound, inputInfo and workImage belong to the main
//   thread; the queries and drawing read them without the lock.
// Face rectangles and labels therefore lag the frame by one detection, while
// landmarks are computed anew on every update.
//
// Ending: the owner stops the worker before destroying the tracker
// (waitForThread(true, -1)). The exit listener (priority 200, after the
// application's exit) stops it too; the destructor logs an error when the
// worker still runs, then stops it and waits for it.

#include "FaceTrackerInputInfo.h"
#include "FaceTrackerInstance.h"
#include "FaceTrackerLandmarks.h"
#include "FaceTrackerPredictor.h"
#include "FaceTrackerModel.h"
#include "ofGeometry.h"
#include "ofEvents.h"
#include "ofThread.h"
#include "ofxCv.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class FaceTracker : public ofThread {
public:
    // ---------------------------------------------------------------------
    // Life cycle (main thread)
    FaceTracker();
    ~FaceTracker();                                        // stops a worker still running, with an error logged
    // Loads the landmark model, starts the worker. Throws when the model is
    // missing (std::runtime_error, after logging) or unreadable (dlib::serialization_error).
    void setup(std::string landmarkModelPath);
    // The same with models loaded ahead (FaceTrackerModel::load, on any
    // thread): takes them over, or logs and throws as above for a missing file.
    void setup(FaceTrackerModel models);
    void exitEvent(ofEventArgs& args);                     // the kit's exit event: stops the worker

    // ---------------------------------------------------------------------
    // Per frame (main thread): 8-bit gray, RGB or RGBA; an empty region means
    // the whole frame. True when the landmark pass found a face.
    bool update(cv::Mat image, cv::Rect_<int> roi);

    // ---------------------------------------------------------------------
    // Queries on the latest landmark pass (main thread), in input-image pixels
    bool getFound() const;
    int getOldestLabel() const;                            // smallest current label; INT_MAX without faces
    ofPolyline getLeftEye(int label) const;                // empty for an unknown label
    ofPolyline getRightEye(int label) const;
    ofRectangle getBoundingBox(int label) const;           // (0, 0, 0, 0) for an unknown label

    // ---------------------------------------------------------------------
    // Drawing (main thread): the landmark outlines over an input image drawn
    // at (x, y) scaled to w x h. Nothing is drawn without a face.
    void draw(int x, int y, int w, int h) const;
    void drawDebug(int x, int y, int w, int h, bool skipFeatures) const;   // adds labels and red boxes
    void drawDebug(int x, int y, bool skipFeatures) const;                 // at the input size

    // ---------------------------------------------------------------------
    // Image helper: out = in turned clockwise by 0, 90, 180 or 270 degrees
    // (-90, -180, -270 and 360 too); other values leave out untouched.
    static void rotate_90n(cv::Mat& in, cv::Mat& out, int degrees);

protected:
    void threadedFunction() override;                      // the worker: polls every 5 ms

private:
    void runFaceDetector(bool lock);                       // the detection pass
    void runLandmarkDetector();                            // the landmark pass; frameMutex held
    void prepareWorkImage(const cv::Mat& image);           // work image and input geometry, unlocked
    void drawFaces(int x, int y, int w, int h, bool features, bool debug) const;
    const FaceTrackerInstance* findFace(int label) const;

    std::vector<FaceTrackerInstance> trackedFaces;        // one per current label, in the rectangle tracker's order
    ofxCv::Tracker<cv::Rect_<int>> faceRectTracker;
    bool threaded = true;
    std::mutex frameMutex;
    std::atomic<bool> newFrameReady{false};
    FaceTrackerDetector faceDetector;
    FaceTrackerPredictor landmarkPredictor;
    bool noFaceFound = true;
    int inputRotation = 0;                                 // degrees
    int detectorPixelBudget = 480 * 360;                   // -1: no limit
    int workPixelBudget = -1;                              // -1: no limit
    cv::Mat workImage;
    cv::Mat grayImage;
    cv::Mat detectorImage;
    FaceTrackerInputInfo inputInfo;
    cv::Rect_<int> detectionRoi;                           // work-image pixels
};

// ---------------------------------------------------------------------------
// The tracker's pure geometry, free of threads and models so that it can be
// checked on its own.
namespace faceTrackerDetail {

// Detection: the search region, its reduction to the pixel budget, and the
// way back to work-image pixels.
cv::Rect_<int> searchRegion(const cv::Rect_<int>& roi, int cols, int rows);   // empty roi: the whole image
cv::Rect_<int> clampRegion(const cv::Rect_<int>& region, int cols, int rows);
float detectorScale(const cv::Rect_<int>& region, int pixelBudget);           // 1 within budget or without one
void makeDetectorImage(const cv::Mat& gray, const cv::Rect_<int>& region, float scale, cv::Mat& out);
cv::Rect_<int> toWorkRect(const dlib::rectangle& detection, const cv::Rect_<int>& region, float scale);

// Drawing: where the outlines of an input image drawn at (x, y, w, h) go.
struct DrawTransform {
    glm::vec2 offset{0.0f, 0.0f};                          // (x, y)
    glm::vec2 centreShift{0.0f, 0.0f};                     // (-(w / 2), -(h / 2)) in centre rect mode
    bool scaled = false;                                   // w x h differs from the input size
    glm::vec2 scale{1.0f, 1.0f};
};
DrawTransform drawTransform(int x, int y, int w, int h, int inputWidth, int inputHeight, bool centreMode);
glm::ivec2 debugLabelPosition(const ofRectangle& box);    // "face <label>" text, inside the box's top-left

}  // namespace faceTrackerDetail
