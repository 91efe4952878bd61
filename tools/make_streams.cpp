// make_streams: writes recorded camera streams (640x480 MJPG .avi, 30 fps)
// from the shared face photographs, for the tests and for running the
// installation without a camera (KIT_CAMERA_SOURCE).
//
// A face photo is scaled to a face-sized patch, blended through a soft oval
// onto a background photo and moved by a smooth random walk of a few pixels
// per frame. With --sideways the scene is composed upright at 480x640 and
// turned a quarter counter-clockwise, as a camera mounted on its side sees it.

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFps = 30;
constexpr int kFrameWidth = 640, kFrameHeight = 480;

struct Options {
    std::string data = SHARED_DATA_DIR;
    std::string out;
    std::string kind = "demo";
    std::string face;                                      // first face photo; chosen by seed when empty
    std::string background;                                // chosen by seed when empty
    double seconds = -1;                                   // -1: the kind's own length
    bool sideways = false;
    uint32_t seed = 1;
    int quality = 0;                                       // 0: FFmpeg's encoder; else OpenCV's at this quality
    int faceWidth = 130;                                   // wanted face width in pixels
    double faceFraction = 0.36;                            // face width / photo width (London photos)
};

void usage() {
    std::cerr
        << "usage: make_streams --out <file.avi> [--kind demo|face|still|two-faces|absent]\n"
           "                    [--data <shared data folder>] [--face <photo>] [--background <photo>]\n"
           "                    [--seconds N] [--sideways] [--seed N] [--quality 1-100]\n"
           "                    [--face-width PIXELS] [--face-fraction F]\n"
           "  demo:      no face 14 s, a face 14 s, no face 12 s, another face 8 s, no face 2 s,\n"
           "             a third face 3 s joined by a fourth for 5 s, no face 2 s (60 s)\n"
           "  face:      one face with small moves (10 s)\n"
           "  still:     one face that never moves, every frame the same bytes (5 s)\n"
           "  two-faces: one face for 3 s, then a second appears while the first stays (10 s)\n"
           "  absent:    the background alone (5 s)\n"
           "  --quality: use OpenCV's own MJPG encoder at this JPEG quality instead of FFmpeg's\n"
           "  --face-fraction: the face's width as a share of the photo's width (0.36 suits the\n"
           "                   London photos; use about 0.6 for camera/lisa close-ups)\n";
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--data") o.data = value();
        else if (arg == "--out") o.out = value();
        else if (arg == "--kind") o.kind = value();
        else if (arg == "--face") o.face = value();
        else if (arg == "--background") o.background = value();
        else if (arg == "--seconds") o.seconds = std::stod(value());
        else if (arg == "--sideways") o.sideways = true;
        else if (arg == "--seed") o.seed = static_cast<uint32_t>(std::stoul(value()));
        else if (arg == "--quality") o.quality = std::clamp(std::stoi(value()), 1, 100);
        else if (arg == "--face-width") o.faceWidth = std::stoi(value());
        else if (arg == "--face-fraction") o.faceFraction = std::stod(value());
        else if (arg == "--help" || arg == "-h") return false;
        else throw std::invalid_argument("unknown argument " + arg);
    }
    if (o.out.empty()) throw std::invalid_argument("--out is required");
    static const char* kinds[] = {"demo", "face", "still", "two-faces", "absent"};
    if (std::none_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return o.kind == k; }))
        throw std::invalid_argument("unknown kind " + o.kind);
    return true;
}

// ---------------------------------------------------------------------------
// Deterministic randomness: the same seed gives the same stream everywhere.

class Random {
public:
    explicit Random(uint32_t seed) : engine(seed) {}
    double uniform() { return (engine() >> 8) * (1.0 / 16777216.0); }   // [0, 1)
    double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    std::size_t index(std::size_t n) { return std::min(n - 1, static_cast<std::size_t>(uniform() * n)); }

private:
    std::mt19937 engine;
};

