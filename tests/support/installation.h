#pragma once
// Helpers for the black-box tests: the installation as a separate program
// with its standard output and error captured, a copy of it beside a data
// folder of its own, a virtual display of its own and screenshots of it.

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using std::chrono::seconds;

inline const fs::path dataDir = fs::path(SOURCE_DIR) / "data";

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The non-empty lines of a text file (CR before LF dropped).
inline std::vector<std::string> nonEmptyLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

inline std::string quoted(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// The environment of this process with some variables set and some removed.
inline std::vector<std::string> environment(const std::vector<std::string>& set,
                                            const std::vector<std::string>& remove = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const std::string& r : remove) drop = drop || name == r;
        for (const std::string& s : set) drop = drop || name == s.substr(0, s.find('='));
        if (!drop) env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

// A running program with its standard output and error captured.
class Program {
public:
    explicit Program(const std::vector<std::string>& args, const std::vector<std::string>& env = environment({})) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        outFd = out[0];
        errFd = err[0];
        if (spawned != 0) {
            pid = -1;
            throw std::runtime_error("cannot start " + args[0]);
        }
    }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (outFd >= 0) close(outFd);
        if (errFd >= 0) close(errFd);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Reads until `done` holds for the output so far, or both streams end.
    // The limit only keeps a hung program from hanging the test run.
    bool readUntil(const std::function<bool(const std::string&)>& done, seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done(out)) {
            if (outFd < 0 && errFd < 0) return false;
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
            if (poll(fds, 2, 100) <= 0) continue;
            readFrom(fds[0], outFd, out);
            readFrom(fds[1], errFd, err);
        }
        return true;
    }

    // Reads until the output holds `text` (counted from `from`); its position, or npos.
    std::size_t waitFor(const std::string& text, seconds limit, std::size_t from = 0) {
        std::size_t at = std::string::npos;
        readUntil([&](const std::string& o) { return (at = o.find(text, from)) != std::string::npos; }, limit);
        return at;
    }

    // Keeps reading for a while, whatever comes.
    void readFor(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        readUntil([&](const std::string&) { return std::chrono::steady_clock::now() > end; }, seconds(600));
    }

    // Waits for the end of both streams and of the process; the exit status, or -1.
    int finish(seconds limit) {
        readUntil([](const std::string&) { return false; }, limit);
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void terminate() const { kill(pid, SIGTERM); }
    const std::string& output() const { return out; }
    const std::string& errors() const { return err; }

private:
    static void readFrom(const pollfd& p, int& fd, std::string& into) {
        if (fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
        } else {
            close(fd);
            fd = -1;
        }
    }

    pid_t pid = -1;
    int outFd = -1, errFd = -1;
    std::string out, err;
};

