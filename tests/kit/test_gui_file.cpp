// Panel files: name escaping, value text, the loading and saving rules, values
// that are not finite numbers, and the temporary files of saves cut short.

#include "kit_files.h"
#include "ofFileUtils.h"
#include "ofxGui.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kittest::readText;
using kittest::writeText;

// Collects only the names, not full paths, and sorts them, so a test can compare a folder's
// contents with a fixed vector whatever order the directory iteration gives; it does not descend
// into subfolders.
std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder per test, removed afterwards.
class PanelFileTest : public ::testing::Test {
protected:
    // Turns a bare name into a path string inside this test's own temporary folder, so no test
    // touches another's files.
    std::string file(const std::string& name) const { return temp.file(name); }

    // Declared before folder on purpose: members are built in declaration order, so temp exists by
    // the time folder reads its path.
    kittest::TempFolder temp{"kit_gui_file"};
    const fs::path folder = temp.path();
};

// A panel like the program's tracking panel: an int, a float and a bool.
struct TrackingPanel {
    // The label holds a space, so the saved element is named rotate_cam, not "rotate cam"; range 0
    // to 3, default 1.
    ofParameter<int> rotate{"rotate cam", 1, 0, 3};
    ofParameter<float> tolerance{"tolerance", 0.1f, 0.1f, 1.0f};
    ofParameter<bool> mirror{"mirror", false};
    ofxPanel panel;