// A smooth random walk around the origin: velocity with damping and a pull back.
struct Walk {
    double x = 0, y = 0, vx = 0, vy = 0;
    void step(Random& rnd) {
        vx = 0.8 * vx - 0.03 * x + rnd.between(-1.0, 1.0);
        vy = 0.8 * vy - 0.03 * y + rnd.between(-0.8, 0.8);
        x = std::clamp(x + vx, -30.0, 30.0);
        y = std::clamp(y + vy, -20.0, 20.0);
    }
};

// ---------------------------------------------------------------------------
// Pictures

cv::Mat loadPhoto(const std::string& path) {
    cv::Mat photo = cv::imread(path, cv::IMREAD_COLOR);
    if (photo.empty()) throw std::runtime_error("cannot read " + path);
    return photo;
}

std::vector<std::string> jpegsIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec))
        if (item.path().extension() == ".jpg") files.push_back(item.path().string());
    std::sort(files.begin(), files.end());
    if (files.empty()) throw std::runtime_error("no .jpg photos in " + folder);
    return files;
}

// Scales and centre-crops the background so that it fills the canvas; a slight
// blur keeps the focus on the face and the stream compact.
cv::Mat fillCanvas(const cv::Mat& photo, cv::Size canvas) {
    double scale = std::max(canvas.width / double(photo.cols), canvas.height / double(photo.rows));
    cv::Mat scaled;
    cv::resize(photo, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::Rect crop((scaled.cols - canvas.width) / 2, (scaled.rows - canvas.height) / 2, canvas.width, canvas.height);
    cv::Mat out;
    cv::GaussianBlur(scaled(crop), out, cv::Size(0, 0), 2.5);
    return out;
}

// A face photo scaled so that its face is about `faceWidth` pixels wide, with
// a soft oval mask around the head.
struct FacePatch {
    std::string name;
    cv::Mat pixels;                                        // CV_32FC3
    cv::Mat mask;                                          // CV_32FC3, 0..1
    cv::Point2d faceCentre;                                // within the patch
};

FacePatch makePatch(const std::string& path, const Options& o) {
    cv::Mat photo = loadPhoto(path);
    double scale = o.faceWidth / (o.faceFraction * photo.cols);
    cv::Mat scaled;
    cv::resize(photo, scaled, cv::Size(), scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
    FacePatch patch;
    patch.name = fs::path(path).filename().string();
    scaled.convertTo(patch.pixels, CV_32FC3);
    // Head and shoulders: an oval for the head, a wide one for the shoulders
    // that fades out towards the bottom of the patch.
    const double w = scaled.cols, h = scaled.rows;
    cv::Mat mask(scaled.size(), CV_32FC1, cv::Scalar(0));
    cv::ellipse(mask, cv::Point(int(w * 0.5), int(h * 0.45)), cv::Size(int(w * 0.25), int(h * 0.36)), 0, 0, 360,
                cv::Scalar(1), -1);
    cv::ellipse(mask, cv::Point(int(w * 0.5), int(h * 1.02)), cv::Size(int(w * 0.44), int(h * 0.26)), 0, 0, 360,
                cv::Scalar(1), -1);
    cv::GaussianBlur(mask, mask, cv::Size(0, 0), w * 0.025);
    const int fadeRows = int(h * 0.15);
    for (int r = 0; r < fadeRows; ++r) mask.row(scaled.rows - 1 - r) *= r / double(fadeRows);
    cv::cvtColor(mask, patch.mask, cv::COLOR_GRAY2BGR);
    patch.faceCentre = cv::Point2d(scaled.cols * 0.5, scaled.rows * 0.52);
    return patch;
}

// Blends the patch into the canvas with its face centre at `at`; clipped at the borders.
void paste(cv::Mat& canvas, const FacePatch& patch, cv::Point2d at) {
    cv::Point origin(int(std::lround(at.x - patch.faceCentre.x)), int(std::lround(at.y - patch.faceCentre.y)));
    cv::Rect placed(origin, patch.pixels.size());
    cv::Rect visible = placed & cv::Rect(0, 0, canvas.cols, canvas.rows);
    if (visible.empty()) return;
    cv::Rect inPatch(visible.tl() - origin, visible.size());
    cv::Mat target;
    canvas(visible).convertTo(target, CV_32FC3);
    cv::Mat m = patch.mask(inPatch);
    cv::Mat blended = target + m.mul(patch.pixels(inPatch) - target);
    blended.convertTo(canvas(visible), CV_8UC3);
}

// ---------------------------------------------------------------------------
// Scenario: a list of stretches, each with the faces present.

struct Actor {
    FacePatch patch;
    cv::Point2d home;
    bool moves = true;
    Walk walk;
};

struct Stretch {
    int frames;
    std::vector<int> actors;
};

struct Scenario {
    std::vector<Actor> actors;
    std::vector<Stretch> stretches;
};

int framesFor(double seconds) {
    return std::max(1, int(std::lround(seconds * kFps)));
}

// Face photos for the scenario: --face first, then distinct London photos chosen by the seed.
std::vector<std::string> pickFaces(const Options& o, Random& rnd, std::size_t count) {
    std::vector<std::string> pool = jpegsIn(o.data + "/london/neutral");
    std::vector<std::string> picked;
    if (!o.face.empty()) picked.push_back(o.face);
    while (picked.size() < count) {
        std::string candidate = pool[rnd.index(pool.size())];
        if (std::find(picked.begin(), picked.end(), candidate) == picked.end()) picked.push_back(candidate);
    }
    return picked;
}

Scenario buildScenario(const Options& o, Random& rnd, cv::Size canvas) {
    const double w = canvas.width, h = canvas.height;
    const bool portrait = canvas.height > canvas.width;
    const cv::Point2d single(w * 0.5 + rnd.between(-40, 40), h * 0.48 + rnd.between(-20, 20));
    const cv::Point2d left = portrait ? cv::Point2d(w * 0.32, h * 0.30) : cv::Point2d(w * 0.27, h * 0.45);
    const cv::Point2d right = portrait ? cv::Point2d(w * 0.66, h * 0.70) : cv::Point2d(w * 0.73, h * 0.52);
    const double total = o.seconds;

    Scenario s;
    auto addActors = [&](std::size_t n, std::vector<cv::Point2d> homes) {
        std::vector<std::string> faces = pickFaces(o, rnd, n);
        for (std::size_t i = 0; i < n; ++i) s.actors.push_back({makePatch(faces[i], o), homes[i], true, Walk()});
    };
    if (o.kind == "absent") {
        s.stretches = {{framesFor(total > 0 ? total : 5), {}}};
    } else if (o.kind == "face") {
        addActors(1, {single});
        s.stretches = {{framesFor(total > 0 ? total : 10), {0}}};
    } else if (o.kind == "still") {
        addActors(1, {single});
        s.actors[0].moves = false;
        s.stretches = {{framesFor(total > 0 ? total : 5), {0}}};
    } else if (o.kind == "two-faces") {
        addActors(2, {left, right});
        int all = framesFor(total > 0 ? total : 10);
        int alone = std::min(all, framesFor(3));
        s.stretches = {{alone, {0}}, {all - alone, {0, 1}}};
    } else if (o.kind == "demo") {
        addActors(4, {single, single, left, right});
        // Long enough absences for the idle cycle to show after the start
        // screen and to come back once a viewer has gone (5 s without a face).
        s.stretches = {{framesFor(14), {}}, {framesFor(14), {0}}, {framesFor(12), {}},   {framesFor(8), {1}},
                       {framesFor(2), {}},  {framesFor(3), {2}},  {framesFor(5), {2, 3}}, {framesFor(2), {}}};
        if (total > 0) {                                   // cut at the wanted length
            int remaining = framesFor(total);
            for (auto& st : s.stretches) {
                st.frames = std::min(st.frames, remaining);
                remaining -= st.frames;
            }
            s.stretches.erase(std::remove_if(s.stretches.begin(), s.stretches.end(),
                                             [](const Stretch& st) { return st.frames <= 0; }),
                              s.stretches.end());
        }
    } else {
        throw std::invalid_argument("unknown kind " + o.kind);
    }
    return s;
}

// ---------------------------------------------------------------------------

// FFmpeg's MJPG encoder makes files about half the size of OpenCV's own, but
// its rate control varies the quality from frame to frame. OpenCV's encoder is
// used for the still kind (identical frames stay identical), when a quality is
// asked for, or when FFmpeg is missing.
std::string openWriter(cv::VideoWriter& writer, const Options& o) {
    const int fourcc = cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
    const cv::Size size(kFrameWidth, kFrameHeight);
    bool exactRepeats = o.kind == "still";
    if (o.quality == 0 && !exactRepeats && writer.open(o.out, cv::CAP_FFMPEG, fourcc, kFps, size)) return "FFmpeg";
    if (!writer.open(o.out, cv::CAP_OPENCV_MJPEG, fourcc, kFps, size)) throw std::runtime_error("cannot write " + o.out);
    int quality = o.quality == 0 ? 50 : o.quality;
    writer.set(cv::VIDEOWRITER_PROP_QUALITY, quality);
    return "OpenCV, quality " + std::to_string(quality);
}

std::string describe(const Scenario& s, const Stretch& st) {
    if (st.actors.empty()) return "no face";
    std::string text;
    for (int a : st.actors) text += (text.empty() ? "" : " + ") + s.actors[std::size_t(a)].patch.name;
    return text;
}

int writeStream(const Options& o) {
    Random rnd(o.seed);
    const cv::Size canvas = o.sideways ? cv::Size(kFrameHeight, kFrameWidth) : cv::Size(kFrameWidth, kFrameHeight);
    std::string bgPath = o.background;
    if (bgPath.empty()) {
        std::vector<std::string> backgrounds = jpegsIn(o.data + "/backgrounds");
        bgPath = backgrounds[rnd.index(backgrounds.size())];
    }
    const cv::Mat background = fillCanvas(loadPhoto(bgPath), canvas);
    Scenario scenario = buildScenario(o, rnd, canvas);

    cv::VideoWriter writer;
    std::string encoder = openWriter(writer, o);

    std::printf("%s: %s, background %s%s\n", o.out.c_str(), o.kind.c_str(), fs::path(bgPath).filename().c_str(),
                o.sideways ? ", sideways (turned a quarter counter-clockwise)" : "");
    int written = 0;
    cv::Mat scene, frame;
    for (const Stretch& st : scenario.stretches) {
        std::printf("  %6.2f - %6.2f s  %s\n", written / double(kFps), (written + st.frames) / double(kFps),
                    describe(scenario, st).c_str());
        for (int k = 0; k < st.frames; ++k, ++written) {
            background.copyTo(scene);
            for (int a : st.actors) {
                Actor& actor = scenario.actors[std::size_t(a)];
                if (actor.moves) actor.walk.step(rnd);
                paste(scene, actor.patch, actor.home + cv::Point2d(actor.walk.x, actor.walk.y));
            }
            if (o.sideways)
                cv::rotate(scene, frame, cv::ROTATE_90_COUNTERCLOCKWISE);
            else
                frame = scene;
            writer.write(frame);
        }
    }
    writer.release();
    std::error_code ec;
    auto bytes = fs::file_size(o.out, ec);
    std::printf("wrote %s: %d frames of %dx%d MJPG (%s) at %d fps (%.1f s), %.2f MB\n", o.out.c_str(), written,
                kFrameWidth, kFrameHeight, encoder.c_str(), kFps, written / double(kFps), ec ? 0.0 : bytes / 1e6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        if (!parse(argc, argv, options)) {
            usage();
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "make_streams: " << e.what() << "\n";
        usage();
        return 2;
    }
    try {
        return writeStream(options);
    } catch (const std::exception& e) {
        std::cerr << "make_streams: " << e.what() << "\n";
        return 1;
    }
}