// A virtual display of its own (1920 x 1080), so that screenshots show one
// program only, whatever else runs beside the test.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr};
        const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            throw std::runtime_error("cannot start Xvfb");
        }
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) throw std::runtime_error("Xvfb gave no display number");
        name = ":" + number;
    }
    ~VirtualDisplay() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& display() const { return name; }

    // Runs xdotool with these arguments on the display; true when it succeeded.
    bool xdotool(const std::string& arguments) const {
        return std::system(("DISPLAY=" + name + " xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    }

    // The standard output of xdotool with these arguments on the display.
    std::string xdotoolOutput(const std::string& arguments) const {
        std::string text;
        FILE* pipe = popen(("DISPLAY=" + name + " xdotool " + arguments + " 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) return text;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
        pclose(pipe);
        return text;
    }

    // The installation window's size as "WIDTHxHEIGHT", or empty without the window.
    std::string windowSize() const {
        static const std::regex geometry(R"(Geometry: (\d+x\d+))");
        std::smatch match;
        const std::string text = xdotoolOutput("search --onlyvisible --name Ostravana getwindowgeometry");
        return std::regex_search(text, match, geometry) ? match[1].str() : std::string();
    }

    // A key (an xdotool key name) pressed and released in the installation's window.
    bool typeKey(const std::string& key) const {
        return xdotool("search --onlyvisible --name Ostravana windowfocus --sync") && xdotool("key " + key);
    }

    // Control+Alt+C typed into the installation's window.
    bool typeControlAltC() const {
        return xdotool("search --onlyvisible --name Ostravana windowfocus --sync") &&
               xdotool("keydown Control_L keydown Alt_L key c keyup Alt_L keyup Control_L");
    }

    // The whole screen, BGR; empty when it could not be taken.
    cv::Mat screenshot(const fs::path& file) const {
        const std::string command = "DISPLAY=" + name + " import -window root png:" + file.string() + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) return cv::Mat();
        return cv::imread(file.string(), cv::IMREAD_COLOR);
    }

private:
    pid_t pid = -1;
    std::string name;
};

// A copy of the installation: bin/ostravana beside a data folder that links
// to the demo data, with a settings folder of its own that starts empty (the
// demo's panel files stay out), so every setting starts at its default
// unless the test writes a panel file.
class Installation {
public:
    Installation() {
        std::string pattern = (fs::temp_directory_path() / "ostravana-e2e-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
        root = pattern;
        fs::create_directories(root / "bin");
        fs::create_directories(root / "data" / "GUIs");
        // A copy, not a link: the program finds its data folder beside its own file.
        fs::copy_file(OSTRAVANA_BINARY, root / "bin" / "ostravana");
        for (const auto& entry : fs::directory_iterator(dataDir)) {
            const std::string name = entry.path().filename().string();
            if (name == "GUIs" || name == "settings.xml" || name[0] == '.') continue;
            fs::create_symlink(entry.path(), root / "data" / name);
        }
    }
    ~Installation() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    void writeSettings(const std::string& file, const std::string& xml) const {
        std::ofstream(root / "data" / "GUIs" / file, std::ios::binary) << xml;
    }
    fs::path file(const std::string& name) const { return root / name; }
    fs::path dataEntry(const std::string& name) const { return root / "data" / name; }

    // Removes one entry of the data folder (a link to the demo data, or the
    // test's own); its path, where the test may put a file or folder of its own.
    fs::path removeEntry(const std::string& name) const {
        const fs::path entry = dataEntry(name);
        fs::remove_all(entry);
        return entry;
    }

    // Replaces a linked folder with one of its own holding links to the first
    // `count` entries of the demo folder (sorted, hidden ones left out); its path.
    fs::path ownFolder(const std::string& name, std::size_t count) const {
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(dataDir / name)) {
            if (entry.path().filename().string()[0] != '.') entries.push_back(entry.path());
        }
        std::sort(entries.begin(), entries.end());
        const fs::path folder = removeEntry(name);
        fs::create_directory(folder);
        for (std::size_t i = 0; i < std::min(count, entries.size()); ++i) {
            fs::create_symlink(entries[i], folder / entries[i].filename());
        }
        return folder;
    }

    // Starts the copy on the display, watching a recorded stream (a video
    // file or a folder of numbered frames) or, without one, no camera.
    Program run(const VirtualDisplay& display, const fs::path& stream = {}, bool loop = true) const {
        std::vector<std::string> set = {"DISPLAY=" + display.display()};
        std::vector<std::string> remove = {"KIT_CAMERA_SOURCE", "KIT_CAMERA_LOOP"};
        if (!stream.empty()) {
            set.push_back("KIT_CAMERA_SOURCE=" + stream.string());
            set.push_back(std::string("KIT_CAMERA_LOOP=") + (loop ? "1" : "0"));
        }
        return Program({(root / "bin" / "ostravana").string()}, environment(set, remove));
    }

private:
    fs::path root;
};

// A folder made read-only, with the files in it, for as long as the object
// lives. File modes do not stop root, so for root the folder and its files
// are made immutable as well (chattr +i, on file systems that support it).
// ok() tells whether this process can no longer create files in it.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(fs::path folder) : folder(std::move(folder)), asRoot(geteuid() == 0) {
        const fs::perms anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        for (const auto& entry : fs::directory_iterator(this->folder)) files.push_back(entry.path());
        for (const fs::path& f : files) fs::permissions(f, anyWrite, fs::perm_options::remove);
        fs::permissions(this->folder, anyWrite, fs::perm_options::remove);
        if (asRoot) chattr("+i");
    }
    ~ReadOnlyFolder() {
        if (asRoot) chattr("-i");
        std::error_code error;
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add, error);
        for (const fs::path& f : files) fs::permissions(f, fs::perms::owner_write, fs::perm_options::add, error);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ok() const {
        const fs::path probe = folder / ".write-probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return true;
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

private:
    void chattr(const std::string& flag) const {
        std::string command = "chattr " + flag + " '" + folder.string() + "'";
        for (const fs::path& f : files) command += " '" + f.string() + "'";
        [[maybe_unused]] const int status = std::system((command + " 2>/dev/null").c_str());
    }

    fs::path folder;
    bool asRoot;
    std::vector<fs::path> files;
};

// The output's lines, each stamped with the seconds since the watch began
// when it was first read.
class LineClock {
public:
    explicit LineClock(Program& program) : program(program), start(std::chrono::steady_clock::now()) {}

    // Reads for a while, stamping the new lines.
    void readFor(double s) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(s * 1000));
        while (std::chrono::steady_clock::now() < end) {
            program.readFor(std::chrono::milliseconds(50));
            stamp();
        }
    }

    // Reads until a line equal to `line` comes at or after index `from`; its
    // index, or -1 after `limit` seconds.
    int waitForLine(const std::string& line, double limit, int from = 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(limit * 1000));
        for (;;) {
            for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i) {
                if (lines[i].second == line) return i;
            }
            if (std::chrono::steady_clock::now() > end) return -1;
            readFor(0.05);
        }
    }

    double now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
    double at(int i) const { return lines.at(i).first; }
    int count(const std::string& line, int from = 0) const {
        int n = 0;
        for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i) n += lines[i].second == line;
        return n;
    }
    int size() const { return static_cast<int>(lines.size()); }

    // Every line with its time, for a failure message.
    std::string dump() const {
        std::ostringstream out;
        for (const auto& [t, line] : lines) out << t << "  " << line << "\n";
        return out.str();
    }