    // Every panel built here saves under a root element named after the escaped panel name,
    // "tracking" by default, so two instances given different names can share one file.
    explicit TrackingPanel(const std::string& name = "tracking") {
        // The name passed to setup is replaced by setName on the next line; the saved root element
        // follows the name set last.
        panel.setup("", "settings.xml", 10, 10);
        panel.setName(name);
        panel.add(rotate);
        panel.add(tolerance);
        panel.add(mirror);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Each row's label names its test case, as gtest and ctest list it.
template <class Row>
std::string rowLabel(const ::testing::TestParamInfo<Row>& info) {
    // gtest appends this label to each instantiated test's name, so each label must stay letters,
    // digits and underscores.
    return info.param.label;
}

// ---------------------------------------------------------------------------
// Escaping

struct EscapeCase {
    std::string label;
    std::string name;
    std::string escaped;
};
// Lets gtest show a failing row as its quoted input name instead of the struct's raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class EscapeNameTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeNameTest, ReplacesReservedCharacters) {
    EXPECT_EQ(ofxGuiEscapeName(GetParam().name), GetParam().escaped);
}

// Each reserved character turns into exactly one underscore, with no collapsing: "Vurano v_25"
// keeps its own underscore beside the new one and gives "Vurano_v_25". Colon, dash and plus pass
// through unchanged, and an empty name becomes "UnknownName".
INSTANTIATE_TEST_SUITE_P(Names, EscapeNameTest,
                         ::testing::Values(EscapeCase{"space", "rotate cam", "rotate_cam"},
                                           EscapeCase{"space_beside_underscore", "Vurano v_25", "Vurano_v_25"},
                                           EscapeCase{"two_words", "live portrait", "live_portrait"},
                                           EscapeCase{"every_reserved_character", "<>{}[],()/\\.#", "_____________"},
                                           EscapeCase{"space_dot_and_hash", "a b.c#d", "a_b_c_d"},
                                           EscapeCase{"nothing_to_replace", "livePortrait_x", "livePortrait_x"},
                                           EscapeCase{"colon_dash_and_plus_kept", "a:b-c+d", "a:b-c+d"},
                                           EscapeCase{"empty_name", "", "UnknownName"}),
                         rowLabel<EscapeCase>);

// ---------------------------------------------------------------------------
// Saving

TEST_F(PanelFileTest, PanelDefaults) {
    ofxPanel panel;
    // The width is already 200 before setup is called.
    EXPECT_EQ(panel.getWidth(), 200);
    panel.setup("Vurano v_25", "settings.xml", 10, 20);
    EXPECT_EQ(panel.getName(), "Vurano v_25");
    EXPECT_EQ(panel.getPosition(), glm::vec3(10, 20, 0));
}

TEST_F(PanelFileTest, FreshSaveWritesOneElementPerSettingInOrder) {
    TrackingPanel p;
    ASSERT_TRUE(p.panel.saveToFile(file("gui_tracking.xml")));
    // The exact text pins the format: an XML declaration, a root named after the escaped panel
    // name, and one tab-indented child per setting in the order they were added.
    EXPECT_EQ(readText(file("gui_tracking.xml")),
              "<?xml version=\"1.0\"?>\n"
              "<tracking>\n"
              "\t<rotate_cam>1</rotate_cam>\n"
              "\t<tolerance>0.1</tolerance>\n"
              "\t<mirror>0</mirror>\n"
              "</tracking>\n");
}

// A panel with no setup and no settings saves a self-closing UnknownName root; saving again over
// that file gives the same bytes, so repeated saves stay stable.
TEST_F(PanelFileTest, NeverSetUpPanelWritesEmptyUnknownName) {
    ofxPanel usbCam;
    const std::string expected = "<?xml version=\"1.0\"?>\n<UnknownName />\n";
    ASSERT_TRUE(usbCam.saveToFile(file("gui_usbCam.xml")));
    EXPECT_EQ(readText(file("gui_usbCam.xml")), expected);
    ASSERT_TRUE(usbCam.saveToFile(file("gui_usbCam.xml")));
    EXPECT_EQ(readText(file("gui_usbCam.xml")), expected);
}

struct FloatTextCase {
    std::string label;
    float value;
    std::string text;
};
void PrintTo(const FloatTextCase& c, std::ostream* out) { *out << c.text; }

class FloatTextTest : public PanelFileTest, public ::testing::WithParamInterface<FloatTextCase> {};

// Six significant digits, so a value may come back rounded.
TEST_P(FloatTextTest, WrittenAsAStreamWritesAndReadBack) {
    // The wide range keeps every row's value, including 1234567, inside the setting's bounds.
    ofParameter<float> value{"value", GetParam().value, -1e9f, 1e9f};
    ofxPanel panel;
    panel.setup("p");
    panel.add(value);
    ASSERT_TRUE(panel.saveToFile(file("f.xml")));
    EXPECT_NE(readText(file("f.xml")).find("<value>" + GetParam().text + "</value>"), std::string::npos)
        << readText(file("f.xml"));
    // Changing the value before loading makes the load visible: it must bring back the parsed
    // text, e.g. "1.23457e+06" reads back as 1234570, not the original 1234567.
    value = 12345.0f;
    ASSERT_TRUE(panel.loadFromFile(file("f.xml")));
    EXPECT_FLOAT_EQ(value.get(), std::stof(GetParam().text));
}

// 0.2075 has no exact binary form, yet six significant digits still print it as "0.2075"; 1e-05
// switches to exponent form, and 1234567 loses its last digit.
INSTANTIATE_TEST_SUITE_P(Floats, FloatTextTest,
                         ::testing::Values(FloatTextCase{"a_tenth", 0.1f, "0.1"},
                                           FloatTextCase{"two_decimals", 2.43f, "2.43"},
                                           FloatTextCase{"four_decimals_exact_in_binary", 0.8125f, "0.8125"},
                                           FloatTextCase{"four_decimals_inexact_in_binary", 0.2075f, "0.2075"},
                                           FloatTextCase{"small_in_exponent_form", 1e-05f, "1e-05"},
                                           FloatTextCase{"whole_number", 5.0f, "5"},
                                           FloatTextCase{"negative", -0.5f, "-0.5"},
                                           FloatTextCase{"large_rounded_to_six_digits", 1234567.0f, "1.23457e+06"}),
                         rowLabel<FloatTextCase>);

TEST_F(PanelFileTest, IntsInDecimalAndBoolsAsZeroAndOne) {
    // The default of -1 lies below the minimum of 0 and is still written as -1, so a save does not
    // clamp.
    ofParameter<int> stage{"zoomStage", -1, 0, 5};
    ofParameter<bool> on{"showCamera", true};
    ofxPanel panel;
    panel.setup("gridMovement");
    panel.add(stage);
    panel.add(on);
    ASSERT_TRUE(panel.saveToFile(file("g.xml")));
    std::string text = readText(file("g.xml"));
    EXPECT_NE(text.find("<zoomStage>-1</zoomStage>"), std::string::npos) << text;
    EXPECT_NE(text.find("<showCamera>1</showCamera>"), std::string::npos) << text;
}

// The existing file mixes another top-level element, a comment, an unknown child and settings in a
// different order.
TEST_F(PanelFileTest, SaveUpdatesInPlaceAndKeepsOtherContent) {
    writeText(file("t.xml"),
              "<?xml version=\"1.0\"?>\n"
              "<other><x>1</x></other>\n"
              "<!-- kept -->\n"
              "<tracking>\n"
              "  <mirror>1</mirror>\n"
              "  <unknown>7</unknown>\n"
              "  <rotate_cam>3</rotate_cam>\n"
              "</tracking>\n");
    TrackingPanel p;
    ASSERT_TRUE(p.panel.saveToFile(file("t.xml")));
    // The save keeps the other element and the comment, rewrites indentation as tabs, updates
    // mirror and rotate_cam where they stand, keeps unknown, and appends the missing tolerance
    // last.
    EXPECT_EQ(readText(file("t.xml")),
              "<?xml version=\"1.0\"?>\n"
              "<other>\n\t<x>1</x>\n</other>\n"
              "<!-- kept -->\n"
              "<tracking>\n"
              "\t<mirror>0</mirror>\n"
              "\t<unknown>7</unknown>\n"
              "\t<rotate_cam>1</rotate_cam>\n"
              "\t<tolerance>0.1</tolerance>\n"
              "</tracking>\n");
}

// The file holds only the element of another panel name, so the load finds no matching root and
// fails.
TEST_F(PanelFileTest, AnotherVersionsElementIsIgnoredThenKeptBesideTheNewOne) {
    const std::string old = "<Vurano_v_24>\n\t<fps>30</fps>\n</Vurano_v_24>\n";
    writeText(file("gui_main.xml"), old);
    ofParameter<int> fps{"fps", 0, 0, 120};
    ofxPanel main;
    main.setup("");
    main.setName("Vurano v_25");
    main.add(fps);

    EXPECT_FALSE(main.loadFromFile(file("gui_main.xml")));
    // A failed load leaves fps at its value of 0.
    EXPECT_EQ(fps.get(), 0);

    fps = 60;
    // The new root is appended after the old one, which stays byte for byte.
    ASSERT_TRUE(main.saveToFile(file("gui_main.xml")));
    EXPECT_EQ(readText(file("gui_main.xml")),
              "<?xml version=\"1.0\"?>\n" + old + "<Vurano_v_25>\n\t<fps>60</fps>\n</Vurano_v_25>\n");

    fps = 0;
    // The same file now loads, because it contains a root matching this panel's name.
    EXPECT_TRUE(main.loadFromFile(file("gui_main.xml")));
    EXPECT_EQ(fps.get(), 60);
}

// The second save must keep the first panel's element, or the first panel's load would fail and
// leave rotate at 0.
TEST_F(PanelFileTest, PanelsSharingAFileKeepEachOthersElements) {
    TrackingPanel a("first");
    TrackingPanel b("second");
    a.rotate = 2;
    b.rotate = 3;
    ASSERT_TRUE(a.panel.saveToFile(file("settings.xml")));
    ASSERT_TRUE(b.panel.saveToFile(file("settings.xml")));
    a.rotate = 0;
    b.rotate = 0;
    EXPECT_TRUE(a.panel.loadFromFile(file("settings.xml")));
    EXPECT_TRUE(b.panel.loadFromFile(file("settings.xml")));
    EXPECT_EQ(a.rotate.get(), 2);
    EXPECT_EQ(b.rotate.get(), 3);
}

TEST_F(PanelFileTest, RelativePathsAreInTheDataFolder) {
    // Sets the data path root, so a bare file name resolves inside the test folder.
    ofSetDataPathRoot(folder.string());
    TrackingPanel p;
    p.rotate = 2;
    EXPECT_TRUE(p.panel.saveToFile("gui_tracking.xml"));
    EXPECT_TRUE(fs::exists(folder / "gui_tracking.xml"));
    p.rotate = 0;
    EXPECT_TRUE(p.panel.loadFromFile("gui_tracking.xml"));
    EXPECT_EQ(p.rotate.get(), 2);
}

TEST_F(PanelFileTest, KeepsTheExistingFilesPermissions) {
    writeText(file("t.xml"), "<tracking/>");
    // Mode 0640, which differs from what a fresh file would usually get.
    fs::permissions(file("t.xml"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TrackingPanel p;
    ASSERT_TRUE(p.panel.saveToFile(file("t.xml")));
    EXPECT_EQ(fs::status(file("t.xml")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Only the target is left in the folder: no extra file stays beside it after the save.
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"t.xml"});
}

// The root is never closed, so the save cannot update the file in place and writes a fresh
// document instead, reporting success.
TEST_F(PanelFileTest, MalformedExistingFileIsReplacedByTheSave) {
    writeText(file("t.xml"), "<tracking><mirror>1</mirror>");
    TrackingPanel p;
    ASSERT_TRUE(p.panel.saveToFile(file("t.xml")));
    p.rotate = 0;
    EXPECT_TRUE(p.panel.loadFromFile(file("t.xml")));
    // Loading that fresh file gives back the saved default 1.
    EXPECT_EQ(p.rotate.get(), 1);
}

// ---------------------------------------------------------------------------
// Failed saves

TEST_F(PanelFileTest, MissingFolderIsNotCreated) {
    // Neither a missing folder nor a chain of missing folders is created; both saves fail.
    TrackingPanel p;
    EXPECT_FALSE(p.panel.saveToFile(file("GUIs/gui_tracking.xml")));
    EXPECT_FALSE(p.panel.saveToFile(file("a/b/gui_tracking.xml")));
    // Nothing at all, not even a temporary file, is left in the test folder.
    EXPECT_TRUE(folderEntries(folder).empty());
}

TEST_F(PanelFileTest, FolderThatIsAFileWritesNothing) {
    // A plain file takes the place where the folder should be.
    writeText(file("GUIs"), "a file, not a folder");
    TrackingPanel p;
    EXPECT_FALSE(p.panel.saveToFile(file("GUIs/gui_tracking.xml")));
    // The blocking file is untouched and is still the folder's only entry.
    EXPECT_EQ(readText(file("GUIs")), "a file, not a folder");
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"GUIs"});
}

// A write that fails half-way (here: the file size limit) leaves the old file whole.
TEST_F(PanelFileTest, FailedWriteKeepsTheOldFile) {
    const std::string old = "<tracking>\n\t<rotate_cam>3</rotate_cam>\n</tracking>\n";
    writeText(file("t.xml"), old);
    TrackingPanel p;

    // Saves the current file size limit so it can be put back right after the save.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
    // process.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 16 bytes is less than the panel's output, so the save's write has to fail partway.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = p.panel.saveToFile(file("t.xml"));
    // The limit and the handler are put back before any check runs, so gtest's own output is not
    // cut off.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readText(file("t.xml")), old);
    // No partly written temporary file is left beside the old file.
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"t.xml"});
}

