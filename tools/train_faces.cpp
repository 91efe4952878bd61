// train_faces: builds the recognizer's training folder and its stored
// Eigenfaces model from one photo per person, and evaluates a stored model on
// a second set of photos, both the way the installation sees a viewer.
//
// Each person's photo is placed into many upright camera frames (480 x 640)
// over background scenes, at a spread of face sizes and positions, with the
// face moved a little between the frame the tracker finds it on and the frame
// it is cut from (the tracker's box lags the frames). The installation's face
// tracker finds the face and FaceInput cuts it out, exactly as the
// installation does. Among these candidate crops, the ones that best stand in
// for all of them (k-medoids) fill the person's share of the image budget.
// The recognizer names the person of the nearest training image, so the
// choice is then sharpened against all persons at once: a person's chosen
// crop is swapped for another of their candidates when that leaves fewer
// candidates, of any person, nearer to someone else's chosen crop than to
// their own (see train_faces_choice.h).
//
// The files are laid out so that every image's label, taken modulo the number
// of persons, is its person's index, and every label lies below the
// recognizer's person count, where the installation's label fold reaches.
// The folder and model are built in a staging folder inside the data folder
// and moved into place at the end, so a run always starts from scratch and an
// interrupted run never leaves a model beside a folder it was not trained on.
//
//   train_faces --students tools/demo-students.txt --photos <shared>/london/neutral --suffix _03.jpg
//               --backgrounds <shared>/backgrounds --data data --folder "Pemdrix_rot+crop"
//               [--evaluate <shared>/london/smiling --eval-suffix _08.jpg] [--evaluate-only]
#include "FaceRecognizer.h"
#include "FaceRecognizerLabels.h"
#include "train_faces_choice.h"
#include "train_faces_frames.h"

#include "ofFileUtils.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using trainFrames::Cut;
using trainFrames::FaceFinder;
using trainFrames::Placement;
using trainFrames::secondsSince;

namespace {

constexpr int faceSize = 150;                              // the recognizer's training size
constexpr int foldSize = 43;                               // the installation folds labels modulo 43

struct Options {
    std::string students, photos, suffix, data, folder, backgrounds;
    std::string evaluate, evalSuffix;
    std::string landmarks = DLIB_LANDMARK_MODEL;
    int maxFaces = 500;
    int frameSets = 48;                                    // detection frames per person for training
    int evalFrameSets = 9;                                 // detection frames per person for evaluation
    int moves = 8;                                         // cut frames per training detection frame
    int workers = 0;                                       // 0: one per usable processor
    bool build = true;
};

const char* const usage =
    "usage: train_faces --students FILE --photos DIR --suffix SUFFIX --backgrounds DIR --data DIR --folder NAME\n"
    "                   [--max-faces N] [--frame-sets N] [--moves N] [--workers N] [--landmarks FILE]\n"
    "                   [--evaluate DIR --eval-suffix SUFFIX [--eval-frame-sets N]] [--evaluate-only]\n"
    "Builds DATA/NAME (rebuilt from scratch) with N images in all for the persons listed in FILE (one\n"
    "person id a line, in person order; photo DIR/<id>SUFFIX), and trains DATA/model_eigen_<N>_NAME.yml.\n"
    "--evaluate places DIR/<id><eval-suffix> into camera frames and predicts every face with the stored model.\n";

int toInt(const std::string& flag, const std::string& value) {
    try {
        return std::stoi(value);
    } catch (const std::exception&) {
        throw std::runtime_error(flag + " needs a number, not \"" + value + "\"");
    }
}

void setOption(Options& o, const std::string& flag, const std::string& value) {
    if (flag == "--students") o.students = value;
    else if (flag == "--photos") o.photos = value;
    else if (flag == "--suffix") o.suffix = value;
    else if (flag == "--backgrounds") o.backgrounds = value;
    else if (flag == "--data") o.data = value;
    else if (flag == "--folder") o.folder = value;
    else if (flag == "--landmarks") o.landmarks = value;
    else if (flag == "--evaluate") o.evaluate = value;
    else if (flag == "--eval-suffix") o.evalSuffix = value;
    else if (flag == "--max-faces") o.maxFaces = toInt(flag, value);
    else if (flag == "--frame-sets") o.frameSets = toInt(flag, value);
    else if (flag == "--eval-frame-sets") o.evalFrameSets = toInt(flag, value);
    else if (flag == "--moves") o.moves = toInt(flag, value);
    else if (flag == "--workers") o.workers = toInt(flag, value);
    else throw std::runtime_error("unknown option " + flag + "\n" + usage);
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
        setOption(o, flag, argv[++i]);
    }
    if (o.students.empty() || o.data.empty() || o.folder.empty() || o.backgrounds.empty()) {
        throw std::runtime_error(usage);
    }
    if (o.build && (o.photos.empty() || o.suffix.empty())) throw std::runtime_error(usage);
    if (!o.build && o.evaluate.empty()) throw std::runtime_error("--evaluate-only needs --evaluate\n" + std::string(usage));
    if (!o.evaluate.empty() && o.evalSuffix.empty()) throw std::runtime_error("--evaluate needs --eval-suffix");
    // The folder is removed and rebuilt: it must be a plain name inside the data folder.
    if (o.folder == "." || o.folder == ".." || o.folder.find('/') != std::string::npos) {
        throw std::runtime_error("--folder must be a plain folder name, not \"" + o.folder + "\"");
    }
    if (o.frameSets < 1 || o.evalFrameSets < 1 || o.moves < 1) throw std::runtime_error("counts must be at least 1");
    if (o.workers < 1) o.workers = trainParallel::usableProcessors();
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
// Placements. Training spreads sizes, positions and moves at random; the
// evaluation uses its own seeds and a fixed cycle of face sizes. A face moves
// a few pixels between the tracker's detection and the cut, as a viewer does
// while a detection runs.

constexpr double trainingMove = 8, evaluationMove = 6;     // largest move in pixels
const double evaluationWidths[] = {120, 130, 140};         // face widths in pixels

cv::Point2d randomMove(std::mt19937& random, double largest) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double angle = unit(random) * 2 * CV_PI, length = unit(random) * largest;
    return {length * std::cos(angle), length * std::sin(angle)};
}

