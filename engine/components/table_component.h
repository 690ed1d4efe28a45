#pragma once
// The table component: a dataset over one table file of a database
// component, found by DatabaseName within the session of SessionName. It
// selects an index by name or by fields, finds records by key, restricts
// them to a key range or to the rows of a master dataset, and takes the
// table's semaphore slots. It describes the table with the engine's field and
// index definitions, and creates, alters, verifies, repairs, imports into,
// exports and streams the whole table from them (table_maintenance.cpp).
//
// The database stays open while any reason of the dataset needs it (the
// open cursor, a table operation, reading definitions): each reason is one
// bit of the link, and the last one released hands the database back to its
// session.
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/definitions.h"
#include "engine/components/table_settings.h"
#include "engine/components/zeltra_dataset.h"
#include "engine/cursor/transfer/table_transfer.h"
#include "platform/dataset/core/data_link.h"

namespace zeltra {

class TZELTRADatabase;

class TZELTRADBDataSet : public TZELTRADataSet {
public:
    enum TLinkReason : int32_t {
        lrOpenCursor = 0,
        lrPrepare = 1,
        lrTableOperation = 3,
        lrFieldDefs = 4,
        lrIndexDefs = 5
    };

    explicit TZELTRADBDataSet(dataset::TComponent* owner);
    ~TZELTRADBDataSet() override;

    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& value);
    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& value);
    // The linked database; null while no reason holds it.
    TZELTRADatabase* Database() const { return database_; }

    virtual void CloseDataSet() { Close(); }
    // The reason's previous state.
    virtual bool SetDatabaseLink(TLinkReason reason, bool value);

protected:
    void OpenCursor() override;
    void CloseCursor() override;
    const std::bitset<16>& LinkReasons() const { return linkReasons_; }
    // Before DatabaseName or SessionName change: a query lets go of its statement.
    virtual void DatabaseChanging() {}
    // After a change of a name the dataset's data depends on.
    virtual void NamesChanged() {}

private:
    std::string databaseName_;
    std::string sessionName_;
    std::bitset<16> linkReasons_;
    TZELTRADatabase* database_ = nullptr;
};

// Holds one reason of a dataset's database link for a scope; a reason that
// was already held stays held.
class TDatabaseLinkUse {
public:
    TDatabaseLinkUse(TZELTRADBDataSet& dataSet, TZELTRADBDataSet::TLinkReason reason)
        : dataSet_(dataSet), reason_(reason), wasHeld_(dataSet.SetDatabaseLink(reason, true)) {}
    ~TDatabaseLinkUse() {
        if (!wasHeld_) dataSet_.SetDatabaseLink(reason_, false);
    }
    TDatabaseLinkUse(const TDatabaseLinkUse&) = delete;
    TDatabaseLinkUse& operator=(const TDatabaseLinkUse&) = delete;

private:
    TZELTRADBDataSet& dataSet_;
    TZELTRADBDataSet::TLinkReason reason_;
    bool wasHeld_;
};

// A text file of an import or export.
struct TTableTextFile {
    std::string FileName;
    char Delimiter = ',';
    // The first line holds the field names.
    bool Headers = false;
    // The columns in order; none: every field of the table.
    std::optional<std::vector<std::string>> FieldNames;
    std::string DateFormat;
    std::string TimeFormat;
    char DecimalSeparator = '.';
};

class TZELTRATable : public TZELTRADBDataSet {
public:
    explicit TZELTRATable(dataset::TComponent* owner);
    ~TZELTRATable() override;

    static std::string EngineVersion();