TEST_F(PanelFileTest, ReadOnlyFolderKeepsTheOldFile) {
    const std::string old = "<tracking>\n\t<rotate_cam>3</rotate_cam>\n</tracking>\n";
    fs::create_directory(folder / "GUIs");
    writeText(folder / "GUIs" / "t.xml", old);
    // Read and search but no write: the old file can still be read, but no new entry can be
    // created in the folder.
    fs::permissions(folder / "GUIs", fs::perms::owner_read | fs::perms::owner_exec);
    // A user who ignores permission bits could write anyway, which would make the check
    // meaningless, so the test is skipped.
    if (access((folder / "GUIs").c_str(), W_OK) == 0)
        GTEST_SKIP() << "this user writes into read-only folders (root)";
    TrackingPanel p;
    EXPECT_FALSE(p.panel.saveToFile((folder / "GUIs" / "t.xml").string()));
    EXPECT_EQ(readText(folder / "GUIs" / "t.xml"), old);
}

// ---------------------------------------------------------------------------
// Loading

TEST_F(PanelFileTest, MissingFileAppliesNothing) {
    TrackingPanel p;
    int told = 0;
    // Counting listener calls shows that the failed load never set the parameter, not merely that
    // it set the same value.
    p.rotate.addListener([&](const int&) { ++told; });
    EXPECT_FALSE(p.panel.loadFromFile(file("missing.xml")));
    EXPECT_EQ(p.rotate.get(), 1);
    EXPECT_EQ(told, 0);
}

