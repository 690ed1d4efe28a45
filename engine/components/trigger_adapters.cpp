// The engine component's record trigger and record error events: the core
// calls them around each write of a record, and a handler sees and, before
// the write, changes that record through the cursor's record object.
#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/session_component.h"
#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/tables/data_session.h"

namespace zeltra {

namespace {

TZELTRADatabase* DatabaseOf(TZELTRASession* session, const TRecordEvent& event) {
    if (session == nullptr) return nullptr;
    for (int32_t i = 0; i < session->DatabaseCount(); ++i)
        if (session->Databases(i)->CoreDatabase() == event.Database) return session->Databases(i);
    return nullptr;
}

// The core hands the writer's record as read-only, yet a before-event's
// handler must change exactly that record: the engine writes it afterwards.
uint8_t* Writable(const uint8_t* image) {
    return const_cast<uint8_t*>(image);
}

}  // namespace

TZELTRASession* TZELTRAEngine::SessionOf(const TRecordEvent& event) {
    return SessionOf(event.Session);
}

TZELTRASession* TZELTRAEngine::SessionOf(const IEngineSession& core) {
    std::lock_guard guard(sessionsSection_);
    for (TZELTRASession* session : sessions_)
        if (session->CoreSession() != nullptr &&
            static_cast<IEngineSession*>(session->CoreSession()) == &core)
            return session;
    return nullptr;
}

TZELTRARecord& TZELTRAEngine::RecordOf(const TDataCursor* cursor) {
    std::unique_ptr<TZELTRARecord>& record = records_[cursor];
    if (!record) record = std::make_unique<TZELTRARecord>();
    return *record;
}

void TZELTRAEngine::DoTrigger(uint8_t kind, const TRecordEvent& event) {
    const TTriggerEvent* const events[] = {&BeforeInsertTrigger, &AfterInsertTrigger,  &BeforeUpdateTrigger,
                                           &AfterUpdateTrigger,  &BeforeDeleteTrigger, &AfterDeleteTrigger};
    bool anyAssigned = false;
    for (const TTriggerEvent* assigned : events) anyAssigned = anyAssigned || static_cast<bool>(*assigned);
    if (!anyAssigned || kind > TRIGGER_AFTERDELETE) return;
    TDataCursor* cursor = event.Cursor;
    TZELTRASession* session = SessionOf(event);
    TZELTRADatabase* database = DatabaseOf(session, event);
    const std::string tableName = cursor->TableName().str();
    TZELTRARecord& record = RecordOf(cursor);
    // A deleted record shows as it was.
    uint8_t* current = Writable(event.Record != nullptr ? event.Record : event.OldRecord);
    uint8_t* old = Writable(event.OldRecord != nullptr ? event.OldRecord : event.Record);
    const TTriggerEvent& handler = *events[kind];
    try {
        if (kind % 2 == 0) {
            if (!handler) return;
            // An edit still open belongs to a write that failed after its
            // before-event: its images may be gone, so it is closed first.
            record.Finish();
            record.Open(cursor, event.RecordNo, true, old, current);
            record.Edit();
            try {
                handler(*this, session, database, tableName, record);
            } catch (...) {
                record.Finish();
                throw;
            }
        } else {
            record.Finish();
            if (!handler) return;
            record.Open(cursor, event.RecordNo, true, old, current);
            handler(*this, session, database, tableName, record);
        }
    } catch (const EZELTRAEngineError&) {
        throw;
    } catch (const std::exception& e) {
        core_.RaiseError(ZELTRA_TRIGGERERROR, {.TableName = cursor->GetDisplayName(), .Detail = e.what()});
    }
}

uint8_t TZELTRAEngine::DoRecordError(uint8_t kind, const TRecordEvent& event, const std::exception& error) {
    const TErrorEvent* handler = kind == RECORDERROR_INSERT   ? &OnInsertError
                                 : kind == RECORDERROR_UPDATE ? &OnUpdateError
                                 : kind == RECORDERROR_DELETE ? &OnDeleteError
                                                              : nullptr;
    if (!OnInsertError && !OnUpdateError && !OnDeleteError) return RECORDACTION_FAIL;
    TZELTRASession* session = SessionOf(event);
    TZELTRADatabase* database = DatabaseOf(session, event);
    TZELTRARecord& record = RecordOf(event.Cursor);
    TDataAction action = TDataAction::daFail;
    if (handler != nullptr && *handler) {
        if (!record.IsEditing()) {
            uint8_t* failing = Writable(event.Record);
            record.Open(event.Cursor, event.RecordNo, true, failing, failing);
            record.Edit();
        }
        (*handler)(*this, session, database, event.Cursor->TableName().str(), record, error, action);
    }
    // Finished after a retry too: the handler's changes are already in the
    // image the retry writes, and an edit left open would show a later
    // failing write the image of this one.
    record.Finish();
    return static_cast<uint8_t>(action);
}

}  // namespace zeltra
