#pragma once
// EigenfacesByImages: projects a face onto an Eigenfaces model's eigenvectors
// through its dot products with the model's own training images, which are
// 8-bit: a fourth of the memory that the float eigenvectors stream per face.
//
// Why it works: the eigenvectors w_k are eigenvectors of the scatter
// S = sum of a_i a_i^T of the centred training images a_i, and the stored
// projections P (components x images) hold the products w_k . a_i. For a face
// x, with v = x - mean and c_i = a_i . v, row k of P times c is
// w_k^T S v = l_k (w_k . v), where l_k, the eigenvalue, is the square of row
// k of P. So each component is one row product and a division. Eigenvectors
// of zero variance (rounding noise of the eigen solver, usually the last one)
// have no such l_k; they are projected directly. The integer part of each
// c_i, x . x_i, is exact.
//
// The route is only taken for the images the model was trained on, in its
// order: build checks it on test faces against a direct double projection and
// refuses (leaving the caller to its own route) when they do not agree.
//
// Thread safety: none. project reuses buffers of the object; one caller at a
// time (it spreads its own work over OpenCV's threads).

#include <opencv2/core.hpp>
#include <opencv2/face.hpp>

#include <cstdint>
#include <vector>

// True when a model's eigenvectors, mean and projections are continuous double
// matrices of matching sizes, as a trained or read model's are.
bool eigenfacesMatricesFit(const cv::face::BasicFaceRecognizer& model);

class EigenfacesByImages {
public:
    // Takes the model and its training images (CV_8UC1, the model's size, in
    // training order); false, leaving the object empty, when the route cannot
    // serve this model and these images.
    bool build(const cv::face::BasicFaceRecognizer& model, const std::vector<cv::Mat>& images);
    void clear();
    bool empty() const { return pixels == 0; }

    // The face's projection (one value per component) and its distance from
    // the mean; false for a face that is not CV_8UC1 of the model's size.
    bool project(const cv::Mat& face, std::vector<double>& projection, double& centredNorm);

    // Bound on the projection's error per unit of the face's distance from
    // the mean, from the check in build (with a wide margin).
    double errorPerUnit() const { return unitError; }

private:
    bool copyModel(const cv::face::BasicFaceRecognizer& model, const std::vector<cv::Mat>& images);
    bool makeFromDots(const std::vector<cv::Mat>& projections);
    double checkedError(const cv::face::BasicFaceRecognizer& model);   // largest error on test faces, per unit
    void imageDots();                                      // query . every image, exact

    int pixels = 0;
    int images = 0;
    int components = 0;
    std::vector<std::uint8_t> imagePixels;                 // images x pixels, row-major
    std::vector<double> mean;                              // pixels
    double meanSquare = 0;                                 // mean . mean
    std::vector<double> imageMean;                         // x_i . mean, per image
    std::vector<int> spanned;                              // components with variance, in order
    cv::Mat fromDots;                                      // spanned x images: rows of P over their squares
    std::vector<int> direct;                               // components without variance
    std::vector<std::vector<double>> directVectors;        // their eigenvectors
    std::vector<double> directMean;                        // eigenvector . mean, per direct component
    double unitError = 0;

    // Per-projection buffers
    std::vector<std::uint8_t> query;                       // the face's pixels, contiguous
    std::vector<std::int64_t> dots;                        // query . x_i
    std::vector<double> centredDots;                       // a_i . (query - mean)
};
