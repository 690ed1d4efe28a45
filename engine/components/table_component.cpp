/*
 * Turns a table's names into an open dataset: the session and database names lead to a linked
 * database, and that to a cursor, from which index, key range and definitions are served. The
 * database has to be linked before a cursor is made, because CreateTempCursor takes the core
 * database from the link. Definitions are read through the table's own cursor while it is open and
 * otherwise through a temporary one. Index selection, ranges and the master link share the open
 * cursor, so a new index is followed by the master range and then by a fresh read of the rows.
 */
#include "engine/components/table_component.h"

#include <algorithm>

#include "engine/components/component_messages.h"
#include "engine/components/component_text.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/session_component.h"
#include "engine/cursor/data_cursor.h"
#include "engine/foundation/text/path_names.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"
#include "platform/dataset/components/database_error.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/endian.h"

namespace zeltra {

namespace {

// The table field numbers of the index's key fields as names joined by ";":
// all of them, or only the descending ones.
std::string KeyFieldNames(const TDataCursor& cursor, const TIndexDescriptor& desc, bool descendingOnly) {
    std::string names;
    for (int32_t k = 1; k <= desc.KeyFieldCount(); ++k) {
        if (descendingOnly && !desc.FieldDescending(k)) continue;
        const int16_t number = desc.KeyFieldNo(k);
        // Record ID and record hash are numbered -1 and -2 and named here; the other numbers are
        // looked up in the cursor's field definitions.
        std::string name = number == -1 ? "RecordID" : number == -2 ? "RecordHash" : "";
        if (name.empty()) {
            const TFieldDefinition* def = cursor.GetTableFieldDef(number);
            if (def == nullptr) continue;
            name = def->Name().str();
        }
        // The separator depends on what was already collected, so a skipped field leaves no stray
        // semicolon: City, a skipped field and Name give "City;Name".
        names += (names.empty() ? "" : ";") + name;
    }
    return names;
}

}  // namespace

// A depth rather than a flag lets fillings nest: an inner scope that ends takes the count from 2
// to 1, and DefChanged still sees a filling under way.
TZELTRATable::TFillingDefs::TFillingDefs(int32_t& depth) : depth_(depth) {
    ++depth_;
}

TZELTRATable::TFillingDefs::~TFillingDefs() {
    --depth_;
}

// ---- TZELTRADBDataSet --------------------------------------------------------------

TZELTRADBDataSet::TZELTRADBDataSet(dataset::TComponent* owner) : TZELTRADataSet(owner) {
    StartComponents();
}

// Covers derived classes that have not closed the dataset themselves. A class with its own cursor
// overrides closes in its own destructor, since virtual calls made from here no longer reach it.
TZELTRADBDataSet::~TZELTRADBDataSet() {
    Destroying();
    Close();
}

void TZELTRADBDataSet::SetDatabaseName(const std::string& value) {
    if (IsLoading()) {
        databaseName_ = value;
        return;
    }
    const std::string name = WithEngineDelimiters(value);
    if (name == databaseName_) return;
    CheckInactive();
    DatabaseChanging();
    // Tested after DatabaseChanging, where a derived class can give up its own reason. With a
    // reason still held, database_ would go on pointing at the database of the old name.
    if (linkReasons_.any()) dataset::DatabaseError(messages::kDatabaseOpen, this);
    databaseName_ = name;
    NamesChanged();
    DataEvent(dataset::TDataEvent::dePropertyChange);
}

void TZELTRADBDataSet::SetSessionName(const std::string& value) {
    if (value == sessionName_) return;
    CheckInactive();
    DatabaseChanging();
    sessionName_ = value;
    NamesChanged();
    DataEvent(dataset::TDataEvent::dePropertyChange);
}

// The first reason opens and registers the database and later ones just set their bit. For
// example, reading index definitions on an open table adds lrIndexDefs to lrOpenCursor; releasing
// it leaves the cursor's bit, so the database stays. The returned previous state tells a nested
// user whether the release is its own to make.
bool TZELTRADBDataSet::SetDatabaseLink(TLinkReason reason, bool value) {
    const bool previous = linkReasons_.test(static_cast<std::size_t>(reason));
    if (value == previous) return previous;
    if (value) {
        if (linkReasons_.none()) {
            TZELTRASession& session = GlobalEngine->GetSession(sessionName_);
            database_ = &session.OpenDatabase(databaseName_);
            database_->RegisterClient(this);
        }
        // Set after the database has been opened and registered, so a failed open leaves the
        // reason unheld and the next attempt starts afresh.
        linkReasons_.set(static_cast<std::size_t>(reason));
        return previous;
    }
    linkReasons_.reset(static_cast<std::size_t>(reason));
    if (linkReasons_.none()) {
        TZELTRADatabase* database = database_;
        // Cleared before the database is told, so Database() already answers null while the client
        // is unregistered and the session closes it.
        database_ = nullptr;
        database->UnRegisterClient(this);
        if (database->Session() != nullptr) database->Session()->CloseDatabase(database);
    }
    return previous;
}

void TZELTRADBDataSet::OpenCursor() {
    // The link comes first because creating the cursor needs the database. It has to outlast this
    // call, so it is released by hand on failure and otherwise in CloseCursor, after the cursor is
    // gone.
    SetDatabaseLink(lrOpenCursor, true);
    try {
        TZELTRADataSet::OpenCursor();
    } catch (...) {
        SetDatabaseLink(lrOpenCursor, false);
        throw;
    }
}

void TZELTRADBDataSet::CloseCursor() {
    TZELTRADataSet::CloseCursor();
    SetDatabaseLink(lrOpenCursor, false);
}

// ---- TZELTRATable ------------------------------------------------------------------

TZELTRATable::TZELTRATable(dataset::TComponent* owner) : TZELTRADBDataSet(owner) {
    masterLink_.OnMasterChange = [this] { MasterChanged(); };
    masterLink_.OnMasterDisable = [this] { MasterDisabled(); };
}

// Closes while this class's members and overrides still exist; the base destructor would come too
// late for them.
TZELTRATable::~TZELTRATable() {
    Destroying();
    Close();
}

std::string TZELTRATable::EngineVersion() {
    return kEngineVersionText;
}

void TZELTRATable::SetTableName(const std::string& value) {
    if (IsLoading()) {
        tableName_ = value;
        return;
    }
    const std::string name = WithEngineDelimiters(value);
    if (name == tableName_) return;
    CheckInactive();
    if (IsPathName(Cut(name))) {
        // The last backslash or colon divides folder from file. "C:\data\orders" gives the
        // database "C:\data" and the table "orders"; in "C:orders" the colon stays with the
        // folder, giving "C:" and "orders". The database name is set first, so if it is refused
        // the table name keeps its old value.
        const std::size_t split = name.find_last_of("\\:");
        SetDatabaseName(name.substr(0, split + (name[split] == ':' ? 1 : 0)));
        tableName_ = name.substr(split + 1);
    } else {
        tableName_ = name;
    }
    NamesChanged();
    DataEvent(dataset::TDataEvent::dePropertyChange);
}

void TZELTRATable::SetExclusive(bool value) {
    if (value == exclusive_) return;
    CheckInactive();
    exclusive_ = value;
}

void TZELTRATable::SetReadOnly(bool value) {
    if (value == readOnly_) return;
    CheckInactive();
    readOnly_ = value;
}

// Marks both sets of definitions as outdated but leaves their items in place; UpdateIndexDefs
// rereads the indexes when next asked.
void TZELTRATable::NamesChanged() {
    fieldDefs_.SetUpdated(false);
    indexDefs_.SetUpdated(false);
}

bool TZELTRATable::GetCanModify() const {
    return TZELTRADataSet::GetCanModify() && !readOnly_;
}

// ---- Opening -----------------------------------------------------------------------

std::unique_ptr<TDataCursor> TZELTRATable::CreateTempCursor(bool open, bool exclusive) const {
    if (tableName_.empty()) dataset::DatabaseError(messages::kMissingTableName, this);
    auto cursor = std::make_unique<TDataCursor>(*Database()->CoreDatabase());
    cursor->SetTableName(Cut(tableName_));
    cursor->Exclusive = exclusive;
    cursor->ReadOnly = readOnly_;
    if (open) cursor->OpenCursor();
    return cursor;
}

// Needs the database link when the table is closed. Callers declare the link before this result,
// so that a temporary cursor is destroyed before the link is released.
TZELTRATable::TOperationCursor TZELTRATable::OwnOrTempCursor(bool open) {
    TOperationCursor use;
    if (Cursor() == nullptr) use.Temporary = CreateTempCursor(open, false);
    use.Cursor = use.Temporary ? use.Temporary.get() : Cursor();
    return use;
}

// Opens the cursor with the component's settings, then selects the stored index, which may have
// been chosen while the table was closed. An empty selection leaves the cursor on the index it
// opened with.
std::unique_ptr<TDataCursor> TZELTRATable::CreateCursor() {
    indexDefs_.SetUpdated(false);
    std::unique_ptr<TDataCursor> cursor = CreateTempCursor(true, exclusive_);
    // Written back so that GetCanModify refuses edits when the files themselves admit only
    // reading.
    readOnly_ = cursor->ReadOnly || cursor->ReadOnlyFiles();
    if (!index_.empty()) {
        // The definitions come from this cursor: an exclusive table admits no other.
        if (indexIsFields_) ReadIndexDefs(*cursor);
        cursor->SetIndexName(Cut(indexIsFields_ ? indexDefs_.FindIndexForFields(index_).Name() : index_));
    }
    return cursor;
}

void TZELTRATable::AfterCursorOpen() {
    CheckMasterRange();
}

// An open table needs no lookup. Otherwise the directory is asked without opening a cursor, under
// a link that ends with the call.
bool TZELTRATable::Exists() {
    if (Active()) return true;
    if (tableName_.empty()) return false;
    const TDatabaseLinkUse link(*this, lrTableOperation);
    TDataDirectory* directory = Database()->CoreDatabase();
    return directory != nullptr && directory->TableExists(Cut(tableName_), false, false);
}

// ---- Field definitions -------------------------------------------------------------

void TZELTRATable::InternalInitFieldDefs() {
    const TDatabaseLinkUse link(*this, lrFieldDefs);
    const TOperationCursor cursor = OwnOrTempCursor(true);
    FillFieldDefs(*cursor.Cursor);
}

void TZELTRATable::ClearFieldDefs() {
    const TFillingDefs filling(fillingDefs_);
    TDataSet::FieldDefs().Clear();
    fieldDefs_.Clear();
}

// Each definition goes to the framework's list and then to the engine's own, which keeps the field
// number and extras such as description and compression. A type the framework does not know is
// left out of the engine's list.
void TZELTRATable::AddEngineFieldDef(const TMappedFieldDef& def, int32_t fieldNo) {
    TZELTRADBDataSet::AddEngineFieldDef(def, fieldNo);
    if (def.DataType == dataset::ftUnknown) return;
    const TFillingDefs filling(fillingDefs_);
    fieldDefs_.AddWithNumber(def.FieldNo, def.Name, def.DataType, def.Size, def.Required, def.DefaultValue,
                             def.MinValue, def.MaxValue, def.Description, def.CharCase, def.Compression);
}

void TZELTRATable::DefChanged(dataset::TDefCollection& defs) {
    // Changes reported while the table fills or clears its own lists are not counted, so merely
    // reading a table does not set StoreDefs.
    if (fillingDefs_ == 0 && (&defs == &fieldDefs_ || &defs == &indexDefs_)) StoreDefs = true;
}

// ---- Indexes -----------------------------------------------------------------------

void TZELTRATable::AddIndexDef(const TDataCursor& cursor, int32_t slot) {
    const TIndexDescriptor& desc = cursor.GetIndexDesc(static_cast<uint8_t>(slot));
    auto& def = static_cast<TZELTRAIndexDef&>(*indexDefs_.AddIndexDef());
    def.SetName(desc.Name().str());
    dataset::TIndexOptions options;
    if (slot == kPrimaryIndexSlot) options.Include(dataset::TIndexOption::ixPrimary);
    if (desc.Descending()) options.Include(dataset::TIndexOption::ixDescending);
    if (desc.CaseInsensitive()) options.Include(dataset::TIndexOption::ixCaseInsensitive);
    if (desc.Unique()) options.Include(dataset::TIndexOption::ixUnique);
    def.SetFields(KeyFieldNames(cursor, desc, false));
    def.SetDescFields(KeyFieldNames(cursor, desc, true));
    def.SetOptions(options);
    def.Compression = static_cast<TIndexCompression>(desc.Compression());
    def.NoKeyStatistics = desc.NoKeyStatistics();
}

void TZELTRATable::UpdateIndexDefs() {
    if (indexDefs_.Updated()) return;
    const TDatabaseLinkUse link(*this, lrIndexDefs);
    const TOperationCursor cursor = OwnOrTempCursor(true);
    ReadIndexDefs(*cursor.Cursor);
}

void TZELTRATable::ReadIndexDefs(const TDataCursor& cursor) {
    const TFillingDefs filling(fillingDefs_);
    indexDefs_.Clear();
    // The bound is inclusive because the count covers the secondary indexes alone: with two of
    // them, slots 0, 1 and 2 are read.
    for (int32_t slot = 0; slot <= cursor.Table()->IndexFile().GetSecondaryIndexCount(); ++slot)
        AddIndexDef(cursor, slot);
    // Marked last, so a read that fails halfway is repeated by the next UpdateIndexDefs.
    indexDefs_.SetUpdated(true);
}

std::string TZELTRATable::GetIndexParams(const std::string& value, bool isFields) {
    if (value.empty()) return "";
    UpdateIndexDefs();
    return isFields ? indexDefs_.FindIndexForFields(value).Name() : value;
}

// On a closed table the selection is just stored for CreateCursor. On an open one the switch comes
// before the new value is stored, so a refused index leaves the old selection in force, and the
// rows are reread once index and master range are both in place.
void TZELTRATable::SetIndexData(const std::string& value, bool isFields) {
    if (Active()) CheckBrowseMode();
    if (value == index_ && isFields == indexIsFields_) return;
    if (Active()) {
        SwitchToIndex(GetIndexParams(value, isFields));
        CheckMasterRange();
    }
    index_ = value;
    indexIsFields_ = isFields;
    if (Active()) Resync({});
}

// ---- Keys and ranges ---------------------------------------------------------------

bool TZELTRATable::FindKey(const std::vector<dataset::Variant>& keyValues) {
    CheckBrowseMode();
    FillKeyBuffer(kiLookup, keyValues);
    return GotoKey();
}

// Searches with whatever the lookup key buffer holds; FindKey fills it first. The field count is a
// little-endian number at byte 4 of the buffer's header, and the key itself follows the header. A
// miss returns before the resync and the after-scroll step, though the before-scroll step has
// already run.
bool TZELTRATable::GotoKey() {
    CheckBrowseMode();
    DoBeforeScroll();
    CursorPosChanged();
    const uint8_t* key = KeyBufferAt(kiLookup);
    const int32_t fieldCount = rtl::LoadLE<int32_t>(key + 4);
    if (!Cursor()->FindKey(false, key + kKeyHeaderSize, fieldCount, false, 0,
                           {TempBuffer(), static_cast<std::size_t>(RecordSize())}))
        return false;
    if (!ResyncOnFound()) return false;
    DoAfterScroll();
    return true;
}

void TZELTRATable::ApplyRange() {
    CheckBrowseMode();
    if (ApplyKeyRange()) First();
}

void TZELTRATable::CancelRange() {
    CheckBrowseMode();
    // Puts the cursor on the current row before the limits go, so the resync keeps that row in
    // view among the records that reappear.
    UpdateCursorPos();
    if (CancelKeyRange()) Resync({});
}

bool TZELTRATable::LockSemaphore(int32_t slot) {
    CheckActive();
    if (Cursor() == nullptr || slot < 1 || slot > 1024) return false;
    return Cursor()->LockSemaphore(slot);
}

bool TZELTRATable::UnlockSemaphore(int32_t slot) {
    CheckActive();
    if (Cursor() == nullptr || slot < 1 || slot > 1024) return false;
    return Cursor()->UnlockSemaphore(slot);
}

// ---- Master and detail -------------------------------------------------------------

void TZELTRATable::SetMasterSource(dataset::TDataSource* source) {
    if (source != nullptr && IsLinkedTo(source)) dataset::DatabaseError(messages::kCircularDataLink, this);
    masterLink_.SetDataSource(source);
}

// Sets the range without moving to the first row, unlike MasterChanged. It serves opening and
// index changes, where the caller takes care of position itself.
void TZELTRATable::CheckMasterRange() {
    if (!masterLink_.Active() || masterLink_.Fields().empty()) return;
    FillRangeFromMaster(masterLink_.Fields());
    ApplyKeyRange();
}

void TZELTRATable::MasterChanged() {
    CheckBrowseMode();
    FillRangeFromMaster(masterLink_.Fields());
    ApplyRange();
}

void TZELTRATable::MasterDisabled() {
    CancelRange();
}

void TZELTRATable::DoOnNewRecord() {
    if (masterLink_.Active()) {
        const std::vector<dataset::TField*>& fields = masterLink_.Fields();
        // Master fields and index fields are paired by position: the first master field fills
        // index field 0, the second field 1. This comes before the base class's step, which thus
        // finds a record that already belongs to the master row.
        for (std::size_t n = 0; n < fields.size(); ++n) AssignIndexField(static_cast<int32_t>(n), *fields[n]);
    }
    TZELTRADataSet::DoOnNewRecord();
}

}  // namespace zeltra
