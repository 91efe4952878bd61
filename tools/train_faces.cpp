// train_faces: builds the recognizer's training folder and its stored
// Eigenfaces model from one photo per person, and evaluates a stored model on
// a second set of photos.
//
// Each photo's face is found by the face tracker (the detector and box the
// installation uses), cropped as the installation crops a live face (the box
// clipped to the photo, bilinear scaling to 150 x 150, cvtColor with
// COLOR_BGR2GRAY on the RGB pixels) and varied by small shifts, turns and a
// mirror. The files are laid out so that every image's label, taken modulo the
// number of persons, is its person's index, and every label lies below the
// recognizer's person count, where the installation's label fold reaches.
// The folder and model are built in a staging folder inside the data folder
// and moved into place at the end, so a run always starts from scratch and an
// interrupted run never leaves a model beside a folder it was not trained on.
//
//   train_faces --students tools/demo-students.txt --photos <shared>/london/neutral --suffix _03.jpg
//               --data data --folder "Pemdrix_rot+crop" [--per-person 11]
//               [--evaluate <shared>/london/smiling --eval-suffix _08.jpg] [--evaluate-only]
#include "FaceRecognizer.h"
#include "FaceRecognizerLabels.h"
#include "FaceTracker.h"

#include "ofFileUtils.h"
#include "ofImage.h"
#include "ofxCv.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int faceSize = 150;                              // the recognizer's training size
constexpr int foldSize = 43;                               // the installation folds labels modulo 43

struct Options {
    std::string students, photos, suffix, data, folder;
    std::string evaluate, evalSuffix;
    std::string landmarks = DLIB_LANDMARK_MODEL;
    int perPerson = 11;
    int maxFaces = 500;
    int evalVariations = 1;
    bool build = true;
};

const char* const usage =
    "usage: train_faces --students FILE --photos DIR --suffix SUFFIX --data DIR --folder NAME\n"
    "                   [--per-person N] [--max-faces N] [--landmarks FILE]\n"
    "                   [--evaluate DIR --eval-suffix SUFFIX [--eval-variations N]] [--evaluate-only]\n"
    "Builds DATA/NAME (rebuilt from scratch) with N images per person listed in FILE (one person id a\n"
    "line, in person order; photo DIR/<id>SUFFIX), and trains DATA/model_eigen_<max-faces>_NAME.yml.\n"
    "--evaluate predicts the face of DIR/<id><eval-suffix> for every person with the stored model.\n";

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int toInt(const std::string& flag, const std::string& value) {
    try {
        return std::stoi(value);
    } catch (const std::exception&) {
        throw std::runtime_error(flag + " needs a number, not \"" + value + "\"");
    }
}

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--evaluate-only") {
            o.build = false;
            continue;
        }
        if (flag == "--help" || flag == "-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) throw std::runtime_error(flag + " needs a value\n" + usage);
        const std::string value = argv[++i];
        if (flag == "--students") o.students = value;
        else if (flag == "--photos") o.photos = value;
        else if (flag == "--suffix") o.suffix = value;
        else if (flag == "--data") o.data = value;
        else if (flag == "--folder") o.folder = value;
        else if (flag == "--landmarks") o.landmarks = value;
        else if (flag == "--evaluate") o.evaluate = value;
        else if (flag == "--eval-suffix") o.evalSuffix = value;
        else if (flag == "--per-person") o.perPerson = toInt(flag, value);
        else if (flag == "--max-faces") o.maxFaces = toInt(flag, value);
        else if (flag == "--eval-variations") o.evalVariations = toInt(flag, value);
        else throw std::runtime_error("unknown option " + flag + "\n" + usage);
    }
    if (o.students.empty() || o.data.empty() || o.folder.empty()) throw std::runtime_error(usage);
    if (o.build && (o.photos.empty() || o.suffix.empty())) throw std::runtime_error(usage);
    if (!o.build && o.evaluate.empty()) throw std::runtime_error("--evaluate-only needs --evaluate\n" + std::string(usage));
    if (!o.evaluate.empty() && o.evalSuffix.empty()) throw std::runtime_error("--evaluate needs --eval-suffix");
    // The folder is removed and rebuilt: it must be a plain name inside the data folder.
    if (o.folder == "." || o.folder == ".." || o.folder.find('/') != std::string::npos) {
        throw std::runtime_error("--folder must be a plain folder name, not \"" + o.folder + "\"");
    }
    if (o.perPerson < 1 || o.evalVariations < 1) throw std::runtime_error("counts must be at least 1");
    return o;
}

std::vector<std::string> readStudents(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the person list " + path);
    std::vector<std::string> ids;
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        const auto last = line.find_last_not_of(" \t\r");
        ids.push_back(line.substr(first, last - first + 1));
    }
    if (ids.empty()) throw std::runtime_error("no persons in " + path);
    return ids;
}