Placement randomPlacement(std::mt19937& random, double faceWidth, int moves, double largestMove) {
    std::uniform_real_distribution<double> x(150, 330), y(200, 440);
    Placement p;
    p.faceWidth = faceWidth;
    p.x = x(random);
    p.y = y(random);
    p.background = static_cast<int>(random() % 1000);
    for (int m = 0; m < moves; ++m) p.moves.push_back(randomMove(random, largestMove));
    return p;
}

Placement trainingPlacement(int person, int set, int moves) {
    std::mt19937 random(static_cast<unsigned>(person * 1000 + set));
    std::uniform_real_distribution<double> width(100, 165);
    Placement p = randomPlacement(random, width(random), moves, trainingMove);
    p.moves.front() = cv::Point2d();                       // one cut where the face was found
    return p;
}

Placement evaluationPlacement(int person, int set) {
    std::mt19937 random(static_cast<unsigned>(7000000 + person * 1000 + set));
    return randomPlacement(random, evaluationWidths[set % 3], 3, evaluationMove);
}

// ---------------------------------------------------------------------------
// Crops of every person's face in camera frames, made on several trackers.

struct Crops {
    std::vector<std::vector<Cut>> byPerson;
    int frameSets = 0, missed = 0;
};

Crops cutPersons(const Options& o, const std::vector<std::string>& ids, const std::string& folder,
                 const std::string& suffix, bool evaluation) {
    const std::vector<cv::Mat> scenes = trainFrames::loadBackgrounds(o.backgrounds);
    std::vector<trainFrames::FacePhoto> faces;
    for (const std::string& id : ids) faces.push_back(trainFrames::makeFacePhoto(trainFrames::readRgb(folder + "/" + id + suffix)));
    std::vector<std::unique_ptr<FaceFinder>> finders;
    for (int w = 0; w < o.workers; ++w) finders.push_back(std::make_unique<FaceFinder>(o.landmarks));

    const int persons = static_cast<int>(ids.size());
    const int sets = evaluation ? o.evalFrameSets : o.frameSets;
    std::vector<std::vector<std::vector<Cut>>> results(persons, std::vector<std::vector<Cut>>(sets));
    const auto start = Clock::now();
    std::atomic<int> done{0};
    std::mutex printing;
    trainFrames::runOnFinders(finders, persons * sets, [&](FaceFinder& finder, int job) {
        const int person = job / sets, set = job % sets;
        const Placement p = evaluation ? evaluationPlacement(person, set) : trainingPlacement(person, set, o.moves);
        results[person][set] = trainFrames::cutFrameSet(finder, scenes, faces[person], p, faceSize);
        const int finished = ++done;
        if (finished % 100 == 0 || finished == persons * sets) {
            std::lock_guard<std::mutex> lock(printing);
            std::printf("frame set %d of %d, %.0f s\n", finished, persons * sets, secondsSince(start));
            std::fflush(stdout);
        }
    });
    Crops crops;
    crops.byPerson.resize(persons);
    for (int person = 0; person < persons; ++person) {
        for (std::vector<Cut>& set : results[person]) {
            crops.missed += set.empty() ? 1 : 0;
            for (Cut& cut : set) crops.byPerson[person].push_back(cut);
        }
    }
    crops.frameSets = persons * sets;
    return crops;
}

