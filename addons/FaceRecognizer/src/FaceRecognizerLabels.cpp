/*
 * Numbers the runs of a listing, recording each file's label and where each label starts.
 */
#include "FaceRecognizerLabels.h"

std::string faceRecognizerPersonKey(const std::string& fileName) {
    return fileName.substr(0, 6);
}

FaceRecognizerLabels faceRecognizerLabels(const std::vector<std::string>& fileNames) {
    FaceRecognizerLabels result;
    std::string personKey;
    int personCounter = 0;
    int samePersonCounter = 0;
    for (std::size_t i = 0; i < fileNames.size(); ++i) {
        // The label is pushed before the key is compared: aaaaaa1, aaaaaa2, bbbbbb1 give labels 0,
        // 1, 1, starts 0 and 1, and a count of 2.
        result.labels.push_back(personCounter);
        // The counter was just reset (or this is the first file): a new label starts here.
        if (samePersonCounter == 0) result.firstOfLabel.push_back(i);
        const std::string key = faceRecognizerPersonKey(fileNames[i]);
        if (key == personKey) {
            ++samePersonCounter;
        } else {
            personKey = key;
            ++personCounter;
            samePersonCounter = 0;
        }
    }
    result.personCount = personCounter;
    return result;
}
