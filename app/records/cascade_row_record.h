#pragma once
// A row that a parent's deletion takes into its twin under the parent's tag
// and that the parent's restore brings back: an employee's policy for a
// reason, an accrual start, a time-off entry. It is found by its key on the
// primary index; the record protocol's lock is taken before the move.
#include <string>

#include "app/records/keyed_record.h"

namespace holvane {

class TCascadeRowRecClass : public TKeyedRecClass {
public:
    TCascadeRowRecClass(const std::string& dataSetName, const std::string& recordDesc);

    // Raises ERecNotFoundError when Key has no live row; reads the holder.
    void Load();
    // Raises ERecNotFoundError when Key has no live row; an engine error is
    // told and raises ERecDeleteFailedError for the parent to report.
    bool Delete(const std::string& user) override;
    // Raises ERecRestoreFailedError when the twin has no row for Key; a row
    // with Key in the live table again passes on as ERecRestoreDuplicateError.
    bool Restore(const std::string& user) override;

    TRecordKey Key;

protected:
    TRecordKey RowKey() const override { return Key; }

private:
    std::string KeyText() const;
};

}  // namespace holvane
