/*
 * Finds the mount that holds a folder and tests its options against a small rule table.
 * CheckMountCaching reads the mount table and resolves the folder, FindUnsafeMount parses the
 * lines and keeps the deepest mount point above the folder, and UnsafeOption compares that one
 * mount with kRules. An empty result means that no rule matched or that nothing could be learned.
 */
#include "platform/desktop/mount_caching.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace desktop {

namespace {

struct TCachingRule {
    std::array<std::string_view, 2> FileSystems;
    std::array<std::string_view, 3> UnsafeOptions;
};

// The empty string only fills the first rule's spare third slot; Contains passes over it.
constexpr std::array<TCachingRule, 2> kRules = {{
    {{"cifs", "smb3"}, {"nobrl", "cache=loose", ""}},
    {{"nfs", "nfs4"}, {"nolock", "local_lock=all", "local_lock=posix"}},
}};

template <size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::string_view candidate : names)
        if (!candidate.empty() && candidate == name) return true;
    return false;
}

// Empty parts are dropped, so "a,,b" yields two. The parts are views into text, which must outlive
// them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

// The kernel writes a blank, tab, line break and backslash in a path as a
// backslash and three octal digits.
std::string DecodeMountPath(std::string_view field) {
    std::string path;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
            IsOctal(field[i + 3])) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank; a backslash without three octal
            // digits after it is kept as it is.
            path += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

// Only the mount point is a string of its own, since decoding changes it; the other fields are
// views into the mount table, whose text must outlive this.
struct TMountLine {
    std::string MountPoint;
    std::string_view FileSystem;
    std::string_view MountOptions;
    std::string_view SuperOptions;
};

// "id parent major:minor root mount-point options [optional...] - type source super-options"
std::optional<TMountLine> ParseMountLine(std::string_view line) {
    const std::vector<std::string_view> fields = Split(line, ' ');
    // Six fixed fields come first, so the search for "-" starts at index 6 and passes over any
    // number of optional fields.
    size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    if (separator + 3 >= fields.size()) return std::nullopt;
    return TMountLine{DecodeMountPath(fields[4]), fields[separator + 1], fields[5], fields[separator + 3]};
}

bool Holds(std::string_view mountPoint, std::string_view folder) {
    if (mountPoint == "/") return true;
    // The next character must be a slash, so that "/mnt/a" holds "/mnt/a/b" but not "/mnt/ab".
    return folder.starts_with(mountPoint) &&
           (folder.size() == mountPoint.size() || folder[mountPoint.size()] == '/');
}

std::optional<TUnsafeMount> UnsafeOption(const TMountLine& mount) {
    for (const TCachingRule& rule : kRules) {
        if (!Contains(rule.FileSystems, mount.FileSystem)) continue;
        for (std::string_view options : {mount.MountOptions, mount.SuperOptions})
            for (std::string_view option : Split(options, ','))
                if (Contains(rule.UnsafeOptions, option))
                    return TUnsafeMount{mount.MountPoint, std::string(option)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<TUnsafeMount> FindUnsafeMount(std::string_view mountTable, std::string_view folder) {
    std::optional<TMountLine> holder;
    for (std::string_view line : Split(mountTable, '\n')) {
        std::optional<TMountLine> mount = ParseMountLine(line);
        if (mount && Holds(mount->MountPoint, folder) &&
            (!holder || mount->MountPoint.size() >= holder->MountPoint.size()))
            holder = std::move(mount);
    }
    // Only the deepest mount is judged: a local disk mounted inside an unsafe share gives no
    // finding.
    return holder ? UnsafeOption(*holder) : std::nullopt;
}

std::string ResolveFolder(std::string_view folder) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error) return std::string(folder);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    std::string text = (error ? absolute.lexically_normal() : resolved).string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::optional<TUnsafeMount> CheckMountCaching(std::string_view folder, const std::string& tablePath) {
    std::ifstream table(tablePath);
    if (!table) return std::nullopt;
    std::ostringstream text;
    text << table.rdbuf();
    return FindUnsafeMount(text.str(), ResolveFolder(folder));
}

}  // namespace desktop
