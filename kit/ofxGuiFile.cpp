// Panel files: one top-level element per panel, one child per setting.

#include "internal/ofxGuiFile.h"

#include "ofFileUtils.h"
#include "ofUtils.h"
#include "ofxGui.h"

#include <pugixml.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <locale>
#include <sstream>
#include <string_view>

namespace {

// The characters ofxGuiEscapeName turns into '_'; letters, digits and others such as ':' or '-'
// pass through.
bool isEscapedCharacter(char c) {
    switch (c) {
    case ' ': case '<': case '>': case '{': case '}': case '[': case ']':
    case ',': case '(': case ')': case '/': case '\\': case '.': case '#':
        return true;
    default:
        return false;
    }
}

// Compared case-insensitively, so "a.XML" counts; a path without an extension gives an empty
// string and fails.
bool hasXmlExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".xml";
}

// Strips spaces, tabs, CR and LF at both ends; text made only of those gives an empty view. The
// view points into text, so the string must outlive it.
std::string_view trimmed(const std::string& text) {
    const char* space = " \t\r\n";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    std::size_t last = text.find_last_not_of(space);
    return std::string_view(text).substr(first, last - first + 1);
}

// Numbers in the C locale, the whole trimmed text or nothing.
template <class T>
bool parseNumber(const std::string& text, T& value) {
    std::string_view s = trimmed(text);
    // A leading '+' is dropped because from_chars does not accept one. "+-5" keeps its '+' and
    // still fails, and a lone "+" stays and fails: " +7 " reads as 7.
    if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
    if (s.empty()) return false;
    T parsed{};
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), parsed);
    // Trailing characters fail the whole parse, as in "12px"; an out-of-range number also fails,
    // and value is left untouched in every failing case.
    if (error != std::errc() || end != s.data() + s.size()) return false;
    value = parsed;
    return true;
}

// ---------------------------------------------------------------------------
// Atomic replacement: a hidden temporary file beside the target, renamed over it.

bool writeAll(int fd, const std::string& bytes) {
    // Loops because write may store fewer bytes than asked. An interrupted call is retried; any
    // other error or a zero-byte write gives up.
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A symbolic link keeps pointing at the file it named: the file is replaced, not the link.
std::filesystem::path replacementTarget(const std::string& path) {
    // If canonical fails, for example on a dangling link, the link path itself is returned, and
    // the rename then replaces the link.
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        auto resolved = std::filesystem::canonical(path, error);
        if (!error) return resolved;
    }
    return path;
}

// The temporary file's name: ".<target>.tmp<pid>-<n>".
const std::string temporaryMark = ".tmp";