// ---------------------------------------------------------------------------
// Face finding with the installation's tracker.

class FaceFinder {
public:
    explicit FaceFinder(const std::string& landmarkModel) { tracker.setup(landmarkModel); }
    ~FaceFinder() { tracker.waitForThread(true, -1); }
    FaceFinder(const FaceFinder&) = delete;
    FaceFinder& operator=(const FaceFinder&) = delete;

    // The box of the face in `rgb`. Detections lag the frames and labels outlive
    // a face, so the tracker first sees blank frames until it reports no face:
    // the first face found after that was detected on this photo.
    bool find(const cv::Mat& rgb, ofRectangle& box) {
        const cv::Mat blank = cv::Mat::zeros(rgb.size(), rgb.type());
        if (!feedUntil(blank, false)) return false;
        if (!feedUntil(rgb, true)) return false;
        box = tracker.getBoundingBox(tracker.getOldestLabel());
        return box.width > 0 && box.height > 0;
    }

private:
    bool feedUntil(const cv::Mat& frame, bool found) {
        const auto start = Clock::now();
        while (secondsSince(start) < 10.0) {
            if (tracker.update(frame, cv::Rect_<int>()) == found) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    FaceTracker tracker;
};

// ---------------------------------------------------------------------------
// Crops, the way the installation crops a live face.

struct Variation {
    float dx = 0, dy = 0;                                  // shift in crop pixels
    float degrees = 0;                                     // turn about the face centre
    bool mirror = false;
};

// Variation 0 is the plain crop; then a fixed list, then seeded random ones.
Variation variation(int index) {
    static const Variation fixed[] = {
        {0, 0, 0, false}, {0, 0, 0, true},   {3, 0, 0, false},  {-3, 0, 0, false},
        {0, 3, 0, false}, {0, -3, 0, false}, {0, 0, 4, false},  {0, 0, -4, false},
        {2, 2, 3, true},  {-2, -2, -3, true}, {2, -2, -2, false}, {-2, 2, 2, true},
    };
    const int fixedCount = static_cast<int>(sizeof(fixed) / sizeof(fixed[0]));
    if (index < fixedCount) return fixed[index];
    std::mt19937 random(static_cast<unsigned>(index));
    std::uniform_real_distribution<float> shift(-4, 4), turn(-5, 5);
    Variation v;
    v.dx = shift(random);
    v.dy = shift(random);
    v.degrees = turn(random);
    v.mirror = random() % 2 == 1;
    return v;
}

// The installation's recognition path: the box clipped to the frame, cut out
// in whole pixels, scaled bilinearly into an RGB image of the recognizer's
// size, then cvtColor with COLOR_BGR2GRAY on those RGB pixels.
cv::Mat grayFaceCrop(const cv::Mat& rgb, const ofRectangle& box) {
    const ofRectangle clipped = ofRectangle(0, 0, rgb.cols, rgb.rows).getIntersection(box);
    const cv::Rect region = ofxCv::toCv(clipped);
    if (region.width < 1 || region.height < 1) return cv::Mat();
    ofImage faceImage;
    faceImage.allocate(faceSize, faceSize, OF_IMAGE_COLOR);
    ofxCv::resize(rgb(region), faceImage, 1);
    cv::Mat gray;
    cv::cvtColor(ofxCv::toCv(faceImage), gray, cv::COLOR_BGR2GRAY);
    return gray;
}

// The photo turned and shifted about the face, then cropped as above.
cv::Mat variedCrop(const cv::Mat& rgb, const ofRectangle& box, const Variation& v) {
    cv::Mat source = rgb;
    if (v.dx != 0 || v.dy != 0 || v.degrees != 0) {
        const float pixelsPerCropPixel = box.width / faceSize;
        cv::Mat transform = cv::getRotationMatrix2D(
            cv::Point2f(box.x + box.width / 2, box.y + box.height / 2), v.degrees, 1.0);
        transform.at<double>(0, 2) += v.dx * pixelsPerCropPixel;
        transform.at<double>(1, 2) += v.dy * pixelsPerCropPixel;
        cv::warpAffine(rgb, source, transform, rgb.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }
    cv::Mat gray = grayFaceCrop(source, box);
    if (v.mirror && !gray.empty()) cv::flip(gray, gray, 1);
    return gray;
}

struct PersonFace {
    std::string id;
    cv::Mat rgb;                                           // the photo, RGB
    ofRectangle box;                                       // the tracker's face box
};

cv::Mat loadRgb(const std::string& path) {
    ofImage photo;
    if (!photo.load(path)) throw std::runtime_error("cannot read the photo " + path);
    if (photo.getPixels().getNumChannels() != 3) throw std::runtime_error("not an RGB photo: " + path);
    return ofxCv::toCv(photo).clone();
}

std::vector<PersonFace> findFaces(FaceFinder& finder, const std::vector<std::string>& ids,
                                  const std::string& folder, const std::string& suffix) {
    std::vector<PersonFace> faces;
    const auto start = Clock::now();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        PersonFace face{ids[i], loadRgb(folder + "/" + ids[i] + suffix), {}};
        if (!finder.find(face.rgb, face.box)) throw std::runtime_error("no face found in " + folder + "/" + ids[i] + suffix);
        faces.push_back(face);
        const double left = secondsSince(start) / (i + 1) * (ids.size() - i - 1);
        std::printf("face %zu of %zu (%s): box %.0f,%.0f %.0fx%.0f, %.0f s left\n", i + 1, ids.size(),
                    ids[i].c_str(), face.box.x, face.box.y, face.box.width, face.box.height, left);
        std::fflush(stdout);
    }
    return faces;
}

// ---------------------------------------------------------------------------
// Folder layout. With P persons and N images each there are P runs of N files
// and a last run of one file. Run k's first file has label k and shows person
// k; its other files have label k + 1 and show person (k + 1) mod P; the last
// run's file has label P and shows person 0. So every label is below the
// person count P + 1, and label mod P is always the person shown.

struct PlannedFile {
    std::string name;
    int person;                                            // index in the person list
    int variation;
};

std::string fileName(int run, int position, int person, const std::string& id, int variationIndex) {
    char text[96];
    std::snprintf(text, sizeof(text), "run%03d_%02d_s%03d_%s_v%02d.tiff", run, position, person, id.c_str(),
                  variationIndex);
    return text;
}

std::vector<PlannedFile> planFolder(const std::vector<std::string>& ids, int perPerson) {
    const int persons = static_cast<int>(ids.size());
    std::vector<PlannedFile> files;
    for (int run = 0; run < persons; ++run) {
        const int next = (run + 1) % persons;
        files.push_back({fileName(run, 0, run, ids[run], 0), run, 0});
        for (int position = 1; position < perPerson; ++position) {
            files.push_back({fileName(run, position, next, ids[next], position), next, position});
        }
    }
    files.push_back({fileName(persons, 0, 0, ids[0], perPerson), 0, perPerson});
    return files;
}

// Checks the plan against the recognizer's own label rule.
void checkPlan(const std::vector<PlannedFile>& files, int persons) {
    std::vector<std::string> names;
    for (const PlannedFile& f : files) names.push_back(f.name);
    const FaceRecognizerLabels listing = faceRecognizerLabels(names);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const int label = listing.labels[i];
        if (label % persons != files[i].person || label >= listing.personCount) {
            throw std::runtime_error("layout error: " + files[i].name + " gets label " + std::to_string(label));
        }
    }
}

void printLabelMap(const std::vector<PlannedFile>& files, const std::vector<std::string>& ids) {
    std::vector<std::string> names;
    for (const PlannedFile& f : files) names.push_back(f.name);
    const FaceRecognizerLabels listing = faceRecognizerLabels(names);
    std::vector<int> perLabel(listing.personCount + 1, 0);
    for (int label : listing.labels) ++perLabel[label];
    const int persons = static_cast<int>(ids.size());
    std::printf("labels (person count %d; label -> person = label mod %d):\n", listing.personCount, persons);
    for (int label = 0; label < static_cast<int>(perLabel.size()); ++label) {
        if (perLabel[label] == 0) continue;
        const int person = label % persons;
        std::printf("  label %2d -> person %2d (%s): %d image(s)\n", label, person, ids[person].c_str(),
                    perLabel[label]);
    }
}

// Writes the training folder under `root`, from scratch.
double buildFolder(const Options& o, const std::vector<std::string>& ids, const fs::path& root) {
    const int persons = static_cast<int>(ids.size());
    const std::vector<PlannedFile> files = planFolder(ids, o.perPerson);
    if (static_cast<int>(files.size()) > o.maxFaces) {
        throw std::runtime_error(std::to_string(files.size()) + " images exceed --max-faces " +
                                 std::to_string(o.maxFaces) + "; lower --per-person");
    }
    checkPlan(files, persons);

    std::vector<PersonFace> faces;
    {
        FaceFinder finder(o.landmarks);
        faces = findFaces(finder, ids, o.photos, o.suffix);
    }

    const fs::path folder = root / o.folder;
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto start = Clock::now();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const PlannedFile& f = files[i];
        const cv::Mat gray = variedCrop(faces[f.person].rgb, faces[f.person].box, variation(f.variation));
        if (gray.empty()) throw std::runtime_error("empty face box for person " + ids[f.person]);
        if (!cv::imwrite((folder / f.name).string(), gray)) throw std::runtime_error("cannot write " + f.name);
        const double left = secondsSince(start) / (i + 1) * (files.size() - i - 1);
        std::printf("image %zu of %zu: %s, %.1f s left\n", i + 1, files.size(), f.name.c_str(), left);
    }
    std::fflush(stdout);
    printLabelMap(files, ids);
    return secondsSince(start);
}

