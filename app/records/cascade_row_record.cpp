/*
 * Finds a row by its Key and moves it between the live table and the twin, raising an error that
 * names the key when the row is absent. The constructor's data set name decides which table an
 * object works on.
 */
#include "app/records/cascade_row_record.h"

#include "app/records/record_errors.h"

namespace holvane {

TCascadeRowRecClass::TCascadeRowRecClass(const std::string& dataSetName, const std::string& recordDesc) {
    SetDataSetName(dataSetName);
    SetRecordDesc(recordDesc);
}

std::string TCascadeRowRecClass::KeyText() const {
    std::string text;
    // Key parts 12 and 3 give "12, 3".
    for (const dataset::Variant& part : Key) text += (text.empty() ? "" : ", ") + part.AsString();
    return text;
}

void TCascadeRowRecClass::Load() {
    Clear();
    if (!FindLiveRow())
        throw ERecNotFoundError("Could not locate the " + RecordDesc() + " record for " + KeyText() + ".");
    ReadLockedBy();
}

bool TCascadeRowRecClass::Delete(const std::string& user) {
    // A type of its own for a missing row lets a caller tell it from a failed deletion.
    if (!FindLiveRow())
        throw ERecNotFoundError("Could not locate " + RecordDesc() + " record for " + KeyText() + ".");
    return MoveRow(TRowMove::ToTwin, user, nullptr, true);
}

bool TCascadeRowRecClass::Restore(const std::string& user) {
    if (!FindOnPrimary(*TwinTable(), Key))
        throw ERecRestoreFailedError("Could not locate " + RecordDesc() + " record for " + KeyText() + ".");
    return MoveRow(TRowMove::FromTwin, user, nullptr);
}

}  // namespace holvane