    const std::string& TableName() const { return tableName_; }
    // A path sets DatabaseName to its folder and TableName to its file name.
    void SetTableName(const std::string& value);
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value);
    // After an open, True also when the table could only be opened for reading.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);

    // The empty name is the primary index.
    std::string IndexName() const { return indexIsFields_ ? "" : index_; }
    void SetIndexName(const std::string& value) { SetIndexData(value, false); }
    std::string IndexFieldNames() const { return indexIsFields_ ? index_ : ""; }
    void SetIndexFieldNames(const std::string& value) { SetIndexData(value, !value.empty()); }
    TZELTRAIndexDefs& IndexDefs() { return indexDefs_; }
    void SetIndexDefs(const TZELTRAIndexDefs& defs) { indexDefs_.Assign(defs); }
    void UpdateIndexDefs() override;
    // The engine's definitions of the table's fields (the framework's stay
    // reachable as TDataSet::FieldDefs).
    TZELTRAFieldDefs& FieldDefs() { return fieldDefs_; }
    void SetFieldDefs(const TZELTRAFieldDefs& defs) { fieldDefs_.Assign(defs); }
    // Whether a form keeps the definitions; a change made by anyone but the
    // table itself sets it.
    bool StoreDefs = false;
    void DefChanged(dataset::TDefCollection& defs) override;

    dataset::TDataSource* MasterSource() const { return masterLink_.DataSource(); }
    // "Circular data links are not allowed" for a source that leads back here.
    void SetMasterSource(dataset::TDataSource* source);
    const std::string& MasterFields() const { return masterLink_.FieldNames(); }
    void SetMasterFields(const std::string& names) { masterLink_.SetFieldNames(names); }
    dataset::TDataSource* GetDataSource() const override { return MasterSource(); }

    // True when open; False without a name; else whether the database has it.
    bool Exists();
    // The key values of the active index, in its order: True positions the
    // table on the row; False leaves it as it was.
    bool FindKey(const std::vector<dataset::Variant>& keyValues);
    bool GotoKey();
    void SetRangeStart() { BeginKeyEdit(kiRangeStart, true); }
    void SetRangeEnd() { BeginKeyEdit(kiRangeEnd, true); }
    void ApplyRange();
    void CancelRange();
    // False, never an error, when another session holds the slot or it lies
    // outside 1 to 1024.
    bool LockSemaphore(int32_t slot);
    bool UnlockSemaphore(int32_t slot);

    // ---- Whole-table operations (table_maintenance.cpp) ------------------------------------
    // Create, alter, delete, verify and repair need the table closed; the
    // others use its own cursor while it is open. Engine errors pass unchanged.
    // From FieldDefs (numbered anew in their order) and IndexDefs, whose
    // primary definition, wherever it stands, is moved first; "Only one
    // primary index allowed per table" before anything is made.
    void CreateTable(const TTableSettings& settings = {});
    // Fields keep their numbers; a definition numbered 0 is a new field.
    void AlterTable(const TTableSettings& settings, bool noBackup = false);
    void DeleteTable();
    // True when the table is sound.
    bool VerifyTable();
    bool RepairTable(bool forceIndexRebuild);
    // "4.00" for the present format; empty for an unknown one.
    std::string GetTableVersion();
    // A listed name the table lacks skips that column of the file.
    void ImportTable(const TTableTextFile& file);
    // A listed name the table lacks fails.
    void ExportTable(const TTableTextFile& file);
    // Appends the stream's records, read from its start.
    void LoadFromStream(dataset::TStream& stream);
    // Replaces the stream's content with the records the table shows.
    void SaveToStream(dataset::TStream& stream);

protected:
    std::unique_ptr<TDataCursor> CreateCursor() override;
    void AfterCursorOpen() override;
    bool GetCanModify() const override;
    void DoOnNewRecord() override;
    void InternalInitFieldDefs() override;
    void ClearFieldDefs() override;
    void AddEngineFieldDef(const TMappedFieldDef& def, int32_t fieldNo) override;
    void NamesChanged() override;

private:
    void SetIndexData(const std::string& value, bool isFields);
    // The index name the selection stands for; empty for the primary index.
    std::string GetIndexParams(const std::string& value, bool isFields);
    void CheckMasterRange();
    void MasterChanged();
    void MasterDisabled();
    // The descriptor of one index slot as an index definition.
    void AddIndexDef(const TDataCursor& cursor, int32_t slot);
    void ReadIndexDefs(const TDataCursor& cursor);
    // Marks the table's own filling or clearing of its definitions, which
    // does not count as a change the form should keep.
    class TFillingDefs {
    public:
        explicit TFillingDefs(int32_t& depth);
        ~TFillingDefs();
        TFillingDefs(const TFillingDefs&) = delete;
        TFillingDefs& operator=(const TFillingDefs&) = delete;

    private:
        int32_t& depth_;
    };
    // A cursor on the table, not yet opened unless Open; freed (closed by
    // force) with its pointer. Needs the database link.
    std::unique_ptr<TDataCursor> CreateTempCursor(bool open, bool exclusive) const;
    // The table's own cursor while it is open, else a temporary one.
    struct TOperationCursor {
        TDataCursor* Cursor = nullptr;
        std::unique_ptr<TDataCursor> Temporary;
        TDataCursor* operator->() const { return Cursor; }
    };
    TOperationCursor OwnOrTempCursor(bool open);
    // Field definitions from the dataset's fields, else its framework definitions, when there are none.
    void FillDefsFromFields();
    // "Only one primary index allowed per table"; the one primary definition goes first.
    void MovePrimaryIndexDefFirst();
    // The text file options with the cursor's definitions of the columns.
    TTextFileOptions TextFileOptions(TDataCursor& cursor, const TTableTextFile& file, bool listAll) const;
    // Runs Transfer on the table's own cursor while it is open, else on a
    // temporary one; an open dataset then finds its record again and, with
    // ResyncWindow, reads its whole window anew.
    void RunTransfer(bool resyncWindow, const std::function<void(TDataCursor&)>& transfer);

    std::string tableName_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    std::string index_;
    bool indexIsFields_ = false;
    TZELTRAIndexDefs indexDefs_{this};
    TZELTRAFieldDefs fieldDefs_{this};
    // Above 0 while the table fills or clears its own definitions.
    int32_t fillingDefs_ = 0;
    dataset::TMasterDataLink masterLink_{this};
};

}  // namespace zeltra
