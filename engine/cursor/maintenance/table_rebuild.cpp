// The rebuild loop: records of one table written into another as appends
// that keep their identities.
#include "engine/cursor/maintenance/table_rebuild.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/text/locale_string_list.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/files/record.h"
#include "engine/storage/progress_report.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_password.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/tables/table_move_lock.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// Whether the target's records hold every stored field of the source where
// the source's do: only then is a source record's RecordHash the hash of
// its copy. A copy that leaves out hidden columns or stores computed ones
// lays its records out anew.
bool SameRecordLayout(TDataCursor& source, TDataCursor& target, const std::vector<TFieldPair>& fields) {
    const TDataFile& from = source.Table()->DataFile();
    if (from.GetRecordSize() != target.Table()->DataFile().GetRecordSize() ||
        fields.size() != from.FieldDefs().size())
        return false;
    return std::all_of(fields.begin(), fields.end(), [](const TFieldPair& pair) {
        return !pair.Source->Calculated() && pair.Source->Offset() == pair.Target->Offset() &&
               pair.Source->FieldType() == pair.Target->FieldType() &&
               pair.Source->StorageSize() == pair.Target->StorageSize();
    });
}

// Writes records of the source into the open target through the target's
// own append, keeping the source's RecordID and auto-increment values, and
// its RecordHash where the record is laid out alike, and running no trigger.
class TRecordCopier {
public:
    TRecordCopier(TDataCursor& source, TDataCursor& target, std::vector<TFieldPair> fields)
        : source_(source),
          target_(target),
          fields_(std::move(fields)),
          keepHash_(SameRecordLayout(source, target, fields_)),
          edited_(target.RecordSize(), 0) {
        target_.KeepRecordIDs = true;
        target_.NoTriggers = true;
    }

    void Append(int32_t sourceRecordNo, std::vector<uint8_t>& image) {
        // The source's BLOB values are found through the slot in the link word.
        rtl::StoreLE<int32_t>(&image[1], sourceRecordNo);
        target_.InitRecord(edited_.data());
        for (const TFieldPair& pair : fields_) CopyValue(pair, image);
        std::copy_n(image.begin() + TRecord::kRecordIDOffset, TRecord::kHeaderSize - TRecord::kRecordIDOffset,
                    edited_.begin() + TRecord::kRecordIDOffset);
        target_.AppendRecord(
            edited_.data(),
            {.Reposition = false, .SetHash = !keepHash_, .SkipUniqueCheck = true, .KeepAutoInc = true});
    }

private:
    void CopyValue(const TFieldPair& pair, std::vector<uint8_t>& image) {
        const TFieldDefinition& from = *pair.Source;
        const TFieldDefinition& to = *pair.Target;
        uint8_t* field = &edited_[to.Offset()];
        // A null value stays null, whatever default the target has.
        if (image[from.Offset()] == 0) {
            std::memset(field, 0, to.StorageSize() + 1u);
            return;
        }
        if (from.FieldType() != fieldtype::Blob) {
            std::memcpy(field, &image[from.Offset()], to.StorageSize() + 1u);
            return;
        }
        CopyBlobValue(source_, from.FieldNumber(), image, target_, to.FieldNumber(), edited_);
    }

    TDataCursor& source_;
    TDataCursor& target_;
    std::vector<TFieldPair> fields_;
    const bool keepHash_;
    std::vector<uint8_t> edited_;
};

}  // namespace

TTableDesign DesignOf(TDataCursor& source) {
    TDataTable& table = *source.Table();
    const TDataFile& data = table.DataFile();
    const TIndexFile& index = table.IndexFile();
    TTableDesign design;
    TTableOptions& options = design.Options;
    options.LocaleID = static_cast<int32_t>(data.GetLocaleID());
    options.UserMajorVersion = data.GetUserMajorVersion();
    options.UserMinorVersion = data.GetUserMinorVersion();
    options.Encrypted = table.IsEncrypted();
    options.Password = table.GetPassword().Password();
    options.Description = data.GetDescription();
    options.IndexPageSize = static_cast<int32_t>(data.GetIndexPageSize());
    options.BlobBlockSize = static_cast<int32_t>(data.GetBlobBlockSize());
    options.LastAutoIncValue = static_cast<int32_t>(data.GetLastAutoIncValue());
    options.Overwrite = true;
    for (TFieldDefinition def : source.FieldDefs()) {
        def.ClearInMemoryEntries();
        design.Fields.push_back(def);
    }
    design.IndexCount = static_cast<uint8_t>(index.GetSecondaryIndexCount());
    for (int32_t slot = 0; slot <= design.IndexCount; ++slot) design.Indexes[slot] = index.GetIndexDesc(slot);
    design.Indexes[kTextIndexSlot] = index.GetIndexDesc(kTextIndexSlot);
    return design;
}

