#include "app/records/data/left_temp_tables.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <system_error>

#include "platform/os/file_names.h"
#include "platform/os/os_files.h"
#include "platform/rtl/ansi_case.h"

namespace holvane {

namespace {

namespace fs = std::filesystem;

// "Q", the letters and digits of a computer's name, the process id and the
// counter: the names the engine gives temporary tables.
bool IsTempTableName(const std::string& stem) {
    static const std::regex kName("Q[A-Za-z0-9]*_[0-9]+_[0-9]+", std::regex::icase);
    return std::regex_match(stem, kName);
}

bool HasTempTableExtension(const fs::path& file, const std::vector<std::string>& extensions) {
    const std::string extension = file.extension().string();
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const std::string& wanted) { return rtl::AnsiSameText(extension, wanted); });
}

}  // namespace

void RemoveLeftTempTables(const std::string& folder, const std::vector<std::string>& extensions) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path& file = entry->path();
        if (!HasTempTableExtension(file, extensions) || !IsTempTableName(file.stem().string())) continue;
        // A file in use fails here and stays: its owner is running.
        (void)os::DeleteOSFile(os::NativeToEngineName(file.string()));
    }
}

}  // namespace holvane