private:
    void stamp() {
        const std::string& out = program.output();
        std::size_t end;
        while ((end = out.find('\n', consumed)) != std::string::npos) {
            lines.emplace_back(now(), out.substr(consumed, end - consumed));
            consumed = end + 1;
        }
    }

    Program& program;
    std::chrono::steady_clock::time_point start;
    std::vector<std::pair<double, std::string>> lines;
    std::size_t consumed = 0;
};

// ---------------------------------------------------------------------------
// Reading the picture

constexpr int W = 1920, H = 1080;                          // the virtual display

inline void sleepFor(double s) {
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(s * 1000)));
}

// Start-up ends with the last line of the information text; false when it
// did not come.
inline bool waitForStartup(Program& program) {
    const std::vector<std::string> info = nonEmptyLines(dataDir / "infoText.txt");
    if (info.empty()) return false;
    const std::string lastLine = std::to_string(info.size() - 1) + " - " + info.back() + " - \n";
    return program.waitFor(lastLine, seconds(300)) != std::string::npos;
}

// The portraits in the installation's order (the sorted listing).
inline std::vector<fs::path> portraitFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dataDir / "portraits")) {
        if (entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The student of a London Set id: its portrait's place in the listing, or -1.
inline int studentOfId(const std::vector<fs::path>& portraits, const std::string& id) {
    for (std::size_t i = 0; i < portraits.size(); ++i) {
        if (portraits[i].filename().string().find("_" + id + ".") != std::string::npos) return static_cast<int>(i);
    }
    return -1;
}

// The portrait whose top part looks most like the screen's region.
inline int closestPortrait(const cv::Mat& screen, const cv::Rect& region, const std::vector<fs::path>& portraits) {
    int best = -1;
    double bestDistance = 1e300;
    for (std::size_t i = 0; i < portraits.size(); ++i) {
        const cv::Mat portrait = cv::imread(portraits[i].string(), cv::IMREAD_COLOR);
        if (portrait.cols < region.width || portrait.rows < region.height) continue;
        const double distance =
            cv::norm(screen(region), portrait(cv::Rect(0, 0, region.width, region.height)), cv::NORM_L1);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// The picked portrait at (91, H/2 + 82) in its own size, below its names.
inline cv::Rect pickedPortraitRegion() {
    const int top = H / 2 + 82 + 40;
    return cv::Rect(91, top, 467, H - top);
}

// The black square at the bottom left that marks a decided student.
inline bool decidedMarkShown(const cv::Mat& shot) {
    const cv::Vec3b p = shot.at<cv::Vec3b>(H - 3, 17);
    return p[0] < 60 && p[1] < 60 && p[2] < 60;
}

// Share of the region's pixels with a component below `below`: not near white.
inline double inkShare(const cv::Mat& image, const cv::Rect& region, int below = 200) {
    const cv::Mat part = image(region & cv::Rect(0, 0, image.cols, image.rows));
    int ink = 0;
    for (int y = 0; y < part.rows; ++y) {
        for (int x = 0; x < part.cols; ++x) {
            const cv::Vec3b p = part.at<cv::Vec3b>(y, x);
            ink += p[0] < below || p[1] < below || p[2] < below;
        }
    }
    return part.total() == 0 ? 0.0 : static_cast<double>(ink) / static_cast<double>(part.total());
}

}  // namespace e2e
