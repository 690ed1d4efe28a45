// Rebuilding a table into fresh files: every live record written into a new
// table of the same definition through a second cursor, then the files
// swapped.
//
// Invariants:
// - the walk reaches every live record: first in the chosen index's order,
//   then, in physical order, every record that index did not reach (a
//   damaged index loses no record);
// - a rebuilt record keeps its RecordID, its RecordHash and its field
//   values; its BLOB values are copied into the new BLOB file;
// - the source's files are never deleted before the rebuilt ones are in
//   place: they take the backup names, the rebuilt files take the table's
//   names, and a failure of that move puts the source's files back.
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/text/locale_string_list.h"
#include "engine/foundation/values/records_bitmap.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_password.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/progress_report.h"
#include "engine/storage/record.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// The source's definitions and options, for a table that replaces it.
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

// The record header: status, free link, RecordID, then the RecordHash.
constexpr std::size_t kRecordIDOffset = 5;

// A field of the source and the field of the target that takes its value.
struct TFieldPair {
    const TFieldDefinition* Source;
    const TFieldDefinition* Target;
};

// Writes records of the source into the open target as appends that keep
// the source's RecordID and RecordHash.
class TRecordCopier {
public:
    TRecordCopier(TDataCursor& source, TDataCursor& target, std::vector<TFieldPair> fields)
        : source_(source), target_(target), fields_(std::move(fields)) {}

    void Append(int32_t sourceRecordNo, std::vector<uint8_t>& image) {
        TDataFile& data = target_.Table()->DataFile();
        std::vector<uint8_t> edited(data.GetRecordSize(), 0);
        rtl::StoreLE<int32_t>(&image[1], sourceRecordNo);
        for (const TFieldPair& pair : fields_) CopyValue(pair, image, edited);

        TRecord* slot = nullptr;
        data.TakeFreeRecord(nullptr, slot);
        const int32_t recordNo = slot->UnitNumber();
        std::vector<uint8_t> posted = edited;
        target_.CopyBlobReferences({slot->Data(), static_cast<std::size_t>(slot->Size())}, posted, true);
        data.ReleaseRecordBuffer(slot);
        posted[0] = TRecord::kActive;
        rtl::StoreLE<int32_t>(&posted[1], recordNo);
        InsertKeys(posted, recordNo);
        target_.AddTextIndexEntries(posted);
        target_.WritePostedBlobs(TBlobPost::Append, posted);
        WriteRecord(data, recordNo, posted, image);
        target_.FreeRecordBlobs(edited, true);
        data.IncRecordCount();
    }

private:
    void CopyValue(const TFieldPair& pair, std::vector<uint8_t>& image, std::vector<uint8_t>& edited) {
        const TFieldDefinition& from = *pair.Source;
        const TFieldDefinition& to = *pair.Target;
        // A null value stays null.
        if (image[from.Offset()] == 0) return;
        if (from.FieldType() != fieldtype::Blob) {
            std::memcpy(&edited[to.Offset()], &image[from.Offset()], to.StorageSize() + 1u);
            return;
        }
        const int32_t size = source_.OpenBlob(
            from.FieldNumber(), image, {.Mode = TBlobMode::Read, .UseTableDef = true, .Temporary = true});
        std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
        source_.GetBlob(from.FieldNumber(), image, true, 0, bytes);
        source_.FreeBlob(from.FieldNumber(), image, true);
        target_.OpenBlob(to.FieldNumber(), edited, {.Mode = TBlobMode::ReadWrite});
        target_.PutBlob(to.FieldNumber(), edited, true, 0, bytes);
    }

    void InsertKeys(const std::vector<uint8_t>& posted, int32_t recordNo) {
        const int32_t secondaries = target_.Table()->IndexFile().GetSecondaryIndexCount();
        TKeyBuffer key{};
        for (int32_t slot = 0; slot <= secondaries; ++slot) {
            TStorageCursor::TKeyLayoutScope scope(target_, static_cast<uint8_t>(slot));
            target_.BuildKey(posted.data(), key.data());
            target_.InsertKey(key.data(), recordNo);
        }
    }

