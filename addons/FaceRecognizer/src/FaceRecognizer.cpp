#include "FaceRecognizer.h"
#include "EigenfacesFile.h"
#include "FaceRecognizerLabels.h"

#include "ofFileUtils.h"
#include "ofUtils.h"

#include <algorithm>
#include <cfloat>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

// Recognition methods by id; only Eigenfaces (id 0) is built.
const char* const methodNames[] = {"eigen", "fisher", "lbph"};

std::string describeShape(const ofImage& image) {
    std::ostringstream text;
    text << image.getPixels().getWidth() << "x" << image.getPixels().getHeight() << " with "
         << image.getPixels().getNumChannels() << " channel(s)";
    return text.str();
}

// Training needs decodable images of one size and channel count. A bad file
// ends start-up here, naming the file, instead of failing deep inside OpenCV.
void checkTrainingImage(const ofImage& image, const std::string& path, const ofImage* first,
                        const std::string& firstPath) {
    if (!image.isAllocated()) {
        throw std::runtime_error("FaceRecognizer: cannot decode training image " + path);
    }
    if (first == nullptr) return;
    const ofPixels& a = first->getPixels();
    const ofPixels& b = image.getPixels();
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() ||
        a.getNumChannels() != b.getNumChannels()) {
        throw std::runtime_error("FaceRecognizer: training image " + path + " is " + describeShape(image) +
                                 ", but the first training image " + firstPath + " is " +
                                 describeShape(*first));
    }
}

// OpenCV element type of kit pixels: depth from the bytes per channel, and
// the pixels' channel count.
int matTypeOf(const ofPixels& pixels) {
    int depth = CV_8U;
    switch (pixels.getBytesPerChannel()) {
        case 2: depth = CV_16U; break;
        case 4: depth = CV_32F; break;
        default: depth = CV_8U; break;
    }
    return CV_MAKETYPE(depth, static_cast<int>(pixels.getNumChannels()));
}

std::string storedModelPath(int maxFaces, const std::string& folder) {
    return ofToDataPath("model_" + std::string(methodNames[0]) + "_" + std::to_string(maxFaces) + "_" + folder +
                        ".yml");
}

// Every component is kept and every finite distance accepted, unless the
// stored model says otherwise.
FaceRecognizer::StoredModel newEigenfaces() { return cv::face::EigenFaceRecognizer::create(0, DBL_MAX); }

// The model comes from readStored, which may hand over one read ahead; a file
// that it could not read is read here by OpenCV's own reader, which says why.
// OpenCV's errors (such as "File can't be opened for reading!" for a missing
// file) are raised again with the same code, naming the model file.
FaceRecognizer::StoredModel readModel(const std::function<FaceRecognizer::StoredModel()>& readStored,
                                      const std::string& path, int maxFaces, const std::string& methodName) {
    ofLogNotice() << "try top load model from " << path;
    std::cout << "model .yml supposedly existing" << std::endl;
    FaceRecognizer::StoredModel stored;
    try {
        stored = readStored();
        if (stored.empty()) {
            stored = newEigenfaces();
            stored->read(path);
        }
    } catch (const cv::Exception& e) {
        cv::error(e.code, "stored model " + path + ": " + e.err, e.func.c_str(), e.file.c_str(), e.line);
    }
    CV_Assert(!stored.empty());
    std::cout << "loaded " << maxFaces << " faces with model " << methodName << std::endl;
    return stored;
}

