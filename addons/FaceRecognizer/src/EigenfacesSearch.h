#pragma once
// EigenfacesSearch: a copy of an Eigenfaces model laid out for fast
// prediction. Given the model's training images, a face is projected through
// its dot products with them (EigenfacesByImages.h). Otherwise the
// eigenvectors are kept as float32 rows padded to whole cache lines and the
// face is projected in blocks of rows whose float sums are added up in
// double, on OpenCV's worker threads. The stored projections stay double.
// Each prediction carries a bound on how far its distances can
// lie from OpenCV's double-precision ones, and the search declines whenever
// that bound cannot vouch for OpenCV's answer: a distance too small for the
// bound to be within 1e-4 of it, a near tie between labels, a distance at
// the threshold, or an input OpenCV would reject. The caller then asks
// OpenCV, so answers are OpenCV's labels with distances within 1e-4.
//
// Thread safety: none. predict reuses buffers of the object; one caller at
// a time (it spreads its own work over OpenCV's threads).

#include "EigenfacesByImages.h"

#include <opencv2/core.hpp>
#include <opencv2/face.hpp>

#include <vector>

class EigenfacesSearch {
public:
    // Copies a trained model; an untrained one leaves the search empty.
    void build(const cv::face::BasicFaceRecognizer& model);
    // The same, projecting through the training images (CV_8UC1, in training
    // order) when they are the ones the model was trained on.
    void build(const cv::face::BasicFaceRecognizer& model, const std::vector<cv::Mat>& trainingImages);
    bool usesTrainingImages() const { return !byImages.empty(); }
    void clear();
    bool empty() const { return pixels == 0; }

    // The label and distance of a face, as OpenCV's predict gives them; false,
    // leaving both as they were, when the search declines (see above).
    bool predict(const cv::Mat& face, int& label, double& distance);

    // Bound on the distance error per unit of the face's distance from the
    // mean: float rounding of eigenvectors, face and block sums, with margin.
    static double errorPerUnit(double eigenvectorNorm);

private:
    bool copyModel(const cv::face::BasicFaceRecognizer& model);   // all but the eigenvectors
    void copyFloatRoute(const cv::face::BasicFaceRecognizer& model);   // mean and float eigenvector rows
    bool projectFace(const cv::Mat& face, double& perUnit);   // either route; its error per unit
    bool centre(const cv::Mat& face);                      // face - mean into `centred`; its norm
    void project();                                        // centred -> projection, on all threads
    int nearest(double bound, double& distance);           // index of the nearest image, or -1 to decline

    int pixels = 0;                                        // elements per face
    int components = 0;
    int stride = 0;                                        // floats per padded eigenvector row
    cv::Mat eigenvectors;                                  // pixels x stride, CV_32F
    std::vector<double> mean;                              // pixels; float route only
    std::vector<double> projections;                       // images x components, row-major
    double largestProjectionNorm = 0;                      // over the stored projections
    std::vector<int> labels;                               // per image
    double threshold = 0;
    double eigenvectorNorm = 0;                            // Frobenius norm of the float eigenvectors

    // Per-prediction buffers
    std::vector<float> centred;                            // pixels
    double centredNorm = 0;
    std::vector<double> partials;                          // stripes x stride
    std::vector<double> projection;                        // components
    std::vector<double> distances;                         // per image

    EigenfacesByImages byImages;                           // empty when projecting directly
};
