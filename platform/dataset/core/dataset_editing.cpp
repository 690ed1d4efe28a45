// The dataset's edits: Edit, Insert, Append, Post, Cancel and Delete with
// their events and error handlers.
#include <algorithm>

#include "platform/dataset/components/database_error.h"
#include "platform/dataset/core/dataset.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/exceptions.h"

namespace dataset {

namespace {

bool Editing(TDataSetState state) {
    return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

}  // namespace

// Only EDatabaseError is offered to the handler; other exceptions go straight to the caller.
void TDataSet::CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent) {
    for (;;) {
        try {
            // Inside the loop, so that a retry positions the cursor again after a failed try.
            UpdateCursorPos();
            (this->*operation)();
            return;
        } catch (const rtl::EDatabaseError& error) {
            if (!errorEvent) throw;
            // A handler that leaves the action alone gets daFail, and the original exception goes
            // on; daRetry matches neither test below and loops.
            TDataAction action = TDataAction::daFail;
            errorEvent(*this, error, action);
            if (action == TDataAction::daFail) throw;
            if (action == TDataAction::daAbort) throw rtl::EAbort("Operation aborted");
        }
    }
}

void TDataSet::Edit() {
    if (Editing(state_)) return;
    // With no record to edit the call becomes an insert, with the insert events instead of the
    // edit ones.
    if (recordCount_ == 0) return Insert();
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    CheckOperation(&TDataSet::InternalEdit, OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(TDataSetState::dsEdit);
    DataEvent(TDataEvent::deRecordChange);
    DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(TDataSetState::dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // An exception from the new-record handler undoes the insert: the state returns to browse
        // and the window is read again before the exception goes on.
        FreeFieldBuffers();
        SetState(TDataSetState::dsBrowse);
        Resync({});
        throw;
    }
    // Values set by the new-record handler do not count as changes, so CheckBrowseMode later
    // cancels an untouched record instead of posting it.
    modified_ = false;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    // The cursor stays on the record the new one goes before.
    UpdateCursorPos();
    const auto at = static_cast<std::ptrdiff_t>(activeRecord_);
    // Brings the spare buffer behind the last record to the active place and moves the others
    // down: with activeRecord_ 1 and three records, A B C X becomes A X B C. buffers_ must hold at
    // least recordCount_ + 1 entries. In a full window the count stays, and the last record's
    // buffer becomes the spare.
    std::rotate(buffers_.begin() + at, buffers_.begin() + recordCount_, buffers_.begin() + recordCount_ + 1);
    if (recordCount_ < bufferCount_) ++recordCount_;
    InitRecord(ActiveBuffer());
    // The cursor's place is the new record's: Post and Cancel work from it.
    currentRecord_ = activeRecord_;
    bof_ = false;
    eof_ = false;
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    ClearBuffers();
    InitRecord(buffers_[0]);
    // Must follow InitRecord, which sets bfInserted.
    SetBookmarkFlag(buffers_[0], TBookmarkFlag::bfEOF);
    recordCount_ = 1;
    bof_ = false;
    eof_ = false;
    GetPriorRecords();
    // The new record stands last, behind those fetched: if four were fetched, recordCount_ is 5
    // and activeRecord_ 4.
    activeRecord_ = recordCount_ - 1;
    EndInsertAppend();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::InternalPost() {
    CheckRequiredFields();
}

void TDataSet::CheckRequiredFields() {
    for (TField* field : fields_)
        if (field->Required() && !field->ReadOnly() && field->FieldKind() == TFieldKind::fkData &&
            field->IsNull())
            DatabaseErrorFmt("Field '%s' must have a value", {field->DisplayName()}, this);
}

void TDataSet::Post() {
    // Lets the links write their pending values before the handlers and the required check look at
    // the record. In dsSetKey nothing more happens here.
    UpdateRecord();
    if (!Editing(state_)) return;
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforePost();
    // If this throws, the state is still edit or insert and the field buffers are kept, so the
    // record can be corrected and posted again.
    CheckOperation(&TDataSet::InternalPost, OnPostError);
    FreeFieldBuffers();
    SetState(TDataSetState::dsBrowse);
    Resync({});
    DoAfterPost();
}

void TDataSet::Cancel() {
    if (!Editing(state_)) return;
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforeCancel();
    // An inserted record is no record of the data: the cursor already stands where it goes.
    if (state_ == TDataSetState::dsEdit) UpdateCursorPos();
    InternalCancel();
    FreeFieldBuffers();
    SetState(TDataSetState::dsBrowse);
    Resync({});
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    // A record being inserted is not stored yet: cancelling drops it, without the delete events.
    if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsSetKey) return Cancel();
    if (recordCount_ == 0) DatabaseError("Cannot perform this operation on an empty dataset", this);
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
    FreeFieldBuffers();
    SetState(TDataSetState::dsBrowse);
    Resync({});
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::UpdateRecord() {
    if (!Editing(state_) && state_ != TDataSetState::dsSetKey)
        DatabaseError("Dataset not in edit or insert mode", this);
    DataEvent(TDataEvent::deUpdateRecord);
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (Editing(state_)) {
        // Must come before the test of modified_: a value written now can set it through
        // deFieldChange and turn the cancel into a post.
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
    } else if (state_ == TDataSetState::dsSetKey) {
        Post();
    }
}

}  // namespace dataset
