#pragma once
// The base of every business record: one object wraps one row of a table
// component of the main data module and carries its fields as members.
//
// The base keeps what all records share:
// - the cooperative row lock of the LockedBy column: empty when nobody edits
//   the row, else the network user name of the editor ("*..." shows as
//   "another user"); every check first re-reads the row, so another
//   program's change is seen;
// - the move of a deleted row into its twin on the deleted-records module
//   (component name + "Delete") and back, field by field by name, with
//   DeletedBy holding the cascade tag of a child deleted with its parent;
// - the messages of those operations.
// The base operations work on the CURRENT row: a record class positions the
// live table (or, for Restore, the twin) on its key first. They return False
// after telling the user why; the base never rolls back: record classes run
// deletions and restores inside a TTransactionGuard.
#include <string>

namespace zeltra {
class TZELTRATable;
}

namespace holvane {

class TSQLRecClass {
public:
    // The virtual constructor's work: no cascade tag, not modified, not read-only.
    TSQLRecClass() = default;
    virtual ~TSQLRecClass() = default;

    virtual void Clear();
    virtual bool Save(const std::string& user);
    virtual bool Delete(const std::string& user);
    virtual bool Restore(const std::string& user);
    virtual bool Lock(const std::string& user);
    virtual bool Unlock(const std::string& user);

    // "another user" for a holder whose name begins with "*".
    static std::string GetHolderName(const std::string& lockedBy);

    bool Modified() const { return modified_; }
    // The first change of a record takes its row lock (its answer not looked at).
    void SetModified(bool value);
    const std::string& LockedBy() const { return lockedBy_; }
    bool ReadOnly() const { return readOnly_; }
    const std::string& RecordDesc() const { return recordDesc_; }
    const std::string& DataSetName() const { return dataSetName_; }
    const std::string& DeletedByTag() const { return deletedByTag_; }
    void SetDeletedByTag(std::string tag) { deletedByTag_ = std::move(tag); }

protected:
    // Each record class's constructor names its kind and its table component.
    void SetRecordDesc(std::string desc) { recordDesc_ = std::move(desc); }
    void SetDataSetName(std::string name) { dataSetName_ = std::move(name); }
    void SetLockedBy(std::string holder) { lockedBy_ = std::move(holder); }
    // Marks the record changed or saved without the lock SetModified takes.
    void SetModifiedFlag(bool value) { modified_ = value; }

    // The live table and its twin, found by name; null when no data module has them.
    zeltra::TZELTRATable* LiveTable() const;
    zeltra::TZELTRATable* TwinTable() const;

private:
    // The row re-read, then its holder; User for a table without LockedBy.
    static std::string CurrentHolder(zeltra::TZELTRATable& table, const std::string& user);
    // The "Internal error" box when DataSetName is missing: True when it was.
    bool MissingDataSetName(std::string_view caption, std::string_view tail) const;
    // Writes Holder into the current row's LockedBy; the engine's error shown.
    bool WriteHolder(zeltra::TZELTRATable& table, const std::string& holder, std::string_view caption,
                     std::string_view verb, std::string_view failure);

    bool modified_ = false;
    std::string lockedBy_;
    std::string recordDesc_;
    std::string dataSetName_;
    bool readOnly_ = false;
    std::string deletedByTag_;
};

}  // namespace holvane
