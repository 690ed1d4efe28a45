#include "platform/os/file_names.h"

#include "platform/os/locale_codepage.h"
#include "platform/os/os_file_counters.h"
#include "platform/rtl/ansi_case.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace os {

namespace {

char CodePointToAnsi(char32_t cp) {
    const int byte = cp <= 0xFFFF ? Utf16ToCp1252(static_cast<char16_t>(cp)) : -1;
    return byte >= 0 ? static_cast<char>(byte) : '?';
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[i], advancing i. Anything malformed (a
// stray or missing continuation byte, a sequence cut short, an overlong form,
// a surrogate, a value past U+10FFFF) decodes as U+FFFD and consumes only its
// first byte: only the shortest form of a character gives that character,
// so no other byte sequence can spell "." or "\".
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    std::size_t extra = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        smallest = 0x10000;
    } else {
        return 0xFFFD;
    }
    if (text.size() - i < extra) return 0xFFFD;
    char32_t cp = lead & (0x3F >> extra);
    for (std::size_t k = 0; k < extra; ++k) {
        auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    i += extra;
    return cp;
}

bool IsDelimiter(char c) {
    return c == '\\' || c == '/';
}

bool EntryExists(const std::string& path) {
    detail::CountNameLookup();
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string JoinNative(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

// What a folder's listing says about one name.
struct TFolderMatch {
    bool Listed = false;               // the folder could be read
    std::optional<std::string> Entry;  // the entry of that name in any case
};

// The entry of folder whose name equals name in any case: the exact
// spelling when it is there, else the first in byte order.
TFolderMatch FindEntryIgnoringCase(const std::string& folder, std::string_view name) {
    detail::CountNameLookup();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
    if (!dir) return {};
    std::string wanted = NativeToEngineName(name);
    TFolderMatch match{.Listed = true};
    while (dirent* entry = readdir(dir.get())) {
        std::string_view entryName = entry->d_name;
        if (entryName == name) return {.Listed = true, .Entry = std::string(entryName)};
        if (!rtl::AnsiSameText(NativeToEngineName(entryName), wanted)) continue;
        if (!match.Entry || entryName < *match.Entry) match.Entry = std::string(entryName);
    }
    return match;
}

// A missing path whose folder is there as written, which is how a file is
// most often missing: only that folder is searched, without the status of
// every folder above it that resolving part by part takes. A folder that
// cannot be read is left to that.
std::optional<std::string> ResolveInExistingFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return std::nullopt;
    std::string folder = path.substr(0, path.find_last_not_of('/', slash) + 1);
    if (folder.empty()) folder = "/";
    const TFolderMatch match = FindEntryIgnoringCase(folder, std::string_view(path).substr(slash + 1));
    if (!match.Listed) return std::nullopt;
    return match.Entry ? JoinNative(folder, *match.Entry) : path;
}

// ResolveOSFileName from the point where the path as written reaches no entry.
std::string ResolveMissingPath(const std::string& path) {
    if (std::optional<std::string> inFolder = ResolveInExistingFolder(path)) return *inFolder;

    std::string resolved = path.front() == '/' ? "/" : "";
    bool searching = true;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view part(path.data() + start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        std::string candidate = JoinNative(resolved, part);
        if (searching && !EntryExists(candidate)) {
            const TFolderMatch match = FindEntryIgnoringCase(resolved, part);
            if (match.Entry) {
                candidate = JoinNative(resolved, *match.Entry);
            } else {
                searching = false;
            }
        }
        resolved = std::move(candidate);
    }
    if (path.back() == '/' && resolved.back() != '/') resolved += '/';
    return resolved;
}

rtl::ShortString ToEngineFolder(const std::string& nativeFolder, bool withTrailingDelimiter) {
    std::string name = NativeToEngineName(nativeFolder);
    if (withTrailingDelimiter && (name.empty() || name.back() != '\\')) name += '\\';
    return name;
}

}  // namespace

rtl::ShortString PathDelimiter() {
    return "\\";
}
rtl::ShortString AltPathDelimiter() {
    return "/";
}
rtl::ShortString DriveDelimiter() {
    return ":";
}
rtl::ShortString ExtensionDelimiter() {
    return ".";
}

std::string EngineToNativeName(std::string_view engineName) {
    std::string out;
    out.reserve(engineName.size());
    for (char c : engineName) {
        if (IsDelimiter(c)) {
            out += '/';
        } else {
            AppendUtf8(out, Cp1252ToUtf16Table()[static_cast<unsigned char>(c)]);
        }
    }
    return out;
}

std::string NativeToEngineName(std::string_view nativeName) {
    std::string out;
    out.reserve(nativeName.size());
    for (std::size_t i = 0; i < nativeName.size();) {
        char32_t cp = NextCodePoint(nativeName, i);
        out += cp == '/' ? '\\' : CodePointToAnsi(cp);
    }
    return out;
}

std::string ResolveOSFileName(std::string_view engineName) {
    std::string path = EngineToNativeName(engineName);
    if (path.empty() || EntryExists(path)) return path;
    return ResolveMissingPath(path);
}

std::string ResolveMissingOSFileName(std::string_view engineName) {
    std::string path = EngineToNativeName(engineName);
    if (path.empty()) return path;
    return ResolveMissingPath(path);
}

bool MatchesFilePattern(std::string_view pattern, std::string_view name) {
    if (pattern.ends_with(".*") && name.find('.') == std::string_view::npos) {
        return MatchesFilePattern(pattern.substr(0, pattern.size() - 2), name);
    }
    // Greedy match with one back-tracking point: the last "*" seen.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || rtl::AnsiUpperChar(pattern[p]) == rtl::AnsiUpperChar(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

rtl::ShortString GetCurrentDir() {
    std::unique_ptr<char, void (*)(void*)> cwd(getcwd(nullptr, 0), std::free);
    if (!cwd) return {};
    return ToEngineFolder(cwd.get(), false);
}

rtl::ShortString GetTempDir() {
    const char* tmp = std::getenv("TMPDIR");
    return ToEngineFolder(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", true);
}

}  // namespace os
