#pragma once
// The table component: a dataset over one table file of a database
// component, found by DatabaseName within the session of SessionName. It
// selects an index by name or by fields, finds records by key, restricts
// them to a key range or to the rows of a master dataset, and takes the
// table's semaphore slots.
//
// The database stays open while any reason of the dataset needs it (the
// open cursor, a table operation, reading definitions): each reason is one
// bit of the link, and the last one released hands the database back to its
// session.
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/components/definitions.h"
#include "engine/components/zeltra_dataset.h"
#include "platform/dataset/data_link.h"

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

private:
    std::string databaseName_;
    std::string sessionName_;
    std::bitset<16> linkReasons_;
    TZELTRADatabase* database_ = nullptr;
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
    void UpdateIndexDefs() override;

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

protected:
    std::unique_ptr<TDataCursor> CreateCursor() override;
    void AfterCursorOpen() override;
    bool GetCanModify() const override;
    void DoOnNewRecord() override;

private:
    void SetIndexData(const std::string& value, bool isFields);
    // The index name the selection stands for; empty for the primary index.
    std::string GetIndexParams(const std::string& value, bool isFields);
    void CheckMasterRange();
    void MasterChanged();
    void MasterDisabled();
    // The descriptor of one index slot as an index definition.
    void AddIndexDef(const TDataCursor& cursor, int32_t slot);

    std::string tableName_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    std::string index_;
    bool indexIsFields_ = false;
    TZELTRAIndexDefs indexDefs_{this};
    dataset::TMasterDataLink masterLink_{this};
};

}  // namespace zeltra
