/*
 * Picks the folder that holds the shared data, stores that choice, and checks which table files a
 * folder lacks. A stored setting wins; otherwise the result depends on where the program runs and
 * on what exists on disk. The two separator helpers keep one spelling of a folder for storing and
 * one for joining with a file name.
 */
#include "app/records/data/data_folder.h"

#include <QCoreApplication>
#include <filesystem>

#include "platform/desktop/drive_types.h"
#include "platform/desktop/program_settings.h"
#include "platform/desktop/special_folders.h"
#include "platform/os/file_names.h"

namespace holvane {

namespace {

constexpr std::string_view kFoldersSection = "Folders";
constexpr std::string_view kDataFolderValue = "HolvaneDataDir";

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The error code overload does not throw, so a folder that cannot be examined counts as not there.
bool FolderExists(const std::string& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

}  // namespace

TDataFolderPlaces RunPlaces() {
    return {QCoreApplication::applicationDirPath().toStdString(), desktop::IsLocalDrive};
}

// Stops at one character, so the root "/" survives: "C:/Data//" becomes "C:/Data", and "/" and ""
// come back unchanged.
std::string WithoutTrailingSeparators(std::string_view folder) {
    while (folder.size() > 1 && IsSeparator(folder.back())) folder.remove_suffix(1);
    return std::string(folder);
}

// An empty folder stays empty rather than turning into the root "/". "Data\" becomes "Data/".
std::string WithTrailingSeparator(std::string_view folder) {
    const std::string trimmed = WithoutTrailingSeparators(folder);
    return trimmed.empty() || IsSeparator(trimmed.back()) ? trimmed : trimmed + "/";
}

std::string GetDataFolder(const TDataFolderPlaces& places) {
    std::string folder = desktop::ReadProgramSetting(kFoldersSection, kDataFolderValue);
    if (folder.empty()) {
        const std::string besideProgram = WithTrailingSeparator(places.ProgramFolder) + "Data";
        // The drive is asked first, so a program on a local disk never looks for the folder beside
        // it.
        if (!places.IsLocalDrive(places.ProgramFolder) && FolderExists(besideProgram)) folder = besideProgram;
    }
    if (folder.empty())
        folder = WithTrailingSeparator(desktop::GetSpecialFolder(desktop::CSIDL_COMMON_APPDATA)) +
                 "Holvane 2/Data";
    return WithoutTrailingSeparators(folder);
}

bool SaveDataFolder(std::string_view folder) {
    return desktop::WriteProgramSetting(kFoldersSection, kDataFolderValue, WithoutTrailingSeparators(folder));
}

std::vector<std::string> MissingDataFiles(std::string_view folder,
                                          const std::vector<std::string>& tableNames) {
    std::vector<std::string> missing;
    const std::string base = os::NativeToEngineName(WithTrailingSeparator(folder));
    for (const std::string& table : tableNames) {
        std::error_code error;
        // A file that cannot be examined is reported as missing too.
        if (!std::filesystem::is_regular_file(os::ResolveOSFileName(base + table + ".DAT"), error))
            missing.push_back(table);
    }
    return missing;
}

}  // namespace holvane
