#include "cameraFrame.h"

#include "ofUtils.h"
#include "ofxCv.h"

#include <opencv2/imgproc.hpp>

#include <ostream>

int chooseCamera(const std::vector<ofVideoDevice>& devices, std::ostream& out) {
    int chosen = 0;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const ofVideoDevice& device = devices[i];
        out << device.id << ": " << device.deviceName << std::flush;
        if (!device.bAvailable) {
            out << " - unavailable " << std::endl;
        } else if (!ofIsStringInString(device.deviceName, "FaceTime")) {
            out << "found a camera that is not a FaceTime camera; i.e. not a build in camera" << std::endl;
            chosen = static_cast<int>(i);
        }
    }
    out << std::endl;
    return chosen;
}

int flipCode(bool mirrorFrame, bool flipFrame) {
    if (mirrorFrame && flipFrame) return -1;               // both: a half turn
    return mirrorFrame ? 0 : 1;                            // upside down, or left and right swapped
}

// The turn is the only copy; flipping and the dots work in place on a header
// over the turned pixels.
void prepareFrame(const ofPixels& capture, int quarterTurns, bool mirrorFrame, bool flipFrame,
                  const std::vector<ofVec2f>& excludedPoints, ofPixels& rotated) {
    capture.rotate90To(rotated, quarterTurns);
    cv::Mat frame = ofxCv::toCv(rotated);
    if (mirrorFrame || flipFrame) ofxCv::flip(frame, frame, flipCode(mirrorFrame, flipFrame));
    const cv::Scalar white = ofxCv::toCv(ofColor(255, 255));
    for (const ofVec2f& point : excludedPoints) {
        const cv::Point centre(static_cast<int>(point.x), static_cast<int>(point.y));
        cv::circle(frame, centre, 2, white, -1, 8, 0);
    }
}
