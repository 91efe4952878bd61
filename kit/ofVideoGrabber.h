#pragma once
// Camera: capture devices delivering 8-bit RGB frames.
//
// Linux back end: V4L2 devices through OpenCV's capture. When the environment
// variable KIT_CAMERA_SOURCE names a video file or a folder of numbered
// images, the list gains one more available device, last, named "recorded "
// followed by the file or folder name; it plays the source once in real time
// at its frame rate (30 fps for a folder) and then delivers nothing more, as
// an unplugged camera; KIT_CAMERA_LOOP=1 starts it again instead.
//
// Frames are handed over at the size setup() asked for, whatever the source
// delivers: a source of that aspect is scaled, one of another aspect is first
// cut to it around its centre. Each opening logs the size the source delivers.
//
// A capture thread hands each finished frame to the grabber under a try-lock
// and drops the frame when the lock is busy. No device, or a device that fails
// to open: no frames and no crash. A camera that stops delivering is let go
// and opened again every few seconds on that thread, with one log line when
// it is lost and one when frames come again.
//
// Threads: every member is for the owner's thread (the main thread in the
// program); only the capture thread that setup() starts runs beside it, and it
// touches only its source, its own buffer and, under the lock, the hand-over slot.
// update() swaps the newest handed frame into the current one under that lock;
// close(), setup() and the destructor stop and join the capture thread first.
// listDevices() reads no grabber state. getPixels() returns the grabber's own
// current frame: the reference lasts as long as the grabber, but its contents,
// and the buffer getData() points to, change at the next update() that takes a
// new frame; copy what must outlive it. No GL is involved. The camera hooks
// of ofTesting.h set up every grabber again, so they belong to the grabbers'
// thread as well; construction and destruction register a grabber for them
// under a lock of their own.

#include "ofPixels.h"

#include <memory>
#include <string>
#include <vector>

struct ofVideoDevice {
    int id = 0;
    std::string deviceName;
    std::string hardwareName;
    bool bAvailable = false;
};

class ofVideoGrabber {
public:
    ofVideoGrabber();
    ~ofVideoGrabber();                                     // stops the capture thread
    ofVideoGrabber(const ofVideoGrabber&) = delete;
    ofVideoGrabber& operator=(const ofVideoGrabber&) = delete;

    std::vector<ofVideoDevice> listDevices() const;        // also logs the list
    void setDeviceID(int id);                              // a position in listDevices()
    bool setup(int width, int height);                     // opens the device and starts capturing at this size
    void close();

    void update();                                         // takes the newest delivered frame, if any
    bool isFrameNew() const;                               // update() took a new frame
    ofPixels& getPixels();                                 // the current frame, 8-bit RGB
    float getWidth() const;
    float getHeight() const;

private:
    friend void ofTestRestartCameras();
    struct Impl;
    std::unique_ptr<Impl> impl;
};
