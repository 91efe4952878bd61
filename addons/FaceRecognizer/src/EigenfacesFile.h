#pragma once
// EigenfacesFile: a fast reader for stored Eigenfaces models in the YAML
// layout that cv::face::EigenFaceRecognizer::save writes (a top-level map
// "opencv_eigenfaces" with threshold, num_components, mean, eigenvalues,
// eigenvectors, the projections list, labels and an empty labelsInfo). The
// file is mapped into memory and its number blocks are parsed on several
// threads; every number is parsed correctly rounded, so the matrices equal
// those of OpenCV's own reader bit for bit.
//
//   readEigenfacesFile(path, contents)      false for a file it cannot open or whose layout differs
//   installEigenfaces(recognizer, contents) hands the matrices to an OpenCV recognizer, as its read would
//   readEigenfacesModel(recognizer, path)   both, or OpenCV's own reader for any other file
//
// Thread safety: the functions share no state; one recognizer is written by
// one call at a time.

#include <opencv2/core.hpp>
#include <opencv2/face.hpp>

#include <string>
#include <vector>

struct EigenfacesContents {
    double threshold = 0;                                  // 0: keep the recognizer's own
    int numComponents = 0;
    cv::Mat mean;                                          // 1 x pixels, CV_64F
    cv::Mat eigenvalues;                                   // components x 1, CV_64F
    cv::Mat eigenvectors;                                  // pixels x components, CV_64F
    std::vector<cv::Mat> projections;                      // one 1 x components CV_64F row per image
    cv::Mat labels;                                        // 1 x images, CV_32S
};

bool readEigenfacesFile(const std::string& path, EigenfacesContents& contents);
void installEigenfaces(cv::face::BasicFaceRecognizer& recognizer, EigenfacesContents contents);
// Throws OpenCV's errors of FaceRecognizer::read for files neither reader can use.
void readEigenfacesModel(cv::face::BasicFaceRecognizer& recognizer, const std::string& path);
