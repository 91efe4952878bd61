// The installation as a black box: bin/ostravana starts on the demo data
// folder (with its trained recognizer), prints its start-up lines in order and
// ends cleanly on SIGTERM; a copy without portraits stops with one clear error
// line.

#include "installation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using e2e::Program;
using e2e::quoted;
using e2e::splitLines;
namespace fs = std::filesystem;
// A reference to the shared e2e data folder, so both tests below read and copy the same demo data
// as the e2e helpers.
const fs::path& dataDir = e2e::dataDir;

// Each pattern must match a later line than the one before.
void expectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& patterns,
                   const std::string& text) {
    // The search position carries over from one pattern to the next, so each pattern is looked for
    // only after the line that matched the one before, and one line can never satisfy two
    // patterns.
    std::size_t at = 0;
    for (const std::string& pattern : patterns) {
        // std::regex_match must cover the whole line, so a pattern such as "name 0 .*:" needs the
        // line to end in a colon.
        const std::regex re(pattern);
        while (at < lines.size() && !std::regex_match(lines[at], re)) ++at;
        // A fatal assertion here returns only from this helper; the caller's later check on the
        // error stream still runs.
        ASSERT_LT(at, lines.size()) << "no line matching \"" << pattern << "\" in order:\n" << text;
        ++at;
    }
}

}  // namespace

TEST(InstallationStartup, PrintsItsStartupLinesInOrderAndEndsOnSigterm) {
    ASSERT_TRUE(fs::is_directory(dataDir / "portraits")) << "run tools/demo-data.sh first";
    ASSERT_TRUE(fs::exists(dataDir / "model_eigen_500_Pemdrix_rot+crop.yml")) << "run tools/demo-data.sh first";
    const std::vector<std::string> info = e2e::nonEmptyLines(dataDir / "infoText.txt");
    ASSERT_GE(info.size(), 29u);
    // The last information line closes the start-up output. With 30 entries it reads "29 - <text>
    // - " plus a newline, and the program is read until it appears.
    const std::string lastLine = std::to_string(info.size() - 1) + " - " + info.back() + " - \n";

    Program program({OSTRAVANA_BINARY});
    // Start-up can be slow, so the output is read for up to 300 s before the test gives up.
    ASSERT_TRUE(program.readUntil(
        [&](const std::string& out) { return out.find(lastLine) != std::string::npos; }, std::chrono::seconds(300)))
        << program.output() << program.errors();
    program.terminate();
    EXPECT_EQ(program.finish(std::chrono::seconds(60)), 0) << program.errors();

    const std::vector<std::string> lines = splitLines(program.output());
    std::smatch rotation;
    const std::string text = program.output();
    // Newlines on both sides make the match a whole line. The captured value decides below whether
    // the portrait-mode line is expected.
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
    // Only the values 1 and 3 add the portrait-mode line; 0, 2 and any other value leave it out of
    // the expected order.
    if (turns == 1 || turns == 3) patterns.push_back("camera in portrait mode with");
    patterns.push_back(quoted("[notice ] loaded fonts helveticaCondBoldSmall + etc"));
    patterns.push_back("t_cut \\d+");
    patterns.push_back("lookUpTable\\.size \\d+");
    patterns.push_back(quoted("resetFaces() "));
    patterns.push_back("load info text");
    // Every information line is expected in file order, each with its index and the " - "
    // separators.
    for (std::size_t i = 0; i < info.size(); ++i) patterns.push_back(quoted(std::to_string(i) + " - " + info[i] + " - "));
    expectInOrder(lines, patterns, text);
    EXPECT_EQ(program.errors().find("[ fatal ]"), std::string::npos) << program.errors();
}

TEST(InstallationStartup, WithoutPortraitsStopsWithOneClearErrorLine) {
    // mkdtemp replaces the trailing XXXXXX in place, so the template has to be a writable string.
    // The returned path names a freshly made folder.
    std::string pattern = (fs::temp_directory_path() / "ostravana-e2e-XXXXXX").string();
    const fs::path root = mkdtemp(pattern.data());
    fs::create_directories(root / "bin");
    fs::create_directories(root / "data");
    // A copy, not a link: the program finds its data folder beside its own file.
    fs::copy_file(OSTRAVANA_BINARY, root / "bin" / "ostravana");
    // Names, info text and fonts are copied when they exist, so the portraits folder is the thing
    // that is missing.
    for (const char* file : {"names.txt", "infoText.txt", "HELVETICALTSTD-COND.ttf", "HELVETICALTSTD-BOLDCOND.ttf"}) {
        if (fs::exists(dataDir / file)) fs::copy_file(dataDir / file, root / "data" / file);
    }

    Program program({(root / "bin" / "ostravana").string()});
    // There is no terminate call: the program has to stop by itself within 120 s.
    const int status = program.finish(std::chrono::seconds(120));
    // The folder is removed before any assertion can return early. root is still used below, only
    // as text.
    fs::remove_all(root);

    EXPECT_GT(status, 0) << "ends by itself with an error status";
    const std::vector<std::string> errors = splitLines(program.errors());
    // Exactly one line on the error stream; the checks below require it to be fatal and to name
    // the missing portraits path.
    ASSERT_EQ(errors.size(), 1u) << program.errors();
    EXPECT_NE(errors[0].find("[ fatal ]"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find((root / "data" / "portraits").string()), std::string::npos) << errors[0];
    EXPECT_EQ(program.output().find("done oneImage::setup"), std::string::npos) << "stops before anything else";
}
