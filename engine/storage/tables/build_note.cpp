#include "engine/storage/tables/build_note.h"

#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/text/path_names.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/staged_names.h"
#include "engine/storage/tables/table_file_moves.h"
#include "engine/storage/tables/table_move_lock.h"

namespace zeltra {
namespace {

// Deletes every file under the directory and temporary name; whether there was any.
bool DeleteBuiltFiles(const rtl::ShortString& built) {
    const std::string name = ExtractFileName(built).str();
    const std::string directory = built.str().substr(0, built.size() - name.size());
    std::vector<std::string> files;
    GetDataEngine().ListFiles(false, directory + name + ".*", files, true);
    for (const std::string& file : files) {
        TEngineFile found;
        found.Name = directory + file;
        found.DeleteFile();
    }
    return !files.empty();
}

}  // namespace

rtl::ShortString BuildNoteName(const rtl::ShortString& dataFileName) {
    return dataFileName.str() + std::string(kBuildNoteSuffix);
}

TBuildNote::TBuildNote(const TDataDirectory& database, const rtl::ShortString& tableName,
                       const rtl::ShortString& built) {
    if (!SharedWithOtherProcesses(database)) return;
    // A name whose files cannot take the note's ending would have it cut
    // back onto the table's own data file.
    database.CheckTableName(tableName);
    file_.Name = BuildNoteName(database.Directory().str() + database.TableKey(tableName, false).str() +
                               GetDataEngine().TableDataExtension.str());
    ClearStoppedBuild(file_.Name);
    try {
        file_.CreateNewFile();
    } catch (const EZELTRAEngineError&) {
        if (!file_.Exists()) throw;
        GetDataEngine().RaiseError(ZELTRA_WRITELOCK,
                                   {.DatabaseName = database.GetDisplayName(), .TableName = tableName});
    }
    const std::vector<uint8_t> bytes = NoteBytes({built});
    file_.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    file_.FlushFile();
}

void TBuildNote::Finish() {
    if (!file_.IsOpen) return;
    file_.CloseFile();
    file_.DeleteFile();
}

std::optional<rtl::ShortString> ClearStoppedBuild(const rtl::ShortString& noteName) {
    TEngineFile note;
    note.Name = noteName;
    // A name cut to fit names a file of the table, which is never to go.
    if (!noteName.view().ends_with(kBuildNoteSuffix) || !note.Exists()) return std::nullopt;
    note.Exclusive = true;
    try {
        note.OpenFile();
    } catch (const EZELTRAEngineError&) {
        // A build holds it, here or elsewhere, or it has just finished.
        return std::nullopt;
    }
    std::optional<rtl::ShortString> cleared;
    if (const std::optional<std::vector<rtl::ShortString>> built = ReadNoteNames(note, 1)) {
        if (DeleteBuiltFiles(built->front())) cleared = ExtractFileName(built->front());
    }
    note.CloseFile();
    try {
        note.DeleteFile();
    } catch (const EZELTRAEngineError&) {
        // Gone already, or a new build took it between the close and the
        // delete: the files it named went all the same.
    }
    return cleared;
}

}  // namespace zeltra
