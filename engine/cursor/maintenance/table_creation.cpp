// Table creation through a closed cursor, and the field lists of result
// cursors, which pass the same field checks.
#include <algorithm>
#include <map>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/locale_string_list.h"
#include "engine/foundation/values/numeric.h"
#include "engine/storage/files/record.h"
#include "engine/storage/files/record_layout.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra {
namespace {

// The minimum is taken in 64 bits, so a result past INT32_MAX is cut to that limit before the
// narrowing cast. A multiple of 8 stays as it is: 4096 gives 4096, 4097 gives 4104.
int32_t RoundedSize(int32_t size) {
    return static_cast<int32_t>(std::min<int64_t>(RoundUpToMultiple(size, 8), INT32_MAX));
}

// What the database makes the files from. Fields are numbered by their
// place, as the data file's verification demands at every open, and the
// indexes name their key fields by those numbers.
TTableDefinition StorageDefinition(const TTableDesign& design) {
    const TTableOptions& options = design.Options;
    TTableDefinition definition;
    definition.Header = HeaderInfoOf(options);
    // A password left in the options of a table that is not encrypted goes no further than this.
    definition.Password = options.Encrypted ? options.Password : rtl::ShortString();
    // Maps each field's number in the design to its place in the new table. Fields numbered 1, 3
    // and 4 become 1, 2 and 3, so an index keyed on field 4 is then keyed on field 3.
    std::map<int16_t, int16_t> placeOf;
    for (std::size_t i = 0; i < design.Fields.size(); ++i) {
        TFieldDefinition def = design.Fields[i];
        const auto place = static_cast<int16_t>(i + 1);
        // The old number has to be read before SetFieldNumber overwrites it on the copy.
        placeOf.emplace(def.FieldNumber(), place);
        def.SetFieldNumber(place);
        definition.Fields.push_back(def);
    }
    // Takes the descriptor by value, so the design keeps its own numbers.
    const auto renumber = [&](TIndexDescriptor desc) {
        for (int32_t k = 1; k <= kMaxIndexKeyFields && desc.KeyFieldNo(k) != 0; ++k) {
            // Negative numbers stand for the built-in key fields and pass unchanged. The lookup
            // throws for a number no field has, so the design must have passed
            // CheckTableDefinition, as CreateTable sees to.
            if (desc.KeyFieldNo(k) > 0) desc.SetKeyFieldNo(k, placeOf.at(desc.KeyFieldNo(k)));
        }
        return desc;
    };
    // The bound is inclusive because slot 0 is the primary index: an IndexCount of 0 still gives
    // one descriptor.
    for (int32_t slot = 0; slot <= design.IndexCount; ++slot)
        definition.Indexes.push_back(renumber(design.Indexes[slot]));
    definition.TextIndex = renumber(design.Indexes[kTextIndexSlot]);
    return definition;
}

}  // namespace

// CreateTable runs this before CheckTableDefinition, so the size limits are applied to the values
// the files are made with: a BLOB block size of 513 is checked and stored as 520.
void RoundTableSizes(TTableOptions& options) {
    options.IndexPageSize = RoundedSize(options.IndexPageSize);
    options.BlobBlockSize = RoundedSize(options.BlobBlockSize);
}

TDataHeaderInfo HeaderInfoOf(const TTableOptions& options) {
    TDataHeaderInfo header;
    header.LocaleID = static_cast<uint32_t>(options.LocaleID);
    header.UserMajorVersion = options.UserMajorVersion;
    header.UserMinorVersion = options.UserMinorVersion;
    header.LastAutoIncValue =
        options.LastAutoIncValue == -1 ? 0 : static_cast<uint32_t>(options.LastAutoIncValue);
    header.BlobBlockSize = static_cast<uint32_t>(options.BlobBlockSize);
    header.IndexPageSize = static_cast<uint32_t>(options.IndexPageSize);
    // A longer description is cut, not refused.
    header.Description = options.Description.view().substr(0, kMaxTableDescriptionLength);
    header.Encrypted = options.Encrypted;
    return header;
}