// What makes a read model unusable for prediction, or an empty text. A file
// cut short after a whole projection reads without error but lacks its
// labels, and prediction would then read past them.
std::string modelFault(const cv::face::BasicFaceRecognizer& model) {
    const cv::Mat mean = model.getMean();
    const cv::Mat eigenvectors = model.getEigenVectors();
    const std::vector<cv::Mat> projections = model.getProjections();
    const cv::Mat labels = model.getLabels();
    const std::size_t components = static_cast<std::size_t>(eigenvectors.cols);
    if (mean.empty() || eigenvectors.empty() || projections.empty()) {
        return "it holds no mean, eigenvectors or projections";
    }
    if (static_cast<std::size_t>(eigenvectors.rows) != mean.total()) {
        return "its eigenvectors have " + std::to_string(eigenvectors.rows) + " rows for a mean of " +
               std::to_string(mean.total()) + " pixels";
    }
    if (labels.total() != projections.size() || labels.type() != CV_32SC1) {
        return "it holds " + std::to_string(projections.size()) + " projections but " +
               std::to_string(labels.total()) + " integer labels";
    }
    for (std::size_t i = 0; i < projections.size(); ++i) {
        if (projections[i].total() != components) {
            return "projection " + std::to_string(i) + " has " + std::to_string(projections[i].total()) +
                   " values for " + std::to_string(components) + " eigenvectors";
        }
    }
    return "";
}

// A read model must be whole and made for faces of the training images' size
// (its mean has one value per pixel): otherwise the first viewer's face would
// end the program. Without training images the size is left to the 2-image check.
void checkReadModel(const cv::face::BasicFaceRecognizer& model, const std::string& path,
                    const std::string& imagePath, const std::vector<cv::Mat>& trainingMats) {
    const std::string fault = modelFault(model);
    if (!fault.empty()) throw std::runtime_error("FaceRecognizer: stored model " + path + " is damaged: " + fault);
    if (trainingMats.empty()) return;
    const cv::Mat& image = trainingMats.front();
    const std::size_t pixels = static_cast<std::size_t>(image.cols) * static_cast<std::size_t>(image.rows);
    if (model.getMean().total() != pixels) {
        std::ostringstream text;
        text << "FaceRecognizer: stored model " << path << " was made for faces of " << model.getMean().total()
             << " pixels, but the training images in " << imagePath << " are " << image.cols << "x" << image.rows
             << " (" << pixels << " pixels)";
        throw std::runtime_error(text.str());
    }
}

void trainModel(cv::face::FaceRecognizer& model, const std::string& path, int maxFaces,
                const std::string& methodName, const std::vector<cv::Mat>& images,
                const std::vector<int>& labels) {
    std::cout << "start training new model. this might take a very long time" << std::endl;
    std::cout << "compiledDatabasePath " << path << std::endl;
    std::cout << "more so for fisher than eigen" << std::endl;
    model.train(images, labels);
    model.save(path);
    std::cout << "trained and saved .yml with " << maxFaces << " faces with model " << methodName
              << std::endl;
}

}  // namespace

FaceRecognizer::FaceRecognizer() = default;

FaceRecognizer::~FaceRecognizer() = default;

FaceRecognizer::StoredModel FaceRecognizer::readStoredModel(int maxFaces, const std::string& folder) {
    EigenfacesContents contents;
    if (!readEigenfacesFile(storedModelPath(maxFaces, folder), contents)) return StoredModel();
    const StoredModel stored = newEigenfaces();
    installEigenfaces(*stored, std::move(contents));
    return stored;
}

void FaceRecognizer::setup(int maxFaces, bool loadModel, std::string folder) {
    setup(maxFaces, loadModel, folder, [maxFaces, folder] { return readStoredModel(maxFaces, folder); });
}

