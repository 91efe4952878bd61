// The installation as a black box: bin/ostravana starts on the demo data
// folder (with its trained recognizer), prints its start-up lines in order and
// ends cleanly on SIGTERM; a copy without portraits stops with one clear error
// line.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The non-empty lines of a text file (CR before LF dropped).
std::vector<std::string> nonEmptyLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// A running program with its standard output and error captured.
class Program {
public:
    explicit Program(const std::string& exe) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        outFd = out[0];
        errFd = err[0];
        if (spawned != 0) throw std::runtime_error("cannot start " + exe);
    }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (outFd >= 0) close(outFd);
        if (errFd >= 0) close(errFd);
    }

    // Reads until `done` holds for the output so far, or both streams end.
    // The limit only keeps a hung program from hanging the test run.
    bool readUntil(const std::function<bool(const std::string&)>& done, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done(out)) {
            if (outFd < 0 && errFd < 0) return false;
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
            if (poll(fds, 2, 200) <= 0) continue;
            readFrom(fds[0], outFd, out);
            readFrom(fds[1], errFd, err);
        }
        return true;
    }

    // Waits for the end of both streams and of the process; the exit status, or -1.
    int finish(std::chrono::seconds limit) {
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

// Each pattern must match a later line than the one before.
void expectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& patterns,
                   const std::string& text) {
    std::size_t at = 0;
    for (const std::string& pattern : patterns) {
        const std::regex re(pattern);
        while (at < lines.size() && !std::regex_match(lines[at], re)) ++at;
        ASSERT_LT(at, lines.size()) << "no line matching \"" << pattern << "\" in order:\n" << text;
        ++at;
    }
}

std::string quoted(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

const fs::path dataDir = fs::path(SOURCE_DIR) / "data";

}  // namespace

TEST(InstallationStartup, PrintsItsStartupLinesInOrderAndEndsOnSigterm) {
    ASSERT_TRUE(fs::is_directory(dataDir / "portraits")) << "run tools/demo-data.sh first";
    ASSERT_TRUE(fs::exists(dataDir / "model_eigen_500_Pemdrix_rot+crop.yml")) << "run tools/demo-data.sh first";
    const std::vector<std::string> info = nonEmptyLines(dataDir / "infoText.txt");
    ASSERT_GE(info.size(), 29u);
    const std::string lastLine = std::to_string(info.size() - 1) + " - " + info.back() + " - \n";

    Program program(OSTRAVANA_BINARY);
    ASSERT_TRUE(program.readUntil(
        [&](const std::string& out) { return out.find(lastLine) != std::string::npos; }, std::chrono::seconds(300)))
        << program.output() << program.errors();
    program.terminate();
    EXPECT_EQ(program.finish(std::chrono::seconds(60)), 0) << program.errors();

    const std::vector<std::string> lines = splitLines(program.output());
    std::smatch rotation;
    const std::string text = program.output();
    ASSERT_TRUE(std::regex_search(text, rotation, std::regex(R"(\ncamRotateAmt (-?\d+)\n)"))) << text;
    const int turns = std::stoi(rotation[1]);

    std::vector<std::string> patterns = {
        quoted("[notice ] versionNum v_25"),
        "name 0 .*:",
        "name 42 .*:",
        "done loadStudentNames",
        quoted("imageGrid::setup "),
        quoted("[notice ] oneImage setup() dataPath ") + ".*/data/ ",
        "done oneImage::setup",
        "loaded guis",
        quoted("[notice ] bFlip ") + "[01]",
        quoted("[notice ] bMirror ") + "[01]",
        "done load gui",
        quoted("[notice ] list all devices"),
        quoted("[notice ] found ") + "\\d+ cameras attached",
        "camRotateAmt -?\\d+",
    };
    if (turns == 1 || turns == 3) patterns.push_back("camera in portrait mode with");
    patterns.push_back(quoted("[notice ] loaded fonts helveticaCondBoldSmall + etc"));
    patterns.push_back("t_cut \\d+");
    patterns.push_back("lookUpTable\\.size \\d+");
    patterns.push_back(quoted("resetFaces() "));
    patterns.push_back("load info text");
    for (std::size_t i = 0; i < info.size(); ++i) patterns.push_back(quoted(std::to_string(i) + " - " + info[i] + " - "));
    expectInOrder(lines, patterns, text);
    EXPECT_EQ(program.errors().find("[ fatal ]"), std::string::npos) << program.errors();
}

TEST(InstallationStartup, WithoutPortraitsStopsWithOneClearErrorLine) {
    std::string pattern = (fs::temp_directory_path() / "ostravana-e2e-XXXXXX").string();
    const fs::path root = mkdtemp(pattern.data());
    fs::create_directories(root / "bin");
    fs::create_directories(root / "data");
    // A copy, not a link: the program finds its data folder beside its own file.
    fs::copy_file(OSTRAVANA_BINARY, root / "bin" / "ostravana");
    for (const char* file : {"names.txt", "infoText.txt", "HELVETICALTSTD-COND.ttf", "HELVETICALTSTD-BOLDCOND.ttf"}) {
        if (fs::exists(dataDir / file)) fs::copy_file(dataDir / file, root / "data" / file);
    }

    Program program((root / "bin" / "ostravana").string());
    const int status = program.finish(std::chrono::seconds(120));
    fs::remove_all(root);

    EXPECT_GT(status, 0) << "ends by itself with an error status";
    const std::vector<std::string> errors = splitLines(program.errors());
    ASSERT_EQ(errors.size(), 1u) << program.errors();
    EXPECT_NE(errors[0].find("[ fatal ]"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find((root / "data" / "portraits").string()), std::string::npos) << errors[0];
    EXPECT_EQ(program.output().find("done oneImage::setup"), std::string::npos) << "stops before anything else";
}