// ---------------------------------------------------------------------------
// Training and evaluation through the recognizer itself.

std::string modelName(const Options& o) {
    return "model_eigen_" + std::to_string(o.maxFaces) + "_" + o.folder + ".yml";
}

// Trains and saves through the recognizer itself, with the data folder at `root`.
double train(const Options& o, const fs::path& root) {
    ofSetDataPathRoot(root.string());
    const auto start = Clock::now();
    FaceRecognizer recognizer;
    recognizer.setup(o.maxFaces, false, o.folder);
    return secondsSince(start);
}

// Moves the new folder and model from the staging folder into the data folder.
// The model goes last, so an interrupted run leaves no model beside a folder
// it was not trained on.
void install(const Options& o, const fs::path& staging, const fs::path& dataRoot) {
    fs::remove(dataRoot / modelName(o));
    fs::remove_all(dataRoot / o.folder);
    fs::rename(staging / o.folder, dataRoot / o.folder);
    fs::rename(staging / modelName(o), dataRoot / modelName(o));
    fs::remove_all(staging);
}

struct Score {
    int correct = 0, total = 0;
};

void evaluate(const Options& o, const std::vector<std::string>& ids) {
    FaceRecognizer recognizer;
    recognizer.setup(o.maxFaces, true, o.folder);
    const int persons = static_cast<int>(ids.size());
    const int personCount = recognizer.getUniquePersonCount();

    FaceFinder finder(o.landmarks);
    const std::vector<PersonFace> faces = findFaces(finder, ids, o.evaluate, o.evalSuffix);
    std::printf("evaluation on %s/<id>%s, %d crop(s) per person:\n", o.evaluate.c_str(), o.evalSuffix.c_str(),
                o.evalVariations);
    Score overall;
    for (int person = 0; person < persons; ++person) {
        Score score;
        std::ostringstream picks;
        for (int v = 0; v < o.evalVariations; ++v) {
            // The plain crop, then random variations unlike those of the training set.
            const Variation varied = v == 0 ? Variation() : variation(1000 + v);
            recognizer.update(variedCrop(faces[person].rgb, faces[person].box, varied));
            const int label = recognizer.getPrediction();
            // The installation folds only labels below the person count.
            const int picked = label >= 0 && label < personCount ? label % persons : -1;
            score.correct += picked == person ? 1 : 0;
            ++score.total;
            picks << " " << picked << " (label " << label << ", " << std::fixed << std::setprecision(0)
                  << recognizer.getConfidence() << ")";
        }
        overall.correct += score.correct;
        overall.total += score.total;
        std::printf("  person %2d (%s): %d/%d top-1, picked%s\n", person, ids[person].c_str(), score.correct,
                    score.total, picks.str().c_str());
    }
    std::printf("top-1 accuracy: %d of %d = %.1f%%\n", overall.correct, overall.total,
                100.0 * overall.correct / overall.total);
}

