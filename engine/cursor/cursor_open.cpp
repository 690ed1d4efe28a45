// Opening and closing a cursor: the table taken from the database, the
// cursor's copies of the field definitions, its record buffers, the index it
// starts on, and everything given back at close.
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/table_alter.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/storage/files/record.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra {

TTableOpenOptions TDataCursor::OpenOptions() const {
    return {.OpenName = GetDisplayName(),
            .Exclusive = Exclusive,
            .Temporary = Temporary,
            .FlagA = SourceCursor,
            .FlagB = ResultCursor,
            .NoUseCount = NoUseCount,
            .Verify = !(Repairing || Restructuring),
            .Repairing = Repairing,
            .RemakeHalfMadeIndex = RepairWrites(),
            .Log = [this](const std::string& line) { DoLogMessage(line); }};
}

void TDataCursor::OpenCursor(bool keepTable) {
    if (active_) return;
    fieldDefs_.clear();
    FieldListChanged();
    if (!keepTable) {
        // The headers a first open reads and the first position are read in
        // one window of the table's read lock, given back below.
        TTableOpenOptions options = OpenOptions();
        options.HoldReadLock = true;
        table_ = &database_.OpenTable(tableName_, options);
    }
    active_ = true;
    RunOrClose([this] {
        // What an open of the table without a log left untold.
        LogTableFindings();
        if (IsRemote()) {
            OpenRemote();
            return;
        }
        OpenLocal();
        // Positioning read under the table's read lock, as every read does.
        ReadUnlockTable();
    });
}

void TDataCursor::RunOrClose(const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        // The step's own error is the one to report; the close gives back
        // the table with its locks and files whatever else fails.
        try {
            CloseCursor(true);
        } catch (const std::exception&) {
        }
        throw;
    }
}

void TDataCursor::TakeTableFacts() {
    TDataTable& table = *table_;
    readOnlyFiles_ = table.ReadOnlyAttribute();
    ReadOnly = ReadOnly || table.ReadOnly() || readOnlyFiles_;
    localeID_ = static_cast<uint32_t>(table.GetLocaleID());
    sortTable_ = GetDataEngine().GetLocaleSortTable(table.GetLocaleID());
    recordSize_ = table.DataFile().GetRecordSize();
}

void TDataCursor::OpenLocal() {
    TDataTable& table = *table_;
    TakeTableFacts();
    SaveChangeCounters();
    CopyFieldDefs();
    AttachTable(table, recordSize_);
    // An index file made anew is built from the records here, but for a
    // repair that writes: that builds it once it has mended the data file,
    // whose damaged records no open can read, and deletes the later record
    // of a clash, where an open refuses.
    if (table.IndexRebuildNeeded()) {
        if (RepairWrites())
            UnderWriteLock(table, [this] { SetDefaultIndexDescs(); });
        else
            RebuildMissingIndexFile();
    }
    // A repair cursor has no index, no position and no record buffers: a
    // damaged record layout refuses them, and the repair must still open.
    if (Repairing) return;
    oldRecord_ = table.DataFile().NewRecordBuffer();
    newRecord_ = table.DataFile().NewRecordBuffer();
    hashRecord_ = table.DataFile().NewRecordBuffer();
    SelectIndex(SourceCursor ? kPhysicalOrder : kPrimaryIndexSlot);
    UpdateRangeAndFilters();
    // Not read ahead: the order, range and filters of the first walk are not known yet.
    PositionAtBegin(false);
}

void TDataCursor::SetDefaultIndexDescs() {
    SetIndexDesc(kPrimaryIndexSlot, DefaultPrimaryIndexDesc());
    SetIndexDesc(kTextIndexSlot, DefaultTextIndexDesc());
}

void TDataCursor::RebuildMissingIndexFile() {
    TDataTable& table = *table_;
    // The record count is the data file's, which a verification only looks
    // at: it reports a count the records do not bear out, and leaves it.
    const int32_t storedCount = GetTableRecordCount();
    UnderWriteLock(table, [&] {
        try {
            SetDefaultIndexDescs();
            // The default primary index is unique: a RecordID that two
            // records hold refuses the open, which deletes no record; a
            // repair decides which of them goes.
            RebuildPrimaryIndex(true);
            if (verifyingOnly_) SetTableRecordCount(storedCount);
            table.WriteBuffers({.ForceIndexHeader = true});
            table.IndexRebuilt();
        } catch (...) {
            // Nothing of a rebuild that failed part-way is written, neither now
            // nor by the close that follows: a record count of the records it got
            // through would pass for the table's, and the index file stays under
            // the name that the next open deletes and makes anew.
            try {
                DiscardBuffers(true, true);
            } catch (const std::exception&) {
            }
            throw;
        }
    });
}