// Completes the caller's design in place, and does so before the remote branch, so a remote create
// is sent the rounded and checked design too. The cursor must be closed on entry; it ends open or
// closed as openAfter says.
void TDataCursor::CreateTable(TTableDesign& design, bool openAfter) {
    CommitPendingTransaction();
    CheckExclusive();
    CheckWritable();
    CheckClosed();
    TTableOptions& options = design.Options;
    RoundTableSizes(options);
    CheckTableDefinition(design, false);
    // Without Overwrite an existing table of the name is refused here, before any file is made.
    if (database_.TableExists(tableName_, false, false) && !options.Overwrite)
        RaiseTableError(ZELTRA_TABLEEXISTS);
    if (IsRemote()) return RemoteCreateTable(design, openAfter);
    table_ = &database_.CreateTable(tableName_, StorageDefinition(design), Temporary);
    active_ = true;
    RunOrClose([&] {
        // Attached for the parameters, which the close or the next open's close writes.
        AttachTable(*table_, table_->DataFile().GetRecordSize());
        TakeTextIndexParams(options);
        if (openAfter) {
            // The cursor counts as open since the table was made; the flag is cleared so that
            // OpenCursor starts from a closed one.
            active_ = false;
            OpenCursor(true);
            // The files are new: nothing but this cursor has written them.
            if (Exclusive) consistentUnderRollbacks_ = table_->RollbackCount();
        } else {
            CloseCursor();
        }
    });
}

// Starts from the engine's defaults and replaces the stop words and the two character sets
// independently, so a design may give one and leave the others.
void TDataCursor::TakeTextIndexParams(const TTableOptions& options) {
    TLocaleStringList stopWords;
    // Set before any word is added, so the list works under the table's locale from its first
    // entry.
    stopWords.SetLocaleID(options.LocaleID);
    TCharSet spaceChars{};
    TCharSet includeChars{};
    GetDataEngine().GetTextIndexDefaults(stopWords, spaceChars, includeChars);
    if (options.TextIndexStopWords) {
        // An engaged but empty list ends here with no stop words, while a missing one keeps the
        // defaults.
        stopWords.Clear();
        for (const std::string& word : *options.TextIndexStopWords) stopWords.Add(word);
    }
    const TCharSet none{};
    if (options.TextIndexSpaceChars != none) spaceChars = options.TextIndexSpaceChars;
    if (options.TextIndexIncludeChars != none) includeChars = options.TextIndexIncludeChars;
    SetTextIndexParams(&stopWords, spaceChars, includeChars);
}

// ---- Field lists of result cursors ---------------------------------------------------------------

void TDataCursor::SetFieldDefs(std::span<const TFieldDefinition> defs) {
    // The checks work on a copy, so a fault raised by them leaves the cursor's present list as it
    // was. Offsets are not assigned: stored fields keep those they came with, and
    // PlaceComputedFields gives the calculated ones theirs.
    std::vector<TFieldDefinition> checked(defs.begin(), defs.end());
    CheckFieldDefinitions(false, checked, true);
    FreeFieldDefs();
    fieldDefs_ = std::move(checked);
    FieldListChanged();
    for (const TFieldDefinition& def : fieldDefs_) NoteFieldFeatures(def);
    PlaceComputedFields();
}

void TDataCursor::PrepareFieldDefs() {
    PlaceComputedFields();
    for (TFieldDefinition& def : fieldDefs_) FillFieldOrigin(def);
    FieldListChanged();
}

// Lays the calculated fields out behind the stored part of the record, one after the other, each
// with one byte beyond its storage size. With a file record of 40 bytes, calculated fields of 4
// and 8 bytes go to 40 and 45, and the cursor's record size becomes 54.
void TDataCursor::PlaceComputedFields() {
    int32_t size = TRecord::kHeaderSize;
    for (const TFieldDefinition& def : fieldDefs_) {
        if (!def.Calculated()) size = std::max(size, def.Offset() + def.StorageSize() + 1);
    }
    // An attached table's own record size decides where the stored part ends; the end found from
    // the field list serves only cursors without a table.
    size = table_ != nullptr ? table_->DataFile().GetRecordSize() : RoundRecordSize(size);
    for (TFieldDefinition& def : fieldDefs_) {
        if (!def.Calculated()) continue;
        // Checked before the cast below, which would wrap an offset too large for 16 bits.
        if (size + def.StorageSize() + 1 > TDataFile::kMaxRecordSize) RaiseTableError(ZELTRA_RECTOOBIG);
        def.SetOffset(static_cast<uint16_t>(size));
        size += def.StorageSize() + 1;
        hasComputedFields_ = true;
    }
    FieldListChanged();
    recordSize_ = static_cast<uint16_t>(size);
    // The cursor's records are now longer than the file's whenever there are calculated fields, so
    // the buffer has to hold the larger size.
    if (table_ != nullptr) GrowRecordBuffer(recordSize_);
}

}  // namespace zeltra
