// The rebuild loop: records of one table written into another as appends
// that keep their identities.
#include "engine/cursor/table_rebuild.h"

#include <cstring>
#include <exception>
#include <vector>

#include "engine/foundation/text/locale_string_list.h"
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

// Writes records of the source into the open target as appends that keep
// the source's RecordID and RecordHash.
class TRecordCopier {
public:
    TRecordCopier(TDataCursor& source, TDataCursor& target, std::vector<TFieldPair> fields)
        : source_(source), target_(target), fields_(std::move(fields)) {}

    // Works with two images: edited takes the copied field values, and posted, made from it, is
    // what the target stores. Keys, text index entries and BLOBs are written from posted before
    // the record itself, and the record count rises last, so an exception on the way leaves the
    // count as it was.
    void Append(int32_t sourceRecordNo, std::vector<uint8_t>& image) {
        TDataFile& data = target_.Table()->DataFile();
        std::vector<uint8_t> edited(data.GetRecordSize(), 0);
        rtl::StoreLE<int32_t>(&image[1], sourceRecordNo);
        for (const TFieldPair& pair : fields_) CopyValue(pair, image, edited);

        TRecord* slot = nullptr;
        // The slot is taken first because its number goes into the image and into every key. Its
        // present bytes are needed for the BLOB references, so the buffer is released after that
        // call.
        data.TakeFreeRecord(nullptr, slot);
        const int32_t recordNo = slot->UnitNumber();
        // A copy, because edited must still hold its own BLOB references when FreeRecordBlobs gets
        // it after the write.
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
            // The extra byte is the null flag, so a field with 4 bytes of storage copies 5.
            // Nothing is converted and the length is the target's, so both fields of a pair must
            // store their values alike.
            std::memcpy(&edited[to.Offset()], &image[from.Offset()], to.StorageSize() + 1u);
            return;
        }
        CopyBlobValue(source_, from.FieldNumber(), image, target_, to.FieldNumber(), edited);
    }

    void InsertKeys(const std::vector<uint8_t>& posted, int32_t recordNo) {
        const int32_t secondaries = target_.Table()->IndexFile().GetSecondaryIndexCount();
        TKeyBuffer key{};
        // The bound is inclusive since slot 0 is not among the secondary indexes: with two of
        // those, keys go into slots 0, 1 and 2. The text index is filled separately by Append.
        for (int32_t slot = 0; slot <= secondaries; ++slot) {
            // Lives for one pass, so that the key is built and inserted under the layout of the
            // same index.
            TStorageCursor::TKeyLayoutScope scope(target_, static_cast<uint8_t>(slot));
            target_.BuildKey(posted.data(), key.data());
            target_.InsertKey(key.data(), recordNo);
        }
    }

    static void WriteRecord(TDataFile& data, int32_t recordNo, const std::vector<uint8_t>& posted,
                            const std::vector<uint8_t>& sourceImage) {
        TRecord* record = nullptr;
        data.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record);
        // The image goes in before the single setters, so status, link and identity stand over
        // whatever it carried in those places.
        record->SetData(posted.data());
        record->SetStatus(TRecord::kActive);
        record->PutFreeLink(0);
        // RecordID and hash come from the source's image, not from posted, which is how a record
        // keeps its identity under a new record number.
        record->SetRecordID(rtl::LoadLE<uint32_t>(&sourceImage[TRecord::kRecordIDOffset]));
        TMD5Digest hash{};
        std::memcpy(hash.data(), &sourceImage[TRecord::kRecordHashOffset], hash.size());
        record->SetRecordHash(hash);
        data.ReleaseRecordBuffer(record);
    }

    TDataCursor& source_;
    TDataCursor& target_;
    std::vector<TFieldPair> fields_;
};

}  // namespace

// Collects what is needed to create a table like the source's. The source must be open, as its
// table is used without a check.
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
    // Taken by value, so clearing the in-memory entries leaves the source's own definitions alone.
    for (TFieldDefinition def : source.FieldDefs()) {
        def.ClearInMemoryEntries();
        design.Fields.push_back(def);
    }
    design.IndexCount = static_cast<uint8_t>(index.GetSecondaryIndexCount());
    // IndexCount leaves out slot 0, so a count of 3 copies slots 0 to 3; the text index has a
    // fixed slot and is copied on its own.
    for (int32_t slot = 0; slot <= design.IndexCount; ++slot) design.Indexes[slot] = index.GetIndexDesc(slot);
    design.Indexes[kTextIndexSlot] = index.GetIndexDesc(kTextIndexSlot);
    return design;
}

// Returns the number of records written. The walk chooses the records and their order, while count
// serves the progress report alone. The target is closed on success; after an exception it is
// unlocked but left open for the caller.
int32_t RebuildInto(TDataCursor& source, TDataCursor& target, const std::vector<TFieldPair>& fields,
                    int32_t count, const TRecordWalk& walk) {
    source.LoadTextIndexParams();
    const TLocaleStringList stopWords = source.GetTextIndexStopWords();
    // Must come before the first Append, which adds text index entries to the target.
    target.SetTextIndexParams(&stopWords, source.GetTextIndexSpaceChars(), source.GetTextIndexIncludeChars());
    TRecordCopier copier(source, target, fields);
    TDataTable& targetTable = *target.Table();
    TProgressReport progress(source.ProgressCallback(), source.GetProgressPercentStep());
    int32_t written = 0;
    std::vector<uint8_t> image;
    targetTable.WriteLock();
    try {
        walk([&](int32_t recordNo) {
            // A record that cannot be read is neither appended nor counted, and the walk is told
            // so by false.
            if (!source.ReadRecordImage(recordNo, image)) return false;
            copier.Append(recordNo, image);
            progress.Record(++written, count);
            return true;
        });
        const TDataFile& from = source.Table()->DataFile();
        TDataFile& to = targetTable.DataFile();
        // Set after the loop, so the source's last values stand whatever the appends did to them,
        // and later numbering goes on from where the source stood.
        to.SetLastAutoIncValue(from.GetLastAutoIncValue());
        to.SetLastRecordID(from.GetLastRecordID());
        // Still inside the try and under the write lock, so a failed flush also unlocks the table
        // and reaches the caller.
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

void PutRebuiltTableInPlace(TDataCursor& cursor, TDataDirectory& from, const rtl::ShortString& rebuiltName,
                            bool noBackup) {
    TDataDirectory& database = cursor.Database();
    const rtl::ShortString name = cursor.TableName();
    // Outside the try: if this rename fails, there is no backup of this call to restore.
    cursor.RenameToBackup();
    try {
        from.RenameTable(rebuiltName, database, name, false);
    } catch (...) {
        database.RestoreTableBackup(name);
        throw;
    }
    // Reached after the rebuilt table has taken the name; until then the backup is the way back to
    // the old table.
    if (noBackup) database.DeleteTableBackup(name);
}

}  // namespace zeltra
