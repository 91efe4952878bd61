#pragma once
// FaceRecognizer: the installation's face recognizer. It loads the first
// maxFaces ".tiff" training images of a folder in the data folder, gives each
// a label from its file name (a person is a run of files whose names share
// their first 6 characters), reads its Eigenfaces model from a YAML file in
// the data folder (or trains and stores one), and predicts a label and a
// distance for gray face crops of the training images' size. Stored models
// are read with a reader made for OpenCV's layout (EigenfacesFile.h), and
// predictions run on a copy of the model laid out for speed, which projects
// faces through the training images themselves when the model was trained on
// them (EigenfacesSearch.h), with OpenCV's own predict for every face the
// copy cannot answer as OpenCV would.
// Set-up ends with an error naming the file for a model that cannot be read,
// that is incomplete, or that was made for faces of another size.
//
// Thread safety: none for the object. Every operation runs on the main
// thread; the object is not shared with other threads. readStoredModel alone,
// a static function that touches no recognizer and writes no output, may run
// on any thread, so that the stored model can be read ahead of set-up; setup
// calls the reader it is given on its own thread. Reading the model and
// predicting spread their own work over OpenCV's worker threads and return
// when it is done.
//
// Not copyable: the training matrices point into the training images' pixels.

#include "ofGeometry.h"
#include "ofImage.h"

#include <opencv2/core.hpp>
#include <opencv2/face.hpp>

#include "EigenfacesSearch.h"

#include <functional>
#include <string>
#include <vector>

class FaceRecognizer {
public:
    FaceRecognizer();
    virtual ~FaceRecognizer();
    FaceRecognizer(const FaceRecognizer&) = delete;
    FaceRecognizer& operator=(const FaceRecognizer&) = delete;

    // Set-up (once, at start-up)
    void setup(int maxFaces, bool loadModel, std::string folder);   // training set, then stored or new model
    // The stored model that setup(maxFaces, true, folder) reads, read on any
    // thread and without output by the reader for OpenCV's layout
    // (EigenfacesFile.h): "model_eigen_<maxFaces>_<folder>.yml" in the data
    // folder. Empty when that reader cannot take the file (missing, damaged,
    // another layout): setup then reads it with OpenCV's reader, which reports why.
    using StoredModel = cv::Ptr<cv::face::EigenFaceRecognizer>;
    static StoredModel readStoredModel(int maxFaces, const std::string& folder);
    // The same set-up, taking the stored model from readStored (a model read
    // ahead, say), called where the model is read: its result and any error it
    // raises count as the read's.
    void setup(int maxFaces, bool loadModel, std::string folder, const std::function<StoredModel()>& readStored);
    void loadTrainingImages(std::string path, int maxFaces);        // folder in the data folder

    // Prediction
    void update(cv::Mat face);                             // gray face of the training size: label and distance

    // Queries
    int getPrediction() const;                             // label of the last prediction
    double getConfidence() const;                          // its distance (smaller is closer)
    float getImageWidth() const;                           // training image width
    float getImageHeight() const;                          // training image height
    int getUniquePersonCount() const;                      // number of label runs in the listing
    std::string getMethodName() const;                     // "eigen"

    // Drawing: the first training image of a label; an id without one draws nothing.
    void drawImageOfPerson(int id, float x, float y, float w, float h) const;
    void drawImageOfPerson(int id, ofVec3f pos, float w, float h) const;

protected:
    std::vector<int> trainingLabels;                       // label of each loaded image, in load order
    cv::Ptr<cv::face::FaceRecognizer> model;               // the Eigenfaces recognizer
    int maxFaces = 0;                                      // number of training files asked for
    std::vector<ofImage> allTrainingImages;                // every loaded image, in load order
    std::vector<ofImage> personImages;                     // first image of each label, indexed by label
    std::vector<cv::Mat> trainingMats;                     // headers over allTrainingImages' pixels
    int uniquePersonCount = 0;                             // number of runs in the listing
    int imageWidth = 0;                                    // training image size in pixels
    int imageHeight = 0;
    int prediction = 0;                                    // label of the last prediction
    double confidence = 0;                                 // distance of the last prediction
    std::string methodName;                                // always "eigen"
    int methodId = 0;                                      // index in the method-name table; always 0
    EigenfacesSearch search;                               // the model laid out for fast prediction
};