// Target "settings.xml", pid 4321 and n 3 give ".settings.xml.tmp4321-3"; the leading dot hides it
// from plain directory listings on Unix-like systems.
std::string temporaryName(const std::string& target, unsigned n) {
    return "." + target + temporaryMark + std::to_string(::getpid()) + "-" + std::to_string(n);
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name temporaryName gives for a panel file (saves write ".xml" files only).
bool isTemporaryName(const std::string& name) {
    // The last ".tmp" splits the name. For ".settings.xml.tmp4321-3", target is "settings.xml" and
    // number is "4321-3", which gives true; ".a.xml.tmp-3" fails because the pid part is empty.
    const std::size_t mark = name.rfind(temporaryMark);
    if (name.empty() || name[0] != '.' || mark == std::string::npos || mark < 1) return false;
    const std::string target = name.substr(1, mark - 1);
    const std::string_view number = std::string_view(name).substr(mark + temporaryMark.size());
    const std::size_t dash = number.find('-');
    return hasXmlExtension(target) && dash != std::string_view::npos && allDigits(number.substr(0, dash)) &&
           allDigits(number.substr(dash + 1));
}

int createTemporary(const std::filesystem::path& target, std::string& name) {
    // Shared by all saves in the process, so they get distinct numbers. O_EXCL refuses an existing
    // file, and only that refusal (EEXIST) moves on to the next number, for up to 16 tries.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = (target.parent_path() / temporaryName(target.filename().string(), counter++)).string();
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Any other open error returns -1 at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool replaceFile(const std::string& path, const std::string& bytes) {
    std::filesystem::path target = replacementTarget(path);
    std::string temporary;
    int fd = createTemporary(target, temporary);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    struct stat old {};
    // Copies the permission bits of the file being replaced, so a save keeps its mode; a new file
    // gets 0666 less the umask.
    if (ok && ::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    // Flushes to disk before the rename, so that after a crash the target cannot end up naming a
    // file whose bytes were never written.
    ok = ok && ::fsync(fd) == 0;
    // Close runs even after an earlier failure, so the descriptor is released on every path; a
    // failed close also fails the save.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    // On any failure the temporary file is removed, and the target stays as it was.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// ---------------------------------------------------------------------------

pugi::xml_node childOrAppended(pugi::xml_node parent, const std::string& name) {
    // Takes the first child with that name, so later duplicates are left untouched; a missing one
    // is appended at the end.
    pugi::xml_node node = parent.child(name.c_str());
    return node ? node : parent.append_child(name.c_str());
}

}  // namespace

// Example: "Blur size (px)" becomes "Blur_size__px_".
std::string ofxGuiEscapeName(const std::string& name) {
    if (name.empty()) return "UnknownName";
    std::string escaped = name;
    for (char& c : escaped)
        if (isEscapedCharacter(c)) c = '_';
    return escaped;
}

// ---------------------------------------------------------------------------
// Value text

std::string ofxGuiValueToText(int value) { return std::to_string(value); }

std::string ofxGuiValueToText(float value) {
    std::ostringstream out;
    // The classic locale keeps '.' as the decimal point whatever the global locale is. Default
    // precision writes six significant digits, so 0.1234567 is saved as "0.123457".
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

std::string ofxGuiValueToText(bool value) { return value ? "1" : "0"; }

bool ofxGuiTextToValue(const std::string& text, int& value) { return parseNumber(text, value); }

// A number too large for a float reads as the infinity it would round to, so
// that loading reports it as not finite instead of passing over it in silence.
bool ofxGuiTextToValue(const std::string& text, float& value) {
    // Example: "1e39" is out of range for float and fails here. It parses as the double 1e39,
    // which is above float's maximum of about 3.4e38, so value becomes +infinity. Text that fails
    // even as a double returns false.
    if (parseNumber(text, value)) return true;
    double wide = 0;
    if (!parseNumber(text, wide) || std::fabs(wide) <= std::numeric_limits<float>::max()) return false;
    const float infinity = std::numeric_limits<float>::infinity();
    value = wide > 0 ? infinity : -infinity;
    return true;
}

bool ofxGuiTextToValue(const std::string& text, bool& value) {
    std::string_view s = trimmed(text);
    // Accepts exactly 1, 0, true and false after trimming; "TRUE" or "yes" fail and leave value.
    if (s == "1" || s == "true") value = true;
    else if (s == "0" || s == "false") value = false;
    else return false;
    return true;
}

// ---------------------------------------------------------------------------
// Loading and saving

bool ofxGuiLoadPanelFile(const std::string& path, const std::string& panelName,
                         const std::vector<ofxGuiFileValue*>& values) {
    std::string file = ofToDataPath(path);
    // A path without the .xml extension is refused before the file is touched, so "settings.txt"
    // returns false.
    if (!hasXmlExtension(file)) return false;
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str(), pugi::parse_default)) return false;
    pugi::xml_node panel = doc.child(ofxGuiEscapeName(panelName).c_str());
    // Only the first element with the panel's escaped name counts; without one, false is returned
    // and nothing is applied.
    if (!panel) return false;
    for (ofxGuiFileValue* value : values) {
        pugi::xml_node element = panel.child(ofxGuiEscapeName(value->getName()).c_str());
        if (!element) continue;
        const std::string text = element.text().get();
        // Only the NotFinite result is reported. The warning quotes the trimmed text and the value
        // read back through getText.
        if (value->setText(text) == ofxGuiTextResult::NotFinite) {
            ofLogWarning("ofxGui") << "loadFromFile(): \"" << value->getName() << "\" in \"" << file << "\" is "
                                   << trimmed(text) << ", not a finite number; it keeps " << value->getText();
        }
    }
    // True once the panel element exists, even if no setting had an element or some texts did not
    // parse.
    return true;
}

bool ofxGuiSavePanelFile(const std::string& path, const std::string& panelName,
                         const std::vector<const ofxGuiFileValue*>& values) {
    std::string file = ofToDataPath(path);
    if (!hasXmlExtension(file)) return false;
    // The rest of an existing file is kept; one that does not parse is replaced whole.
    pugi::xml_document doc;
    // parse_full keeps comments, declarations and doctype nodes, so a rewrite carries them over.
    if (!doc.load_file(file.c_str(), pugi::parse_full)) doc.reset();
    pugi::xml_node panel = childOrAppended(doc, ofxGuiEscapeName(panelName));
    for (const ofxGuiFileValue* value : values)
        childOrAppended(panel, ofxGuiEscapeName(value->getName())).text().set(value->getText().c_str());
    std::ostringstream out;
    // Serialised to memory first with tab indentation in UTF-8, so the target is only ever
    // replaced whole.
    doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return replaceFile(file, out.str());
}

// Only plain files of the temporary pattern, right in the folder.
void ofxGuiRemoveUnfinishedSaves(const std::string& folder) {
    // Iteration stops quietly at its first error, including a missing folder; errors from symlink,
    // type and remove checks are ignored.
    std::error_code error, ignored;
    for (std::filesystem::directory_iterator it(ofToDataPath(folder), error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        // The symlink test comes first because is_regular_file follows links, so a link with a
        // temporary name is skipped.
        if (!isTemporaryName(path.filename().string()) || it->is_symlink(ignored) || !it->is_regular_file(ignored)) {
            continue;
        }
        // The notice is written only for a file actually removed; one that is gone by the time of
        // removal is passed over.
        if (std::filesystem::remove(path, ignored)) {
            ofLogNotice("ofxGui") << "removed \"" << path.string() << "\", left by a save that did not finish";
        }
    }
}
