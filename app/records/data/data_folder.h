#pragma once
// Where the shared data lives. Folders are native paths; the data module
// carries the data folder with one trailing "/", and stores it without
// trailing separators. Texts from settings or users may end in "/" or "\".
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace holvane {

// The lock file in the data folder through which every copy of the program,
// and every tool that works on the folder beside it, takes its table and
// transaction locks.
inline constexpr const char* kLockFileName = "holvane2.lck";

// What the choice of the data folder looks at, injectable for tests.
struct TDataFolderPlaces {
    // The folder of the program file.
    std::string ProgramFolder;
    // Whether a path lies on this computer's own disks.
    std::function<bool(std::string_view path)> IsLocalDrive;
};

// The places of this run: the application's folder and the real drive check.
TDataFolderPlaces RunPlaces();

// The stored folder (this user's, else the machine's); else "Data" beside a
// program that is not on a local disk, when it exists; else the shared data
// folder + "Holvane 2/Data". Without a trailing separator.
std::string GetDataFolder(const TDataFolderPlaces& places);

// Stores it as this user's "Folders" / "HolvaneDataDir", without trailing
// separators; false when it could not be written.
bool SaveDataFolder(std::string_view folder);

std::string WithoutTrailingSeparators(std::string_view folder);
// With exactly one trailing "/".
std::string WithTrailingSeparator(std::string_view folder);

// The tables whose "<Table>.DAT" (in any case) is not in Folder, in the
// order given.
std::vector<std::string> MissingDataFiles(std::string_view folder,
                                          const std::vector<std::string>& tableNames);

}  // namespace holvane
