/*
 * Saves, deletes and restores an item row and takes the employees' values along. Save writes
 * through the live table and turns a key violation into its own exception. Delete takes the live
 * table exclusively, finds the row and hands DeleteWithCascade callbacks for the values and the
 * item's name; Restore does the same from the twin table. After success both leave the object
 * blank with FieldID 0, while a failure keeps its fields.
 */
#include "app/records/people/custom_data_item.h"

#include <optional>

#include "app/records/data/database_schema.h"
#include "app/records/people/emp_field_record.h"
#include "app/records/base/item_sinks.h"
#include "app/records/record_errors.h"
#include "app/records/record_messages.h"
#include "app/records/base/scratch_query.h"
#include "app/records/base/statement_text.h"
#include "app/records/data/table_registry.h"
#include "app/records/table_state_guards.h"
#include "app/records/user_notices.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

std::string DescOf(const zeltra::TZELTRATable& table) {
    return FieldText(table, "FieldDesc");
}

}  // namespace

TUserFieldRecClass::TUserFieldRecClass() {
    TUserFieldRecClass::Clear();
    SetRecordDesc("Custom Employee Data Item");
    SetDataSetName("tblFields");
}

// FieldID survives, so Delete and Restore set it to 0 themselves once they no longer need the key.
void TUserFieldRecClass::Clear() {
    TSQLRecClass::Clear();
    FieldDesc.clear();
    ActiveFlag = true;
}

bool TUserFieldRecClass::Save(const std::string& user) {
    if (!Modified()) return true;
    zeltra::TZELTRATable& live = *LiveTable();
    try {
        if (!BeginSave(user,
                       {"FieldID", FieldID, "Fields", MissingRecordQuestion(RecordDesc(), "The ", " ")}))
            return false;
        live.FieldByName("FieldDesc").SetAsString(FieldDesc);
        live.FieldByName("ActiveFlag").SetAsBoolean(ActiveFlag);
        PostSavedRow();
        FieldID = live.FieldByName("FieldID").AsInteger();
    } catch (const zeltra::EZELTRAEngineError& error) {
        // The edit is cancelled before the exception or the message goes out, so the live table is
        // not left in the middle of an edit on either path.
        CancelLiveEdit();
        // Only a key violation leaves as an exception, which lets the caller ask for another
        // description; other engine errors are shown here and end in false.
        if (error.ErrorCode == zeltra::ZELTRA_KEYVIOL)
            throw EDupFieldNameError("This Item Description has already been used.  Please try another one.");
        ShowSaveError(EngineErrorText(error));
        return false;
    }
    return true;
}

bool TUserFieldRecClass::Delete(const std::string& user) {
    zeltra::TZELTRATable& live = *LiveTable();
    // The optional lets the exclusive use be taken inside the try block yet last until the
    // function returns, so it covers the whole cascade. Only a failure to get it leads to the
    // notice about other users.
    std::optional<TExclusiveUse> exclusive;
    try {
        exclusive.emplace(live);
    } catch (const zeltra::EZELTRAEngineError&) {
        ShowNotice("Record delete needs exclusive access",
                   "Other users are currently working in Holvane.  You must have exclusive access to Holvane "
                   "to delete a Custom Employee Data Item entry." +
                       std::string(msg::kParagraph) +
                       "Please check with the other users and try again later.",
                   TNoticeKind::Warning);
        return false;
    }
    if (!FindLiveRow())
        throw ERecDeleteFailedError("Could not locate " + RecordDesc() + " record for Field ID " +
                                    std::to_string(FieldID) + ".");
    TCascade cascade;
    // The callbacks capture by reference and run inside DeleteWithCascade, while user, live and
    // this object are still alive. The name is read from the table's current row at the moment it
    // is asked for.
    cascade.Children = [&] { return DeleteValues(user); };
    cascade.Name = [&] { return DescOf(live); };
    if (!DeleteWithCascade(user, cascade)) return false;
    Clear();
    FieldID = 0;
    return true;
}

bool TUserFieldRecClass::DeleteValues(const std::string& user) {
    // The list has a query of its own, so the deletions made during the walk do not reuse the
    // query that is being walked.
    TScratchQuery query(*LiveTable());
    zeltra::TZELTRAQuery& rows =
        query.Open("select EmpID from EmpField where FieldID = " + SqlInteger(FieldID));
    TEmpFieldRecClass value;
    value.SetDeletedByTag(TCascadeTag{TCascadeKind::Field, FieldID}.Text());
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // One record object serves every row, so both parts of its key are set again on each turn.
        value.FieldID = FieldID;
        value.EmpID = rows.FieldByName("EmpID").AsInteger();
        try {
            // The value must be locked before it is deleted, and a refused lock skips the
            // deletion. The first failure ends the walk with false, which the cascade receives as
            // the result of its children step.
            if (!value.Lock(user) || !value.Delete(user)) return false;
        } catch (const ERecDeleteFailedError& error) {
            ShowRecordWarning(" delete error", error.what());
            return false;
        }
    }
    return true;
}

bool TUserFieldRecClass::Restore(const std::string& user) {
    zeltra::TZELTRATable& twin = *TwinTable();
    if (!FindTwinRow())
        throw ERecRestoreFailedError("Could not locate " + RecordDesc() + " record for FieldID " +
                                     std::to_string(FieldID) + ".");
    TCascade cascade;
    cascade.Children = [&] { return RestoreValues(user); };
    cascade.Name = [&] { return DescOf(twin); };
    const bool restored = RestoreWithCascade(user, cascade);
    // The twin is refreshed whether or not the restore succeeded, so it shows its present rows
    // before either return.
    twin.Refresh();
    if (!restored) return false;
    Clear();
    FieldID = 0;
    return true;
}

bool TUserFieldRecClass::RestoreValues(const std::string& user) {
    // Every value of the item deleted in this run comes back, whatever took
    // it away: also one that went with an employee who stays deleted.
    zeltra::TZELTRATable& values = *FindTableComponent("tblEmpFieldDelete");
    TTableViewGuard view(values);
    values.SetFiltered(false);
    values.SetFilterText(FilterColumnEquals("FieldID", FieldID));
    values.SetFiltered(true);
    TEmpFieldRecClass value;
    // Each turn goes back to First instead of Next, because a restored value leaves the twin and
    // the next one moves to the front. With employees 3, 5 and 8, restoring 3 makes 5 the first
    // row. The loop ends when the filter matches nothing, so a Restore that reports true must have
    // removed its row.
    for (values.First(); !values.Eof(); values.First()) {
        value.FieldID = FieldID;
        value.EmpID = values.FieldByName("EmpID").AsInteger();
        if (!value.Restore(user)) return false;
    }
    return true;
}

void FillDeletedFieldList(IListSink& list) {
    zeltra::TZELTRATable& twin = *FindTableComponent("tblFieldsDelete");
    TTableViewGuard view(twin);
    // The index decides the order of the walk. Each line carries its FieldID, so a chosen
    // description can be traced back to its record.
    twin.SetIndexName("FieldName");
    twin.Refresh();
    list.Clear();
    for (twin.First(); !twin.Eof(); twin.Next())
        list.Add(DescOf(twin), twin.FieldByName("FieldID").AsInteger());
}

}  // namespace holvane