    static void WriteRecord(TDataFile& data, int32_t recordNo, const std::vector<uint8_t>& posted,
                            const std::vector<uint8_t>& sourceImage) {
        TRecord* record = nullptr;
        data.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record);
        record->SetData(posted.data());
        record->SetStatus(TRecord::kActive);
        record->PutFreeLink(0);
        record->SetRecordID(rtl::LoadLE<uint32_t>(&sourceImage[kRecordIDOffset]));
        TMD5Digest hash{};
        std::memcpy(hash.data(), &sourceImage[kRecordIDOffset + 4], hash.size());
        record->SetRecordHash(hash);
        data.ReleaseRecordBuffer(record);
    }

    TDataCursor& source_;
    TDataCursor& target_;
    std::vector<TFieldPair> fields_;
};

// Closes the cursor when an error leaves the scope; the error raised first
// is the one to report. The normal path closes explicitly, so that a failed
// close is reported too.
struct TCloseOnError {
    TDataCursor& Cursor;
    ~TCloseOnError() {
        try {
            Cursor.CloseCursor(true);
        } catch (const std::exception&) {
        }
    }
};

}  // namespace

int32_t TDataCursor::OptimizeTable(const rtl::ShortString& indexName, bool noBackup,
                                   bool /*remoteProgress*/) {
    CommitPendingTransaction();
    CheckClosed();
    CheckExclusive();
    CheckWritable();
    const rtl::ShortString tempName = database_.MakeTempTableName();
    int32_t written = 0;
    {
        OpenCursor();
        TCloseOnError closeSource{*this};
        SetIndexName(indexName);

        TDataCursor target(database_);
        target.SetTableName(tempName);
        target.SetDisplayName(GetDisplayName());
        target.Exclusive = true;
        TTableDesign design = DesignOf(*this);
        target.CreateTable(design, true);
        TCloseOnError closeTarget{target};
        // The full-text parameters as the source has them, written by the target's close.
        LoadTextIndexParams();
        const TLocaleStringList stopWords = GetTextIndexStopWords();
        target.SetTextIndexParams(&stopWords, GetTextIndexSpaceChars(), GetTextIndexIncludeChars());

        std::vector<TFieldPair> fields;
        for (std::size_t i = 0; i < fieldDefs_.size(); ++i)
            fields.push_back({&fieldDefs_[i], &target.FieldDefs()[i]});
        TRecordCopier copier(*this, target, std::move(fields));
        TDataTable& targetTable = *target.Table();
        TDataFile& source = table_->DataFile();
        const int32_t slots = GetRecordSlotCount();
        const int32_t count = static_cast<int32_t>(source.GetRecordCount());
        TProgressReport progress(ProgressCallback(), GetProgressPercentStep());
        TRecordsBitmap reached;
        reached.SetSize(slots);
        std::vector<uint8_t> image;
        const auto copy = [&](int32_t recordNo) {
            if (recordNo <= 0 || recordNo > slots || reached.IsSet(recordNo)) return;
            if (!ReadRecordImage(recordNo, image)) return;
            reached.Include(recordNo);
            copier.Append(recordNo, image);
            progress.Record(++written, count);
        };
        targetTable.WriteLock();
        try {
            for (GotoFirstIndexPosition(); !Eof() && GetCurrentRecordNo() > 0; SkipIndexKeys(1))
                copy(GetCurrentRecordNo());
            for (int32_t recordNo = 1; recordNo <= slots; ++recordNo) copy(recordNo);
            TDataFile& rebuilt = targetTable.DataFile();
            rebuilt.SetLastAutoIncValue(source.GetLastAutoIncValue());
            rebuilt.SetLastRecordID(source.GetLastRecordID());
            targetTable.WriteBuffers({});
        } catch (...) {
            targetTable.WriteUnlock();
            throw;
        }
        targetTable.WriteUnlock();
        target.CloseCursor();
        CloseCursor();
        progress.Finish();
    }
    RenameToBackup();
    try {
        database_.RenameTable(tempName, database_, tableName_, false);
    } catch (...) {
        database_.RestoreTableBackup(tableName_);
        throw;
    }
    if (noBackup) database_.DeleteTableBackup(tableName_);
    return written;
}

}  // namespace zeltra
