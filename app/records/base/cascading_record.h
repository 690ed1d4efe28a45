#pragma once
// The shapes the records of departments, users, employees and custom data
// items give their Save, Delete and Restore: the question when a stored
// row vanished, a key from its series for a new row, and the transactions
// around a deletion or restore together with its cascade.
//
// Deletion and restore are all-or-nothing: the transactions on the main and
// the in-memory database are started only where none is active, and every
// way out but success rolls back what was started, so the live tables and
// the twins stay as they were. A cascade that runs inside an outer
// operation's transactions leaves the end to it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/records/base/keyed_record.h"

namespace holvane {

// The current row's text, "" for null; its date, 0 for null.
std::string FieldText(const zeltra::TZELTRATable& table, std::string_view field);
double FieldDate(const zeltra::TZELTRATable& table, std::string_view field);

// Opening + desc + " record no longer exists in the database." + gap + "Do
// you want to re-create the record?"
std::string MissingRecordQuestion(const std::string& recordDesc, std::string_view opening = "The ",
                                  std::string_view gap = "  ");

class TCascadingRecClass : public TKeyedRecClass {
protected:
    struct TSaveKey {
        // The key column and the record's key; 0 for a new record.
        std::string Field;
        int32_t Value = 0;
        // The key series of a new record (key_allocation.h).
        std::string Series;
        // Asked when the row of a stored key vanished.
        std::string MissingQuestion;
    };
    // Puts the live table into edit on the record's row after the base's
    // lock check, or into append for a new record (its key from the series)
    // or for a vanished row the user re-creates (its old key). False: the
    // lock check or the user said no, and nothing is pending.
    bool BeginSave(const std::string& user, const TSaveKey& key);
    // The save error box for an engine error the record has no exception
    // of its own for: "The following error occurred saving the record: " +
    // Detail + "\r\rThe record was NOT saved.".
    void ShowSaveError(const std::string& detail) const;

    bool FindTwinRow() const { return FindOnPrimary(*TwinTable(), RowKey()); }

    // What a deletion or restore asks of its record besides the base step.
    struct TCascade {
        // What must move before the record's own row (a policy's bands come
        // back before it); False ends it all, rolled back.
        std::function<bool()> First = [] { return true; };
        // The record's children, after the base step moved its row; False
        // ends it all, rolled back (the child has told the user why).
        std::function<bool()> Children = [] { return true; };
        // The name in "You have already deleted a ... record for <name>" and
        // "The <name> ... record has already been re-created", read from the
        // row the base step moves before it moves.
        std::function<std::string()> Name;
    };
    // The base Delete of the live table's current row (positioned by the
    // caller) and the cascade, inside the transactions; True when all of it
    // was done and committed. What ends it is told under RecordDesc + "
    // delete error" and rolled back, with no change left pending on the
    // table the row leaves.
    bool DeleteWithCascade(const std::string& user, const TCascade& cascade);
    // The same for the base Restore of the twin's current row.
    bool RestoreWithCascade(const std::string& user, const TCascade& cascade);

private:
    bool ChangeWithCascade(bool toTwin, const std::string& user, const TCascade& cascade);
};

}  // namespace holvane
