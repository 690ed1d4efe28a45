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

// The copies of the table's files the repair kept, by name.
std::string KeptCopies(const std::string& table, const std::string& folder) {
    std::vector<std::string> kept;
    for (Ext which : {Ext::DataBackup, Ext::IndexBackup, Ext::BlobBackup}) {
        const std::string name = table + zeltra::GlobalEngine->Extension(which);
        std::error_code error;
        if (std::filesystem::exists(
                os::ResolveOSFileName(os::NativeToEngineName(WithTrailingSeparator(folder) + name)), error))
            kept.push_back(name);
    }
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
    table.RepairTable(true);
    if (rowsLost > 0) TellRowsLost(table.TableName(), rowsLost, folder);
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