TTemporaryTable::TTemporaryTable(TDataDirectory& work, TDataDirectory& database,
                                 const rtl::ShortString& tableName)
    : work_(work),
      database_(database),
      tableName_(tableName),
      name_(work.MakeTempTableName()),
      note_(database, tableName, work.Directory().str() + work.TableKey(name_, false).str()) {}

TTemporaryTable::~TTemporaryTable() {
    try {
        // Stopped part-way: put right as the next open would, which it is
        // left to when the disk refuses.
        if (note_.NamesReplacement() && !replaced_) {
            note_.PutRight(database_, tableName_);
            return;
        }
        if (!released_ && work_.TableExists(name_, false, false)) work_.DeleteTable(name_);
        note_.Finish();
    } catch (const std::exception&) {
        // The failure that ended the rebuild is the one to report; what
        // could not go stays named by the note, for the table's next open.
    }
}

void TTemporaryTable::ReplaceTable(TOldFiles old) {
    const TTableMoveLock lock(database_, tableName_);
    if (!database_.TableExists(tableName_, false, false)) {
        work_.RenameTable(name_, database_, tableName_, false);
        released_ = true;
        replaced_ = true;
        return;
    }
    const TDataEngine& engine = GetDataEngine();
    const std::string base = database_.Directory().str() + database_.TableKey(tableName_, false).str();
    const bool upgrade = old == TOldFiles::UpgradeFiles;
    const auto names = [&](const rtl::ShortString& data, const rtl::ShortString& index,
                           const rtl::ShortString& blob) {
        return TTableFileNames{base + data.str(), base + index.str(), base + blob.str()};
    };
    note_.Replacing(
        {.Own = names(engine.TableDataExtension, engine.TableIndexExtension, engine.TableBlobExtension),
         .Kept = upgrade ? names(engine.TableDataUpgradeExtension, engine.TableIndexUpgradeExtension,
                                 engine.TableBlobUpgradeExtension)
                         : names(engine.TableDataBackupExtension, engine.TableIndexBackupExtension,
                                 engine.TableBlobBackupExtension),
         .KeepsOldFiles = old != TOldFiles::None});
    if (upgrade) {
        database_.RenameTableToUpgradeFiles(tableName_);
    } else {
        database_.RenameTable(tableName_, database_, tableName_, true);
    }
    try {
        work_.RenameTable(name_, database_, tableName_, false);
    } catch (...) {
        if (upgrade) {
            database_.RestoreTableUpgradeFiles(tableName_);
        } else {
            database_.RestoreTableBackup(tableName_);
        }
        throw;
    }
    released_ = true;
    // The table is replaced, which is what the caller is told: backups that
    // would not go are the note's to delete, with this scope or the table's
    // next open.
    if (old == TOldFiles::None) {
        try {
            database_.DeleteTableBackup(tableName_);
        } catch (const EZELTRAEngineError&) {
            return;
        }
    }
    replaced_ = true;
}

int32_t RebuildInto(TDataCursor& source, TDataCursor& target, const std::vector<TFieldPair>& fields,
                    int32_t count, const TRecordWalk& walk) {
    source.LoadTextIndexParams();
    const TLocaleStringList stopWords = source.GetTextIndexStopWords();
    target.SetTextIndexParams(&stopWords, source.GetTextIndexSpaceChars(), source.GetTextIndexIncludeChars());
    TRecordCopier copier(source, target, fields);
    TDataTable& targetTable = *target.Table();
    TProgressReport progress(source.ProgressCallback(), source.GetProgressPercentStep());
    int32_t written = 0;
    std::vector<uint8_t> image;
    targetTable.WriteLock();
    try {
        walk([&](int32_t recordNo) {
            if (!source.ReadRecordImage(recordNo, image)) return false;
            copier.Append(recordNo, image);
            progress.Record(++written, count);
            return true;
        });
        const TDataFile& from = source.Table()->DataFile();
        TDataFile& to = targetTable.DataFile();
        to.SetLastAutoIncValue(from.GetLastAutoIncValue());
        to.SetLastRecordID(from.GetLastRecordID());
        targetTable.WriteBuffers({});
    } catch (...) {
        targetTable.WriteUnlock();
        throw;
    }
    targetTable.WriteUnlock();
    target.CloseCursor();
    progress.Finish();
    return written;
}

}  // namespace zeltra