struct MalformedCase {
    std::string label;
    std::string text;
};
void PrintTo(const MalformedCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class MalformedFileTest : public PanelFileTest, public ::testing::WithParamInterface<MalformedCase> {};

// A malformed file makes the load return false, and all three settings keep their defaults.
TEST_P(MalformedFileTest, AppliesNothing) {
    writeText(file("t.xml"), GetParam().text);
    TrackingPanel p;
    EXPECT_FALSE(p.panel.loadFromFile(file("t.xml")));
    EXPECT_EQ(p.rotate.get(), 1);
    EXPECT_FLOAT_EQ(p.tolerance.get(), 0.1f);
    EXPECT_FALSE(p.mirror.get());
}

// Covers empty and blank files, non-XML text, an unclosed root, crossed tags, and a stray "<"
// after an otherwise complete root.
INSTANTIATE_TEST_SUITE_P(Files, MalformedFileTest,
                         ::testing::Values(MalformedCase{"empty", ""}, MalformedCase{"blank", "   \n"},
                                           MalformedCase{"plain_text", "not xml at all"},
                                           MalformedCase{"unclosed_root", "<tracking><rotate_cam>3</rotate_cam>"},
                                           MalformedCase{"crossed_tags",
                                                         "<tracking><rotate_cam>3</tracking></rotate_cam>"},
                                           MalformedCase{"stray_tag_after_the_root",
                                                         "<tracking><mirror>1</mirror></tracking><"}),
                         rowLabel<MalformedCase>);

// The file's content would be valid, so the failure comes from the extension alone.
TEST_F(PanelFileTest, OtherExtensionsAreNotRead) {
    writeText(file("t.json"), "<tracking><rotate_cam>3</rotate_cam></tracking>");
    TrackingPanel p;
    EXPECT_FALSE(p.panel.loadFromFile(file("t.json")));
    EXPECT_EQ(p.rotate.get(), 1);
    // A save to a non-.xml name fails and creates no file.
    EXPECT_FALSE(p.panel.saveToFile(file("u.json")));
    EXPECT_FALSE(fs::exists(file("u.json")));
}

// The first root does have a rotate_cam child but another name; of the two tracking roots only the
// first is read, so rotate becomes 2, not 3.
TEST_F(PanelFileTest, LoadsFromAmongSeveralTopLevelElements) {
    writeText(file("t.xml"),
              "<other><rotate_cam>0</rotate_cam></other>\n"
              "<tracking><rotate_cam>2</rotate_cam><tolerance>0.5</tolerance><mirror>1</mirror></tracking>\n"
              "<tracking><rotate_cam>3</rotate_cam></tracking>\n");
    TrackingPanel p;
    EXPECT_TRUE(p.panel.loadFromFile(file("t.xml")));
    EXPECT_EQ(p.rotate.get(), 2);
    EXPECT_FLOAT_EQ(p.tolerance.get(), 0.5f);
    EXPECT_TRUE(p.mirror.get());
}

// A setting with no element keeps its current value (0.7 here, not the default), and the load
// still succeeds.
TEST_F(PanelFileTest, MissingSettingElementLeavesThatSetting) {
    writeText(file("t.xml"), "<tracking><rotate_cam>2</rotate_cam><mirror>1</mirror></tracking>");
    TrackingPanel p;
    p.tolerance = 0.7f;
    EXPECT_TRUE(p.panel.loadFromFile(file("t.xml")));
    EXPECT_EQ(p.rotate.get(), 2);
    EXPECT_FLOAT_EQ(p.tolerance.get(), 0.7f);
    EXPECT_TRUE(p.mirror.get());
}

// 7 lies above the range 0 to 3 and -2.5 below 0.1; both load as they are, and a save writes 7
// back.
TEST_F(PanelFileTest, OutOfRangeValuesLoadUnclamped) {
    writeText(file("t.xml"), "<tracking><rotate_cam>7</rotate_cam><tolerance>-2.5</tolerance></tracking>");
    TrackingPanel p;
    EXPECT_TRUE(p.panel.loadFromFile(file("t.xml")));
    EXPECT_EQ(p.rotate.get(), 7);
    EXPECT_FLOAT_EQ(p.tolerance.get(), -2.5f);
    ASSERT_TRUE(p.panel.saveToFile(file("t.xml")));
    EXPECT_NE(readText(file("t.xml")).find("<rotate_cam>7</rotate_cam>"), std::string::npos);
}

// One notification per loaded setting: rotate is told 2 once and mirror once; tolerance has no
// element and is not touched.
TEST_F(PanelFileTest, ListenersAreToldOfLoadedValues) {
    writeText(file("t.xml"), "<tracking><rotate_cam>2</rotate_cam><mirror>1</mirror></tracking>");
    TrackingPanel p;
    std::vector<int> rotations;
    int mirrorTold = 0;
    p.rotate.addListener([&](const int& v) { rotations.push_back(v); });
    p.mirror.addListener([&](const bool&) { ++mirrorTold; });
    EXPECT_TRUE(p.panel.loadFromFile(file("t.xml")));
    EXPECT_EQ(rotations, std::vector<int>{2});
    EXPECT_EQ(mirrorTold, 1);
}

struct ValueTextCase {
    std::string label;
    std::string rotate, tolerance, mirror;
    int expectedRotate;
    float expectedTolerance;
    bool expectedMirror;
};
void PrintTo(const ValueTextCase& c, std::ostream* out) {
    *out << '"' << c.rotate << "\", \"" << c.tolerance << "\", \"" << c.mirror << '"';
}

class ValueTextTest : public PanelFileTest, public ::testing::WithParamInterface<ValueTextCase> {};

// Text that does not parse as the setting's type leaves the setting as it was.
TEST_P(ValueTextTest, ParsedAsTheSettingsType) {
    const ValueTextCase& c = GetParam();
    writeText(file("t.xml"), "<tracking><rotate_cam>" + c.rotate + "</rotate_cam><tolerance>" + c.tolerance +
                                 "</tolerance><mirror>" + c.mirror + "</mirror></tracking>");
    TrackingPanel p;
    EXPECT_TRUE(p.panel.loadFromFile(file("t.xml")));
    EXPECT_EQ(p.rotate.get(), c.expectedRotate);
    EXPECT_FLOAT_EQ(p.tolerance.get(), c.expectedTolerance);
    EXPECT_EQ(p.mirror.get(), c.expectedMirror);
}

// Leading plus signs, white space around the number and the word "true" are accepted. An int
// rejects "2.5", a float rejects the "f" suffix, and a bool accepts only what the accepted rows
// show, so "2", "yes" and "01" are rejected. 99999999999 overflows an int and 1e-99 underflows a
// float. Each rejected value keeps its default.
INSTANTIATE_TEST_SUITE_P(
    Texts, ValueTextTest,
    ::testing::Values(ValueTextCase{"plain", "2", "0.5", "1", 2, 0.5f, true},
                      ValueTextCase{"surrounded_by_white_space", "\n  -3 \n", " 1e-05\t", " 1 ", -3, 1e-05f, true},
                      ValueTextCase{"plus_signs_and_true", "+2", "+0.25", "true", 2, 0.25f, true},
                      ValueTextCase{"empty", "", "", "", 1, 0.1f, false},
                      ValueTextCase{"words", "abc", "x1", "yes", 1, 0.1f, false},
                      ValueTextCase{"trailing_characters", "2.5", "0.5f", "2", 1, 0.1f, false},
                      ValueTextCase{"out_of_range", "99999999999", "1e-99", "01", 1, 0.1f, false}),
    rowLabel<ValueTextCase>);

// ---------------------------------------------------------------------------
// Numbers that are not finite

struct NonFiniteCase {
    std::string label;
    std::string text;                                      // in the file
    std::string shown;                                     // in the warning: the text without white space
};
void PrintTo(const NonFiniteCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class NonFiniteFloatTest : public PanelFileTest, public ::testing::WithParamInterface<NonFiniteCase> {};

// The setting keeps the value it had (its default at start-up), the others
// load, one warning names file and setting, and a save writes the kept value.
TEST_P(NonFiniteFloatTest, KeepsTheValueWithOneWarningNamingFileAndSetting) {
    const NonFiniteCase& c = GetParam();
    writeText(file("t.xml"), "<tracking><rotate_cam>2</rotate_cam><tolerance>" + c.text +
                                 "</tolerance><mirror>1</mirror></tracking>");
    TrackingPanel p;
    // Only the load's stderr is captured, so the exact comparison below proves there is exactly
    // one warning.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(p.panel.loadFromFile(file("t.xml")));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.rotate.get(), 2);
    EXPECT_FLOAT_EQ(p.tolerance.get(), 0.1f);
    EXPECT_TRUE(p.mirror.get());
    // The warning quotes the setting's label, the file path, the value text with white space
    // trimmed, and the value that is kept.
    EXPECT_EQ(errors, "[warning] ofxGui: loadFromFile(): \"tolerance\" in \"" + file("t.xml") + "\" is " + c.shown +
                          ", not a finite number; it keeps 0.1\n");
    // The save writes the kept 0.1, not the rejected text.
    ASSERT_TRUE(p.panel.saveToFile(file("t.xml")));
    EXPECT_NE(readText(file("t.xml")).find("<tolerance>0.1</tolerance>"), std::string::npos);
}

// Besides nan and inf spelled several ways, 1e99 and -4e38 lie outside the float range, whose
// largest magnitude is about 3.40282e38, so they count as not finite as well.
INSTANTIATE_TEST_SUITE_P(Texts, NonFiniteFloatTest,
                         ::testing::Values(NonFiniteCase{"nan", "nan", "nan"},
                                           NonFiniteCase{"capital_nan_in_white_space", "\n  NaN \t", "NaN"},
                                           NonFiniteCase{"nan_with_payload", "nan(7)", "nan(7)"},
                                           NonFiniteCase{"inf", "inf", "inf"},
                                           NonFiniteCase{"minus_inf", "-inf", "-inf"},
                                           NonFiniteCase{"plus_infinity", "+infinity", "+infinity"},
                                           NonFiniteCase{"beyond_a_float", "1e99", "1e99"},
                                           NonFiniteCase{"below_a_float", " -4e38", "-4e38"}),
                         rowLabel<NonFiniteCase>);

// Finite values at a float's edges load as they are, without a word.
TEST_F(PanelFileTest, FiniteFloatsAtTheEdgesLoadSilently) {
    // 3.4e38 sits just under the float maximum and 1e-30 is tiny but normal; EXPECT_FLOAT_EQ
    // treats -0 and 0 as equal, so the "-0" row checks the value, not its sign.
    for (const auto& [text, value] : {std::pair<std::string, float>{"3.4e38", 3.4e38f}, {"-3.4e38", -3.4e38f},
                                      {"1e-30", 1e-30f}, {"-0", -0.0f}}) {
        // Only tolerance is present, so the other settings keep their defaults and cannot cause a
        // warning.
        writeText(file("t.xml"), "<tracking><tolerance>" + text + "</tolerance></tracking>");
        TrackingPanel p;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(p.panel.loadFromFile(file("t.xml")));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << text;
        EXPECT_FLOAT_EQ(p.tolerance.get(), value) << text;
    }
}

// ---------------------------------------------------------------------------
// Temporary files of saves cut short

// Only plain files named as a save names its temporary file are removed, each
// with one notice; the folder is found through the data path.
TEST_F(PanelFileTest, UnfinishedSavesAreRemovedAndNothingElse) {
    // Needed because the folder is then given as the relative name "GUIs", resolved against this
    // root.
    ofSetDataPathRoot(folder.string());
    const fs::path guis = folder / "GUIs";
    // The pattern these names share: a leading dot, a name ending in .xml (in either case, as .XML
    // shows), then ".tmp", digits, a dash and digits.
    const std::vector<std::string> leftovers = {".gui_main.xml.tmp4242-0", ".gui_tracking.xml.tmp1-17",
                                                ".settings.XML.tmp99999-3"};
    // Each kept name breaks that pattern once: no leading dot, missing digits on either side of
    // the dash, a letter among the digits, an extra suffix, a .txt extension, an empty name before
    // .xml, or an extra dash part.
    std::vector<std::string> kept = {
        "gui_main.xml",             "gui_main.xml.tmp4242-0",    ".gui_main.xml.tmp4242-",  ".gui_main.xml.tmp-0",
        ".gui_main.xml.tmp4a-0",    ".gui_main.xml.tmp42-0.bak", ".gui_main.txt.tmp42-0",   ".xml.tmp1-0",
        ".gui_main.xml.tmp42-0-1",  "notes.txt",
    };
    for (const std::string& name : leftovers) writeText(guis / name, "<tracking/>");
    for (const std::string& name : kept) writeText(guis / name, "<tracking/>");
    // A folder and a symlink with matching names must survive, because only plain files are
    // removed.
    fs::create_directory(guis / ".gui_grid.xml.tmp5-5");
    fs::create_symlink(guis / "gui_main.xml", guis / ".gui_image.xml.tmp6-6");
    kept.insert(kept.end(), {".gui_grid.xml.tmp5-5", ".gui_image.xml.tmp6-6"});
    // Sorted so it can be compared with the sorted list from folderEntries.
    std::sort(kept.begin(), kept.end());

    // The notices go to stdout, not stderr.
    testing::internal::CaptureStdout();
    ofxGuiRemoveUnfinishedSaves("GUIs");
    const std::string notices = testing::internal::GetCapturedStdout();

    EXPECT_EQ(folderEntries(guis), kept);
    // Three lines means one notice for each of the three removed files and nothing else.
    EXPECT_EQ(std::count(notices.begin(), notices.end(), '\n'), 3) << notices;
    for (const std::string& name : leftovers) {
        EXPECT_NE(notices.find("[notice ] ofxGui: removed \"" + (guis / name).string() +
                               "\", left by a save that did not finish\n"),
                  std::string::npos)
            << notices;
    }
}

// Neither a missing folder nor a path that is a file produces any output.
TEST_F(PanelFileTest, NoFolderNoUnfinishedSaves) {
    writeText(file("a_file.xml"), "<tracking/>");
    testing::internal::CaptureStdout();
    ofxGuiRemoveUnfinishedSaves((folder / "GUIs").string());
    ofxGuiRemoveUnfinishedSaves(file("a_file.xml"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
