/*
 * Answers from constants built into the program, without reading the named file's contents, and so
 * only when that name leads to the running executable.
 */
#include "app/ui/version_info.h"

#include <array>
#include <filesystem>
#include <system_error>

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

bool IsRunningProgram(std::string_view fileName) {
    std::error_code error;
    // Compares the files themselves, not their spelling, so a relative path or a link matches too;
    // a missing file gives false instead of an exception.
    return std::filesystem::equivalent(std::filesystem::path(fileName), "/proc/self/exe", error);
}

}  // namespace

std::string GetVersionInfoString(std::string_view fileName, std::string_view name) {
    if (!IsRunningProgram(fileName)) return {};
    for (const VersionValue& value : kVersionValues)
        if (value.Name == name) return std::string(value.Text);
    return {};
}

}  // namespace holvane
