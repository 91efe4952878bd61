#pragma once
// Labels of a training listing. A person is a run of consecutive file names
// with the same key, the first 6 characters of the name (the whole name when
// shorter, compared byte by byte). An image's label is the number of runs
// begun before it: the first file has label 0, the rest of run k and the
// first file of run k + 1 have label k + 1, and the rest of the last run has
// the label equal to the run count. Stored models carry labels made this way.

#include <cstddef>
#include <string>
#include <vector>

struct FaceRecognizerLabels {
    std::vector<int> labels;                               // per file, in listing order
    std::vector<std::size_t> firstOfLabel;                 // index of the first file of each label
    int personCount = 0;                                   // number of runs
};

std::string faceRecognizerPersonKey(const std::string& fileName);   // first 6 characters
FaceRecognizerLabels faceRecognizerLabels(const std::vector<std::string>& fileNames);