void TDataCursor::ReleaseOpenState() {
    FreeAllFilters();
    DetachTable();
    oldRecord_.reset();
    newRecord_.reset();
    hashRecord_.reset();
    SetLogMessageCallback({});
    FreeFieldDefs();
    localeID_ = 0;
    sortTable_ = nullptr;
    recordSize_ = 0;
    savedCounters_ = {};
    recordReadUnder_.reset();
    consistentUnderRollbacks_.reset();
    readOnlyFiles_ = false;
    active_ = false;
}

void TDataCursor::CloseCursor(bool force) {
    if (!active_) return;
    // The cursor ends closed and gives its table back whatever fails.
    std::exception_ptr failure;
    try {
        // Closing the server's cursor frees its copies.
        FreeAllBlobs(TBlobsToFree::All, false);
        if (IsRemote())
            CloseServerCursor();
        else if (table_ != nullptr && table_->IsOpen())
            WriteTextIndexParams();
    } catch (...) {
        failure = std::current_exception();
    }
    TDataTable* table = std::exchange(table_, nullptr);
    ReleaseOpenState();
    if (table != nullptr) database_.CloseTable(*table, force, OpenOptions());
    if (failure) std::rethrow_exception(failure);
}

// ---- Field definition copies -----------------------------------------------------------------

void TDataCursor::CopyFieldDefs() {
    const std::vector<TFieldDefinition>& defs = table_->DataFile().FieldDefs();
    fieldDefs_.assign(defs.begin(), defs.end());
    FieldListChanged();
    hasValidityChecks_ = hasDefaults_ = hasComputedFields_ = hasAutoInc_ = false;
    for (TFieldDefinition& def : fieldDefs_) {
        NoteFieldFeatures(def);
        if (!ResultCursor || SourceCursor)
            FillFieldOrigin(def);
        else
            def.SetOriginFieldNumber(def.FieldNumber());
    }
}

void TDataCursor::FreeFieldDefs() {
    fieldDefs_.clear();
    FieldListChanged();
    computedExpressions_.clear();
    hasValidityChecks_ = hasDefaults_ = hasComputedFields_ = hasAutoInc_ = false;
}

void TDataCursor::NoteFieldFeatures(const TFieldDefinition& def) {
    if (def.FieldType() == fieldtype::Integer && def.SubType() == fieldsubtype::AutoInc) hasAutoInc_ = true;
    if (def.Required() || !def.MinValue().empty() || !def.MaxValue().empty()) hasValidityChecks_ = true;
    if (!def.DefaultValue().empty()) hasDefaults_ = true;
    if (def.Calculated()) hasComputedFields_ = true;
}

void TDataCursor::FillFieldOrigin(TFieldDefinition& def) const {
    def.SetQualifiedName(GetDisplayName().str() + "." + def.Name().str());
    def.SetOriginFieldNumber(def.FieldNumber());
    def.SetOriginDatabase(GetSession().IsServerSession() ? database_.DatabaseName().view()
                                                         : database_.Directory().view());
}

TMD5Digest TDataCursor::CalcRecordHash(std::span<const uint8_t> record) {
    TDataFile& file = table_->DataFile();
    const std::size_t size = file.GetRecordSize();
    if (record.size() < size) RaiseTableError(ZELTRA_HEADERCORRUPT);
    const bool onlyPlainFields = file.GetBlobFieldCount() > 0 || ResultCursor;
    if (onlyPlainFields && !hashedFieldsEnd_) {
        hashedFieldsEnd_ = EndOfAdjoiningHashedFields(fieldDefs_);
        ++hashLayoutsFound_;
    }
    return RecordImageHashToEnd(record, size, fieldDefs_, onlyPlainFields ? *hashedFieldsEnd_ : size,
                                {hashRecord_->Data(), size});
}

}  // namespace zeltra