void build(const Options& o, const std::vector<std::string>& ids, const fs::path& dataRoot) {
    const auto start = Clock::now();
    const fs::path staging = dataRoot / ".train_faces-staging";
    fs::remove_all(staging);
    const double writeSeconds = buildFolder(o, ids, staging);
    const double trainSeconds = train(o, staging);
    install(o, staging, dataRoot);
    std::printf("summary: %zu persons, %d image(s) per person, folder %s\n", ids.size(), o.perPerson,
                (dataRoot / o.folder).c_str());
    std::printf("summary: crops written in %.1f s, model trained and saved in %.1f s (%.0f MB), %.1f s in all\n",
                writeSeconds, trainSeconds, fs::file_size(dataRoot / modelName(o)) / 1e6, secondsSince(start));
}

int run(const Options& o) {
    const std::vector<std::string> ids = readStudents(o.students);
    const fs::path dataRoot = fs::absolute(o.data).lexically_normal();
    fs::create_directories(dataRoot);
    if (ids.size() != static_cast<std::size_t>(foldSize)) {
        std::printf("note: %zu persons; the installation folds labels modulo %d\n", ids.size(), foldSize);
    }
    if (o.build) build(o, ids, dataRoot);
    ofSetDataPathRoot(dataRoot.string());
    if (!o.evaluate.empty()) evaluate(o, ids);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(parseOptions(argc, argv));
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::cerr << "train_faces: " << e.what() << std::endl;
        return 1;
    }
}