// ---------------------------------------------------------------------------
// Folder layout. With P persons there are P runs and a last run of one file.
// Run k's first file has label k and shows person k; its other files have
// label k + 1 and show person (k + 1) mod P; the last run's file has label P
// and shows person 0. So every label is below the person count P + 1, and
// label mod P is always the person shown. Run lengths are set so that the
// files fill the budget, each person getting an equal share or one more.

struct PlannedFile {
    std::string name;
    int person;                                            // index in the person list
    int slot;                                              // index among the person's images
};

std::string fileName(int run, int position, int person, const std::string& id) {
    char text[64];
    std::snprintf(text, sizeof(text), "run%03d_%02d_s%03d_%s.tiff", run, position, person, id.c_str());
    return text;
}

std::vector<int> imagesPerPerson(int persons, int budget) {
    std::vector<int> counts(persons, budget / persons);
    for (int p = 0; p < budget % persons; ++p) ++counts[p];
    if (counts[0] < 2) throw std::runtime_error("--max-faces allows too few images per person");
    return counts;
}

std::vector<PlannedFile> planFolder(const std::vector<std::string>& ids, int budget) {
    const int persons = static_cast<int>(ids.size());
    const std::vector<int> counts = imagesPerPerson(persons, budget);
    std::vector<int> slots(persons, 0);
    std::vector<PlannedFile> files;
    auto add = [&](int run, int position, int person) {
        files.push_back({fileName(run, position, person, ids[person]), person, slots[person]++});
    };
    for (int run = 0; run < persons; ++run) {
        const int next = (run + 1) % persons;
        add(run, 0, run);
        // Person `next` has one file in the next run (person 0: in the last run).
        const int length = counts[next] - (next == 0 ? 1 : 0);
        for (int position = 1; position < length; ++position) add(run, position, next);
    }
    add(persons, 0, 0);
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

// Each person's crops for the training folder (indices into crops.byPerson):
// k-medoids, then sharpened against all persons.
std::vector<std::vector<int>> chooseCrops(const Options& o, const std::vector<std::string>& ids, const Crops& crops) {
    const int persons = static_cast<int>(ids.size());
    const std::vector<int> counts = imagesPerPerson(persons, o.maxFaces);
    std::vector<std::vector<cv::Mat>> grays(persons);
    for (int p = 0; p < persons; ++p) {
        if (static_cast<int>(crops.byPerson[p].size()) < counts[p]) {
            throw std::runtime_error("too few face crops of person " + ids[p]);
        }
        for (const Cut& cut : crops.byPerson[p]) grays[p].push_back(cut.gray);
    }
    const auto start = Clock::now();
    std::vector<std::vector<int>> chosen = trainChoice::chooseAllMedoids(grays, counts, o.workers);
    std::printf("k-medoids in %.1f s\n", secondsSince(start));
    trainChoice::Sharpening settings;
    settings.workers = o.workers;
    const trainChoice::SharpeningReport r = trainChoice::Sharpener(grays, chosen, settings).run();
    std::printf("sharpened the choice in %.1f s: %d swaps; candidates nearer to someone else's crop than to their "
                "own: %d before, %d after (soft count %.1f before, %.1f after)\n",
                secondsSince(start), r.swaps, r.wrongBefore, r.wrongAfter, r.lossBefore, r.lossAfter);
    return chosen;
}

// Writes the training folder under `root`, from scratch.
double buildFolder(const Options& o, const std::vector<std::string>& ids, const fs::path& root) {
    const int persons = static_cast<int>(ids.size());
    const std::vector<PlannedFile> files = planFolder(ids, o.maxFaces);
    checkPlan(files, persons);
    const auto start = Clock::now();
    const Crops crops = cutPersons(o, ids, o.photos, o.suffix, false);
    std::printf("cut %d frame sets in %.1f s (%d without a face found)\n", crops.frameSets, secondsSince(start),
                crops.missed);
    const std::vector<std::vector<int>> chosen = chooseCrops(o, ids, crops);
    const fs::path folder = root / o.folder;
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const PlannedFile& f : files) {
        const Cut& cut = crops.byPerson[f.person][chosen[f.person][f.slot]];
        if (!cv::imwrite((folder / f.name).string(), cut.gray)) throw std::runtime_error("cannot write " + f.name);
    }
    std::printf("wrote %zu images (%zu to %zu per person, chosen from %zu or more candidates each)\n", files.size(),
                chosen.back().size(), chosen.front().size(), crops.byPerson[0].size());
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

// A person's evaluation: the student picked on each frame (-1: a label the
// installation does not fold), and the student picked most often.
struct PersonResult {
    std::map<int, int> picks;
    int right = 0, frames = 0, majority = -1;
};

PersonResult evaluatePerson(FaceRecognizer& recognizer, const std::vector<Cut>& cuts, int person, int persons) {
    PersonResult r;
    for (const Cut& cut : cuts) {
        recognizer.update(cut.gray);
        const int label = recognizer.getPrediction();
        const int picked = label >= 0 && label < recognizer.getUniquePersonCount() ? label % persons : -1;
        ++r.picks[picked];
        r.right += picked == person ? 1 : 0;
        ++r.frames;
    }
    // A tie for the most picks is no majority.
    int most = 0;
    for (const auto& [student, count] : r.picks) {
        if (count > most) most = count, r.majority = student;
        else if (count == most) r.majority = -1;
    }
    return r;
}

std::string describePicks(const PersonResult& r, const std::vector<std::string>& ids, int person) {
    std::ostringstream text;
    for (const auto& [student, count] : r.picks) {
        if (student == person) continue;
        text << " " << count << "x" << (student < 0 ? std::string("none") : ids[student]);
    }
    return text.str();
}

void evaluate(const Options& o, const std::vector<std::string>& ids) {
    FaceRecognizer recognizer;
    recognizer.setup(o.maxFaces, true, o.folder);
    const int persons = static_cast<int>(ids.size());
    const Crops crops = cutPersons(o, ids, o.evaluate, o.evalSuffix, true);
    std::printf("evaluation on %s/<id>%s in camera frames (%dx%d, faces 120/130/140 px wide, moved up to %.0f px):\n",
                o.evaluate.c_str(), o.evalSuffix.c_str(), trainFrames::frameWidth, trainFrames::frameHeight,
                evaluationMove);
    int right = 0, frames = 0, students = 0;
    for (int person = 0; person < persons; ++person) {
        const PersonResult r = evaluatePerson(recognizer, crops.byPerson[person], person, persons);
        right += r.right;
        frames += r.frames;
        students += r.majority == person ? 1 : 0;
        std::printf("  %2d %s %2d/%2d  majority %-4s%s |%s\n", person, ids[person].c_str(), r.right, r.frames,
                    r.majority < 0 ? "none" : ids[r.majority].c_str(), r.majority == person ? "   " : " x ",
                    describePicks(r, ids, person).c_str());
    }
    std::printf("frames right: %d of %d = %.1f%% (%d frame sets without a face found)\n", right, frames,
                frames > 0 ? 100.0 * right / frames : 0.0, crops.missed);
    std::printf("students right by majority: %d of %d\n", students, persons);
}

void build(const Options& o, const std::vector<std::string>& ids, const fs::path& dataRoot) {
    const auto start = Clock::now();
    const fs::path staging = dataRoot / ".train_faces-staging";
    fs::remove_all(staging);
    const double cropSeconds = buildFolder(o, ids, staging);
    const double trainSeconds = train(o, staging);
    install(o, staging, dataRoot);
    std::printf("summary: %zu persons, %d images, folder %s, %d tracker(s)\n", ids.size(), o.maxFaces,
                (dataRoot / o.folder).c_str(), o.workers);
    std::printf("summary: crops made in %.1f s, model trained and saved in %.1f s (%.0f MB), %.1f s in all\n",
                cropSeconds, trainSeconds, fs::file_size(dataRoot / modelName(o)) / 1e6, secondsSince(start));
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
