#include "app/records/data/table_repair.h"

#include <filesystem>

#include "app/records/data/data_folder.h"
#include "app/records/record_messages.h"
#include "app/records/user_notices.h"
#include "app/ui/application_globals.h"
#include "engine/components/engine_component.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/os/file_names.h"

namespace holvane {

namespace {

using Ext = zeltra::TZELTRAEngine::TExtension;

void Fatal(std::string_view caption, const std::string& text) {
    ShowNotice(std::string(caption), text, TNoticeKind::Error);
    StartupFailed = true;
    RecordsUi().RequestTerminate();
}

constexpr Ext kBackups[] = {Ext::DataBackup, Ext::IndexBackup, Ext::BlobBackup};

// The native path of a file of the table in the folder, whatever its case.
std::string FolderFile(const std::string& folder, const std::string& name) {
    return os::ResolveOSFileName(os::NativeToEngineName(WithTrailingSeparator(folder) + name));
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The table's backup files, as a repair names them.
std::vector<std::string> BackupNames(const std::string& table) {
    std::vector<std::string> names;
    for (Ext which : kBackups) names.push_back(table + zeltra::GlobalEngine->Extension(which));
    return names;
}

// The backup copies an earlier repair made of a table: a repair replaces
// them, so they are moved aside first ("Dept.dbk" to "Dept.1.dbk", the first
// number free for all of them) and kept when the new repair keeps its own
// copies; when it keeps none, they are put back.
class TEarlierBackups {
public:
    TEarlierBackups(const std::string& table, const std::string& folder) : folder_(folder) {
        const std::vector<std::string> names = BackupNames(table);
        for (const std::string& name : names)
            if (FileExists(FolderFile(folder, name))) present_.push_back(name);
        if (present_.empty()) return;
        for (int number = 1; aside_.empty(); ++number) {
            std::vector<std::string> candidates;
            for (const std::string& name : present_) {
                const std::filesystem::path path(name);
                candidates.push_back(path.stem().string() + "." + std::to_string(number) +
                                     path.extension().string());
            }
            bool free = true;
            for (const std::string& candidate : candidates)
                free = free && !FileExists(FolderFile(folder, candidate));
            if (free) aside_ = candidates;
        }
        for (std::size_t k = 0; k < present_.size(); ++k)
            std::filesystem::rename(FolderFile(folder, present_[k]), FolderFile(folder, aside_[k]));
    }

    // The new repair's copies are removed and the earlier ones put back.
    void PutBack(const std::string& table) const {
        for (const std::string& name : BackupNames(table)) {
            std::error_code error;
            std::filesystem::remove(FolderFile(folder_, name), error);
        }
        for (std::size_t k = 0; k < present_.size(); ++k)
            std::filesystem::rename(FolderFile(folder_, aside_[k]), FolderFile(folder_, present_[k]));
    }

private:
    std::string folder_;
    std::vector<std::string> present_;
    std::vector<std::string> aside_;
};

// A table whose verification fails with an engine error is damaged.
bool VerifiesSound(zeltra::TZELTRATable& table) {
    try {
        return table.VerifyTable();
    } catch (const zeltra::EZELTRAEngineError&) {
        return false;
    }
}

// The copies of the table's files the repair kept, by name.
std::string KeptCopies(const std::string& table, const std::string& folder) {
    std::vector<std::string> kept;
    for (const std::string& name : BackupNames(table))
        if (FileExists(FolderFile(folder, name))) kept.push_back(name);
    std::string text;
    for (std::size_t k = 0; k < kept.size(); ++k)
        text += (k == 0 ? "" : k + 1 == kept.size() ? " and " : ", ") + kept[k];
    return text;
}

void TellRowsLost(const std::string& table, int32_t rows, const std::string& folder) {
    ShowNotice(std::string(msg::kRowsLost),
               "The repair of the data file " + table + ".DAT had to remove " + std::to_string(rows) +
                   (rows == 1 ? " row." : " rows.") + std::string(msg::kParagraph) +
                   "The files of the table as they were before the repair are kept in " +
                   WithoutTrailingSeparators(folder) + " as " + KeptCopies(table, folder) + ".",
               TNoticeKind::Warning);
}

}  // namespace

bool RepairAndVerify(zeltra::TZELTRATable& table, const std::string& folder) {
    int32_t rowsLost = 0;
    table.OnDataLost = [&rowsLost](dataset::TDataSet&, zeltra::TDataLossCause, const std::string&, bool&,
                                   bool&) { ++rowsLost; };
    struct TForgetCounter {
        zeltra::TZELTRATable& table;
        ~TForgetCounter() { table.OnDataLost = nullptr; }
    } forget{table};
    // A sound table's repair changes nothing worth a copy: its copies would
    // only take the place of ones the user may have been told about.
    const bool wasSound = VerifiesSound(table);
    const TEarlierBackups earlier(table.TableName(), folder);
    table.RepairTable(true);
    if (rowsLost > 0) TellRowsLost(table.TableName(), rowsLost, folder);
    if (wasSound && rowsLost == 0) earlier.PutBack(table.TableName());
    return table.VerifyTable();
}

bool RepairAllTables(const std::vector<zeltra::TZELTRATable*>& tables, const std::string& folder) {
    for (zeltra::TZELTRATable* table : tables) {
        try {
            table->Close();
            table->SetReadOnly(false);
            table->SetExclusive(false);
            if (!RepairAndVerify(*table, folder)) {
                Fatal(msg::kCorruptionError,
                      "The data file - " + table->TableName() + ".DAT - failed during data verification." +
                          std::string(msg::kParagraph) + std::string(msg::kRestoreFromBackup));
                return false;
            }
            table->Open();
        } catch (const zeltra::EZELTRAEngineError& error) {
            Fatal(msg::kRepairError, "The repair failed to fix the data file." +
                                         std::string(msg::kParagraph) + "Error: " + error.what() +
                                         std::string(msg::kParagraph) + std::string(msg::kRestoreFromBackup));
            return false;
        }
    }
    ShowNotice(std::string(msg::kRepairSucceeded), std::string(msg::kRepairSucceededText),
               TNoticeKind::Information);
    return true;
}

}  // namespace holvane