void FaceRecognizer::setup(int maxFaces, bool loadModel, std::string folder,
                           const std::function<StoredModel()>& readStored) {
    methodId = 0;
    methodName = methodNames[methodId];
    StoredModel eigenfaces = newEigenfaces();
    model = eigenfaces;
    search.clear();
    this->maxFaces = maxFaces;
    imageWidth = 150;
    imageHeight = 150;

    loadTrainingImages(folder, maxFaces);

    const std::string modelPath = storedModelPath(maxFaces, folder);
    if (loadModel) {
        eigenfaces = readModel(readStored, modelPath, maxFaces, methodName);
        model = eigenfaces;
        checkReadModel(*eigenfaces, modelPath, ofToDataPath(folder), trainingMats);
    } else {
        trainModel(*model, modelPath, maxFaces, methodName, trainingMats, trainingLabels);
    }
    search.build(*eigenfaces, trainingMats);

    // The folder is named so that the operator knows where images are missing.
    if (trainingMats.size() < 2) {
        cv::error(cv::Error::StsError,
                  "This demo needs at least 2 images to work. Please add more images to your data set! "
                  "Training folder " + ofToDataPath(folder) + " gave " + std::to_string(trainingMats.size()) +
                      " image(s).",
                  "setup", __FILE__, __LINE__);
    }
}

void FaceRecognizer::loadTrainingImages(std::string path, int maxFaces) {
    const std::string imagePath = ofToDataPath(path, true);
    std::cout << "imagePath " << imagePath << std::endl;

    ofDirectory dir;
    dir.allowExt("tiff");
    dir.listDir(imagePath);
    std::cout << "dir.numFiles() " << dir.numFiles() << std::endl;

    // Labels follow the listing order (see FaceRecognizerLabels.h).
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(maxFaces, 0)), dir.numFiles());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back(dir.getName(i));
    const FaceRecognizerLabels listing = faceRecognizerLabels(names);

    for (std::size_t i = 0; i < count; ++i) {
        const std::string filePath = dir.getPath(i);
        ofImage image;
        image.load(filePath);
        checkTrainingImage(image, filePath, allTrainingImages.empty() ? nullptr : &allTrainingImages.front(),
                           dir.getPath(0));
        allTrainingImages.push_back(image);
        const int label = listing.labels[i];
        trainingLabels.push_back(label);
        if (listing.firstOfLabel[label] == i) personImages.push_back(image);
    }
    dir.close();

    // Headers share the images' pixels: allTrainingImages must not change from
    // here on. They are all rebuilt, as growing the images may have moved them.
    trainingMats.clear();
    for (ofImage& image : allTrainingImages) {
        ofPixels& pixels = image.getPixels();
        trainingMats.emplace_back(static_cast<int>(pixels.getHeight()), static_cast<int>(pixels.getWidth()),
                                  matTypeOf(pixels), pixels.getData());
    }

    std::cout << "image source " << path << std::endl;
    std::cout << "found " << listing.personCount << " different people" << std::endl;

    uniquePersonCount = listing.personCount;
    if (!personImages.empty()) {
        imageWidth = static_cast<int>(personImages[0].getWidth());
        imageHeight = static_cast<int>(personImages[0].getHeight());
    }
}

void FaceRecognizer::update(cv::Mat face) {
    CV_Assert(!model.empty());
    // OpenCV answers what the fast search declines, and raises its errors for bad input.
    if (!search.predict(face, prediction, confidence)) model->predict(face, prediction, confidence);
}

int FaceRecognizer::getPrediction() const { return prediction; }

double FaceRecognizer::getConfidence() const { return confidence; }

float FaceRecognizer::getImageWidth() const { return static_cast<float>(imageWidth); }

float FaceRecognizer::getImageHeight() const { return static_cast<float>(imageHeight); }

int FaceRecognizer::getUniquePersonCount() const { return uniquePersonCount; }

std::string FaceRecognizer::getMethodName() const { return methodName; }

void FaceRecognizer::drawImageOfPerson(int id, float x, float y, float w, float h) const {
    if (id < 0 || static_cast<std::size_t>(id) >= personImages.size()) return;
    personImages[id].draw(x, y, w, h);
}

void FaceRecognizer::drawImageOfPerson(int id, ofVec3f pos, float w, float h) const {
    if (id < 0 || static_cast<std::size_t>(id) >= personImages.size()) return;
    personImages[id].draw(glm::vec3(pos), w, h);
}
