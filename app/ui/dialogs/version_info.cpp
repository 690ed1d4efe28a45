/*
 * Answers version questions from constants compiled into the program instead of reading them out
 * of a file. A lookup first makes sure that the file asked about is the running program and then
 * searches a small table by name. The other functions only cut a dotted version into the pieces
 * that windows show.
 */
#include "app/ui/dialogs/version_info.h"

#include <QCoreApplication>
#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/ui/program_version.h"

namespace holvane {

namespace {

struct VersionValue {
    std::string_view Name;
    std::string_view Text;
};

constexpr std::array<VersionValue, 3> kVersionValues = {{
    {"FileVersion", kProgramFileVersion},
    {"ProductName", kProgramProductName},
    {"LegalCopyright", kProgramLegalCopyright},
}};

// Compares the files themselves, not their names, so a link or a relative path to the program
// matches too. With the error code passed in, a missing file gives false instead of an exception.
bool IsRunningProgram(std::string_view fileName) {
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::path(fileName), "/proc/self/exe", error);
}

// The dot-separated parts of a version.
std::vector<std::string_view> VersionParts(std::string_view version) {
    // Empty parts are kept, so positions hold: "2..6" gives "2", "" and "6". The parts point into
    // the caller's text and must not outlive it.
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t dot = version.find('.'); dot != std::string_view::npos; dot = version.find('.', start)) {
        parts.push_back(version.substr(start, dot - start));
        start = dot + 1;
    }
    parts.push_back(version.substr(start));
    return parts;
}

std::string_view PartOr0(const std::vector<std::string_view>& parts, size_t index) {
    return index < parts.size() && !parts[index].empty() ? parts[index] : "0";
}

// Looks at the characters and converts nothing, so "00" counts as zero and a long number cannot
// overflow.
bool IsAboveZero(std::string_view number) {
    return number.find_first_not_of('0') != std::string_view::npos;
}

}  // namespace

std::string ProgramFileVersion() {
    return GetVersionInfoString(QCoreApplication::applicationFilePath().toStdString(), "FileVersion");
}

std::string VersionLine(std::string_view fileVersion) {
    const std::vector<std::string_view> parts = VersionParts(fileVersion);
    std::string line = "Version " + std::string(PartOr0(parts, 0)) + "." + std::string(PartOr0(parts, 1));
    if (IsAboveZero(PartOr0(parts, 2))) line += "." + std::string(PartOr0(parts, 2));
    return line;
}

std::string BuildText(std::string_view fileVersion) {
    constexpr size_t kMaxBuildLength = 15;
    const size_t dot = fileVersion.rfind('.');
    return std::string(fileVersion.substr(dot == std::string_view::npos ? 0 : dot + 1, kMaxBuildLength));
}

std::string GetVersionInfoString(std::string_view fileName, std::string_view name) {
    if (!IsRunningProgram(fileName)) return {};
    for (const VersionValue& value : kVersionValues)
        if (value.Name == name) return std::string(value.Text);
    return {};
}

}  // namespace holvane
