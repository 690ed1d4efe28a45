#pragma once
// A record whose row is found by its key on the primary index of the live
// table (or of the twin, for a restore). It gives every such record the
// lock protocol's rule for a row that is not there (a new record, or a row
// deleted meanwhile): Lock and Unlock then only set the object's holder;
// and the shapes its Save, Delete and Restore share.
#include <functional>
#include <string>
#include <vector>

#include "app/records/base/record_base.h"
#include "platform/dataset/values/variant.h"

namespace zeltra {
class EZELTRAEngineError;
}

namespace holvane {

using TRecordKey = std::vector<dataset::Variant>;

// How a record moves its row into the twin or back (TKeyedRecClass::MoveRow).
struct TRowMoveOptions {
    // What a record does when the target already holds the key: it shows
    // its message and answers, or raises. Null: the duplicate error
    // passes on.
    std::function<bool()> OnDuplicate;
    // The engine error, once shown, raises ERecDeleteFailedError with
    // its text instead of answering False.
    bool RaiseEngineError = false;
};

class TKeyedRecClass : public TSQLRecClass {
public:
    bool Lock(const std::string& user) override;
    bool Unlock(const std::string& user) override;

protected:
    // The key of the row the object stands for in the live table.
    virtual TRecordKey RowKey() const = 0;

    // Positions the live table on RowKey; False when there is no such row.
    bool FindLiveRow() const;
    // The table on its primary index, positioned on Key when a row has it.
    static bool FindOnPrimary(zeltra::TZELTRATable& table, const TRecordKey& key);
    // The holder of the live table's current row becomes the object's.
    void ReadLockedBy();

    // The start of a save. A loaded record's row is found by RowKey and put
    // in edit after the base's lock check; a row deleted meanwhile is
    // appended again, after the user agrees when AskWhenMissing; a new
    // record appends. False when the save must stop. The caller then writes
    // every field, the key included, and calls PostSavedRow.
    bool OpenRowForSave(const std::string& user, bool loaded, bool askWhenMissing);
    // LockedBy emptied (the lock released), the row posted, Modified cleared.
    void PostSavedRow();
    // Abandons the pending edit or append of the live table after an error.
    void CancelLiveEdit();

    enum class TRowMove { ToTwin, FromTwin };
    // The base Delete (ToTwin) or Restore of the current row in transactions
    // on the live and the twin database that are committed when it
    // succeeds and rolled back on every other way out. An engine error is
    // shown ("The following error occurred deleting the ... record: ") and
    // answers False, or raises as the options say.
    bool MoveRow(TRowMove move, const std::string& user, const TRowMoveOptions& options = {});

    // "9729 - <engine message>".
    static std::string EngineErrorText(const zeltra::EZELTRAEngineError& error);
    // How MoveRow's message names the engine error: EngineErrorText unless
    // the record says otherwise.
    virtual std::string MoveErrorText(const zeltra::EZELTRAEngineError& error) const;
    // A warning whose caption is RecordDesc + Suffix (" save error").
    void ShowRecordWarning(const std::string& suffix, const std::string& text) const;
};

}  // namespace holvane
