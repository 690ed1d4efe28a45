// The table component's operations on whole tables: each turns the
// component's settings and definitions into one cursor operation, runs it on
// the table's own cursor or on a temporary one that lives for the call, and
// routes the cursor's callbacks to the component's events. The database link
// and every temporary cursor are released however the operation ends.
#include <algorithm>

#include "engine/components/at_scope_end.h"
#include "engine/components/component_text.h"
#include "engine/components/table_component.h"
#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/storage/files/data_header.h"
#include "platform/dataset/components/database_error.h"
#include "platform/dataset/fields/field.h"
#include "platform/dataset/values/stream.h"

namespace zeltra {

namespace {

using dataset::TIndexOption;

// Decided by the option and not by position, since a primary definition may stand anywhere in the
// list until it is moved.
bool IsPrimary(const TZELTRAIndexDef& def) {
    return def.Options().Contains(TIndexOption::ixPrimary);
}

}  // namespace

// The first source with content wins: existing engine definitions, then the dataset's data fields,
// then the framework's definitions. Calculated, lookup and other fields without stored data are
// passed over, because they have no column in the table.
void TZELTRATable::FillDefsFromFields() {
    if (fieldDefs_.Count() > 0) return;
    for (int32_t i = 0; i < Fields().Count(); ++i) {
        const dataset::TField& field = *Fields().Fields(i);
        if (field.FieldKind() != dataset::TFieldKind::fkData) continue;
        fieldDefs_.AddWithNumber(field.FieldNo(), field.FieldName(), field.DataType(), field.Size(),
                                 field.Required());
    }
    if (fieldDefs_.Count() > 0) return;
    dataset::TFieldDefs& platform = TDataSet::FieldDefs();
    for (int32_t i = 0; i < platform.Count(); ++i)
        static_cast<TZELTRAFieldDef*>(fieldDefs_.TCollection::Add())->Assign(*platform.Items(i));
}

void TZELTRATable::MovePrimaryIndexDefFirst() {
    // Two primaries anywhere are refused before anything is made, not only
    // when one of them is first.
    int32_t primary = -1;
    for (int32_t i = 0; i < indexDefs_.Count(); ++i) {
        if (!IsPrimary(*indexDefs_.Items(i))) continue;
        if (primary >= 0) dataset::DatabaseError("Only one primary index allowed per table", this);
        primary = i;
    }
    // With the primary at index 2 the order 0, 1, 2 becomes 2, 0, 1. At 0 it already stands first,
    // and -1 means there is none, so both leave the list alone.
    if (primary > 0) indexDefs_.Items(primary)->SetIndex(0);
}

// The definitions are completed and checked before the database is linked, so two primary indexes
// are refused without opening anything. The cursor stays unopened, as there is no table yet to
// open.
void TZELTRATable::CreateTable(const TTableSettings& settings) {
    CheckInactive();
    FillDefsFromFields();
    MovePrimaryIndexDefFirst();
    const TDatabaseLinkUse link(*this, lrTableOperation);
    const std::unique_ptr<TDataCursor> cursor = CreateTempCursor(false, true);
    // CreateTempCursor copies the component's read-only setting, which an earlier open may have
    // switched on; creating a table has to write.
    cursor->ReadOnly = false;
    // Numbers follow list order from 1, whatever they were: 3, 7 and 9 become 1, 2 and 3. This has
    // to precede BuildTableDesign, which reads the definitions.
    for (int32_t i = 0; i < fieldDefs_.Count(); ++i) fieldDefs_.Items(i)->SetFieldNo(i + 1);
    TTableDesign design = BuildTableDesign(settings, fieldDefs_, indexDefs_);
    cursor->CreateTable(design, false);
}

void TZELTRATable::AlterTable(const TTableSettings& settings, bool noBackup) {
    CheckInactive();
    FillDefsFromFields();
    MovePrimaryIndexDefFirst();
    const TDatabaseLinkUse link(*this, lrTableOperation);
    const std::unique_ptr<TDataCursor> cursor = CreateTempCursor(false, true);
    // Altering leaves the cursor's read-only flag as a new cursor has it.
    cursor->ReadOnly = false;
    // The highest number is sought over the whole list before any is given out, so a new field
    // that stands early cannot take the number of a later one. With 1, 0, 4, 0 the highest is 4,
    // and the new fields become 5 and 6.
    int32_t highest = 0;
    for (int32_t i = 0; i < fieldDefs_.Count(); ++i)
        highest = std::max(highest, fieldDefs_.Items(i)->FieldNo());
    for (int32_t i = 0; i < fieldDefs_.Count(); ++i) {
        if (fieldDefs_.Items(i)->FieldNo() == 0) fieldDefs_.Items(i)->SetFieldNo(++highest);
    }
    TTableDesign design = BuildTableDesign(settings, fieldDefs_, indexDefs_);
    cursor->SetProgressCallback(ProgressAdapter(&TTableOperationEvents::OnAlterProgress));
    cursor->SetDataLostCallback(DataLostAdapter());
    // The two flags tell the cursor whether the component has a handler for progress and for lost
    // data.
    cursor->AlterTable(design, noBackup, static_cast<bool>(OnAlterProgress), static_cast<bool>(OnDataLost));
}

void TZELTRATable::DeleteTable() {
    CheckInactive();
    const TDatabaseLinkUse link(*this, lrTableOperation);
    // The temporary cursor ends with this statement, before the link declared above it is
    // released.
    CreateTempCursor(false, true)->DeleteTable();
}

// Runs the same cursor operation as RepairTable, but with its first argument True, which selects
// checking instead of repairing. No data-lost callback is set, and an index rebuild is not asked
// for.
bool TZELTRATable::VerifyTable() {
    CheckInactive();
    const TDatabaseLinkUse link(*this, lrTableOperation);
    const std::unique_ptr<TDataCursor> cursor = CreateTempCursor(false, true);
    cursor->SetSteppedProgressCallback(SteppedProgressAdapter(&TTableOperationEvents::OnVerifyProgress));
    cursor->SetLogMessageCallback(LogAdapter(&TTableOperationEvents::OnVerifyLog));
    return cursor->RepairTable(true, false, static_cast<bool>(OnVerifyProgress),
                               static_cast<bool>(OnVerifyLog), false, false);
}

// Reports through the repair events and, unlike VerifyTable, also routes lost data to the
// component. The result is the cursor's own answer.
bool TZELTRATable::RepairTable(bool forceIndexRebuild) {
    CheckInactive();
    const TDatabaseLinkUse link(*this, lrTableOperation);
    const std::unique_ptr<TDataCursor> cursor = CreateTempCursor(false, true);
    cursor->SetSteppedProgressCallback(SteppedProgressAdapter(&TTableOperationEvents::OnRepairProgress));
    cursor->SetLogMessageCallback(LogAdapter(&TTableOperationEvents::OnRepairLog));
    cursor->SetDataLostCallback(DataLostAdapter());
    return cursor->RepairTable(false, false, static_cast<bool>(OnRepairProgress),
                               static_cast<bool>(OnRepairLog), forceIndexRebuild, false);
}

// Works on an open or a closed table, so there is no CheckInactive. The temporary cursor is left
// unopened, and that is how the two cases are told apart below.
std::string TZELTRATable::GetTableVersion() {
    const TDatabaseLinkUse link(*this, lrTableOperation);
    const TOperationCursor cursor = OwnOrTempCursor(false);
    if (cursor->Active()) return cursor->GetTableVersion().str();
    // A closed table answers from its data file's header.
    TDataHeader header;
    rtl::ShortString password;
    cursor->GetDataHeader(header, password, 0);
    return TDataEngine::GetTableVersionText(header.Version()).str();
}

// ---- Text files and streams ------------------------------------------------------------

TTextFileOptions TZELTRATable::TextFileOptions(TDataCursor& cursor, const TTableTextFile& file,
                                               bool listColumns) const {
    // The column entries point at definitions held by the cursor, so the options must not outlive
    // it; both callers build them inside their transfer.
    TTextFileOptions options;
    options.FileName = Cut(file.FileName);
    options.Delimiter = file.Delimiter;
    options.DateFormat = Cut(file.DateFormat);
    options.TimeFormat = Cut(file.TimeFormat);
    options.DecimalSeparator = file.DecimalSeparator;
    options.WithHeaders = file.Headers;
    if (!listColumns) return options;
    // A missing list stands for every field, while a list that is present but empty adds no
    // columns. For the names ID, Foo, Name on a table without Foo the places are ID, null, Name,
    // so the third column still meets Name.
    if (!file.FieldNames) {
        for (const TFieldDefinition& def : cursor.FieldDefs()) options.FieldDefs.push_back(&def);
        return options;
    }
    // A name the table lacks leaves an empty place: the import skips that
    // column and the export refuses it.
    for (const std::string& name : *file.FieldNames)
        options.FieldDefs.push_back(cursor.FieldExists(name) ? &cursor.FindFieldDef(name) : nullptr);
    return options;
}

void TZELTRATable::RunTransfer(bool resyncWindow, const std::function<void(TDataCursor&)>& transfer) {
    const TDatabaseLinkUse link(*this, lrTableOperation);
    const TOperationCursor cursor = OwnOrTempCursor(true);
    const bool open = Active();
    if (open) CheckBrowseMode();
    // Runs also when the transfer throws. It is declared after the cursor and the link, so it ends
    // first, while both are still there. CursorPosChanged marks the cursor as moved; without it
    // UpdateCursorPos could take the old position as still valid and not go back to the current
    // record.
    const TAtScopeEnd reposition([&] {
        if (!open) return;
        CursorPosChanged();
        UpdateCursorPos();
        if (resyncWindow) Resync({});
    });
    transfer(*cursor.Cursor);
}

// Asks for the whole window to be read again, since imported rows may belong among those shown.
void TZELTRATable::ImportTable(const TTableTextFile& file) {
    RunTransfer(true, [&](TDataCursor& cursor) {
        // With headers the cursor takes the columns from the file's first line.
        const TTextFileOptions options = TextFileOptions(cursor, file, !file.Headers);
        cursor.SetProgressCallback(ProgressAdapter(&TTableOperationEvents::OnImportProgress));
        cursor.ImportTable(options);
    });
}

// The column list is passed with or without headers, because it decides what is written. Records
// do not change, so going back to the current one is enough.
void TZELTRATable::ExportTable(const TTableTextFile& file) {
    RunTransfer(false, [&](TDataCursor& cursor) {
        const TTextFileOptions options = TextFileOptions(cursor, file, true);
        cursor.SetProgressCallback(ProgressAdapter(&TTableOperationEvents::OnExportProgress));
        cursor.ExportTable(options);
    });
}

void TZELTRATable::LoadFromStream(dataset::TStream& stream) {
    RunTransfer(true, [&](TDataCursor& cursor) {
        // Rewinds first, so a stream that was just written can be loaded without the caller moving
        // it back. The content is then taken into memory as one block.
        stream.SetPosition(0);
        const std::vector<uint8_t> block = stream.ReadRest();
        cursor.SetProgressCallback(ProgressAdapter(&TTableOperationEvents::OnLoadFromStreamProgress));
        cursor.LoadFromStream(block, TStreamMode::Records, static_cast<bool>(OnLoadFromStreamProgress),
                              false);
    });
}

void TZELTRATable::SaveToStream(dataset::TStream& stream) {
    RunTransfer(false, [&](TDataCursor& cursor) {
        cursor.SetProgressCallback(ProgressAdapter(&TTableOperationEvents::OnSaveToStreamProgress));
        const std::vector<uint8_t> block =
            cursor.SaveToStream(TStreamMode::Records, static_cast<bool>(OnSaveToStreamProgress));
        // The stream is emptied after the block is complete, so a save that fails in the cursor
        // leaves the old content in place. Cutting the size first keeps no tail of a longer
        // earlier content behind the new records.
        stream.SetSize(0);
        stream.SetPosition(0);
        stream.WriteBuffer(block.data(), static_cast<int32_t>(block.size()));
    });
}

}  // namespace zeltra
