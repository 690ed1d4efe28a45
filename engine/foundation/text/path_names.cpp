/*
 * Takes file and directory names apart and rebuilds them as text, without touching a file system.
 * The helpers work on views into the caller's string, and the result becomes a ShortString on
 * return. Apart from ExtractFileName and ExtractFilePath, which also split at "/", they see only
 * "\" as the directory delimiter, so other text has to pass NormalizePathDelimiters first.
 */
#include "engine/foundation/text/path_names.h"

#include <string>

#include "engine/foundation/text/text_helpers.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

namespace {

constexpr char kPathDelimiter = '\\';
constexpr char kAltPathDelimiter = '/';
constexpr char kExtensionDelimiter = '.';
// A name holding one of these is a path rather than a plain name.
constexpr std::string_view kDirectorySigns = ":\\";

// Path trimmed, then one delimiter, or every one, taken off its front or back.
std::string_view WithoutDelimiters(std::string_view path, bool front, bool all) {
    // Trimming comes first because a blank at the end would hide the delimiter behind it from the
    // loop.
    path = TrimText(path);
    while (!path.empty() && (front ? path.front() : path.back()) == kPathDelimiter) {
        if (front) {
            path.remove_prefix(1);
        } else {
            path.remove_suffix(1);
        }
        // Without all, "a\\" loses one delimiter and stays "a\".
        if (!all) break;
    }
    return path;
}

// The extension from the last dot on, dot included; empty when there is none.
std::string_view Extension(std::string_view name) {
    const std::size_t dot = name.rfind(kExtensionDelimiter);
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace

ShortString NormalizePathDelimiters(const ShortString& path) {
    std::string result = path.str();
    for (char& ch : result)
        if (ch == kAltPathDelimiter) ch = kPathDelimiter;
    return result;
}

ShortString RemoveFileExt(const ShortString& fileName, const ShortString& ext) {
    const std::string_view name = fileName.view();
    const std::size_t dot = name.rfind(kExtensionDelimiter);
    const std::size_t slash = name.rfind(kPathDelimiter);
    // In "a.b\c" the last dot is at 1 and the last delimiter at 3, so the dot belongs to the
    // directory and the name is returned unchanged.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash >= dot)) return fileName;
    if (!ext.empty() && !rtl::AnsiSameText(name.substr(dot), ext.view())) return fileName;
    return name.substr(0, dot);
}

ShortString SetFileExt(const ShortString& fileName, const ShortString& oldExt, const ShortString& newExt) {
    const std::string_view name = TrimText(fileName.view());
    const std::string_view ext = Extension(name);
    // With old ".dat" and new ".idx", "t.dat" becomes "t.idx" and "t.blb" becomes "t.blb.idx". An
    // empty oldExt equals the empty extension of a name without a dot, which leads to a plain
    // append.
    if (rtl::AnsiSameText(ext, oldExt.view()))
        return std::string(name.substr(0, name.size() - ext.size())) + newExt.str();
    return std::string(name) + newExt.str();
}

ShortString AddPathDelimiter(const ShortString& path) {
    const std::string_view trimmed = TrimText(path.view());
    // An empty path stays empty, since adding a delimiter would turn it into "\", the root.
    if (trimmed.empty() || trimmed.back() == kPathDelimiter) return trimmed;
    return std::string(trimmed) + kPathDelimiter;
}

ShortString RemoveTrailingDelimiter(const ShortString& path) {
    return WithoutDelimiters(path.view(), false, false);
}

ShortString RemoveLeadingDelimiter(const ShortString& path) {
    return WithoutDelimiters(path.view(), true, false);
}

ShortString RemoveLeadingDelimiters(const ShortString& path) {
    return WithoutDelimiters(path.view(), true, true);
}

ShortString RemoveTrailingDelimiters(const ShortString& path) {
    return WithoutDelimiters(path.view(), false, true);
}

ShortString TrimPathDelimiters(const ShortString& path) {
    return WithoutDelimiters(WithoutDelimiters(path.view(), true, true), false, true);
}

bool IsPathName(const ShortString& text) {
    return text.view().find_first_of(kDirectorySigns) != std::string_view::npos;
}

bool IsInMemoryDirectory(const ShortString& directory) {
    return rtl::AnsiSameText(TrimPathDelimiters(directory).view(), kInMemoryDirectoryName);
}

ShortString ExtractFileName(const ShortString& path) {
    const std::string_view name = path.view();
    const std::size_t last = name.find_last_of("\\/:");
    return last == std::string_view::npos ? name : name.substr(last + 1);
}

ShortString ExtractFilePath(const ShortString& path) {
    // The file name is the end of the path, so cutting off its length leaves the folder: "c:\d\f"
    // has 6 characters and its name 1, which leaves the 5 of "c:\d\".
    return path.view().substr(0, path.size() - ExtractFileName(path).size());
}

ShortString ExtractFileBaseName(const ShortString& path, const ShortString& ext) {
    const std::string_view name = path.view();
    const std::size_t last = name.find_last_of(kDirectorySigns);
    return RemoveFileExt(last == std::string_view::npos ? name : name.substr(last + 1), ext);
}

}  // namespace zeltra
