// The requests that search a client's server cursor by key or by field
// values, set and reset its range, and attach, drop, activate and
// deactivate its filters.
//
// Keys, field lists and expression trees come from outside: a key must be
// exactly the cursor's key length, a locate names at most 128 fields, each
// one of the cursor's, and a tree is rebuilt from exactly the bytes its
// count announces. Trees of old clients number their token classes the old
// way and are renumbered first. A callback filter asks the client through
// the thread the cursor's session is attached to at the time of the test;
// with none, or when no answer comes, the record is rejected.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/expression_buffer.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/server/connections/base_session.h"
#include "engine/server/server_host.h"
#include "engine/server/connections/server_thread.h"
#include "engine/storage/filters/filter.h"
#include "engine/wire/wire_versions.h"

namespace zeltra {
namespace {

// A locate names at most this many fields, in a list of this many bytes.
constexpr int kMaxLocateFields = 128;
constexpr std::size_t kLocateFieldListSize = kMaxLocateFields * 2;

}  // namespace

bool TServerThread::DispatchSearchRequest(uint16_t code) {
    switch (code) {
        case REQUEST_FIND:
            FindKey();
            return true;
        case REQUEST_LOCATE:
            Locate();
            return true;
        case REQUEST_SETRANGE:
        case REQUEST_RESETRANGE:
            SetOrResetRange(code);
            return true;
        case REQUEST_ADDEXPRFILTER:
            AddExpressionFilter();
            return true;
        case REQUEST_ADDCALLBACKFILTER:
            AddCallbackFilter();
            return true;
        case REQUEST_DROPFILTER:
        case REQUEST_ACTIVATEFILTER:
        case REQUEST_DEACTIVATEFILTER:
            ChangeFilter(code);
            return true;
        default:
            return false;
    }
}

// ---- Finding and locating --------------------------------------------------------------

void TServerThread::FindKey() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    ReadClientPosition(*cursor);
    const std::vector<uint8_t> key = ReadBookmark(*cursor);
    const auto fieldCount = Params().ReadValue<int32_t>();
    const bool nearest = Params().ReadBool();
    const auto partialLength = Params().ReadValue<uint16_t>();
    const bool recordWanted = Params().ReadBool();
    std::vector<uint8_t> record(recordWanted ? cursor->RecordSize() : 0);
    const bool found = cursor->FindKey(true, key.data(), fieldCount, nearest, partialLength, record);
    BeginReply(0);
    Reply().WriteBool(found);
    WriteCursorState(*cursor);
    if (recordWanted) Reply().WriteParam(record);
    FinishReply();
}

void TServerThread::Locate() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    ReadClientPosition(*cursor);
    const auto fieldCount = Params().ReadValue<int16_t>();
    uint8_t fieldList[kLocateFieldListSize];
    Params().ReadExact(fieldList);
    if (fieldCount < 0 || fieldCount > kMaxLocateFields)
        RaiseBadParameter("Invalid locate field count " + std::to_string(fieldCount));
    std::vector<int16_t> fields(static_cast<std::size_t>(fieldCount));
    for (std::size_t n = 0; n < fields.size(); ++n) {
        fields[n] = rtl::LoadLE<int16_t>(fieldList + 2 * n);
        if (fields[n] < 1 || fields[n] > cursor->FieldCount())
            RaiseBadParameter("Invalid locate field " + std::to_string(fields[n]));
    }
    const std::vector<uint8_t> values = ReadRecordImage(*cursor);
    const bool caseInsensitive = Params().ReadBool();
    const auto partialLength = Params().ReadValue<uint16_t>();
    const bool recordWanted = Params().ReadBool();
    std::vector<uint8_t> record(recordWanted ? cursor->RecordSize() : 0);
    const bool found = cursor->Locate(fields, values.data(), caseInsensitive, partialLength, record);
    BeginReply(0);
    Reply().WriteBool(found);
    WriteCursorState(*cursor);
    if (recordWanted) Reply().WriteParam(record);
    FinishReply();
}

void TServerThread::SetOrResetRange(uint16_t code) {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    ReadClientPosition(*cursor);
    if (code == REQUEST_RESETRANGE) {
        cursor->ResetRange();
    } else {
        const std::vector<uint8_t> startKey = ReadBookmark(*cursor);
        const auto startFieldCount = Params().ReadValue<int32_t>();
        const std::vector<uint8_t> endKey = ReadBookmark(*cursor);
        const auto endFieldCount = Params().ReadValue<int32_t>();
        cursor->SetRange(true, startKey.data(), startFieldCount, endKey.data(), endFieldCount);
    }
    ReplyCursorState(*cursor);
}

// ---- Filters -----------------------------------------------------------------------------

void TServerThread::AddExpressionFilter() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    const auto treeSize = Params().ReadValue<int32_t>();
    const std::span<const uint8_t> treeBytes = Params().ReadParam();
    if (treeSize < 0 || static_cast<std::size_t>(treeSize) != treeBytes.size())
        RaiseBadParameter("Invalid expression size " + std::to_string(treeSize));
    TExpToken* read = nullptr;
    const std::size_t used = ReadExpressionFromBuffer(treeBytes, read);
    ExpressionHolder tree(read);
    if (used != treeBytes.size()) RaiseBadParameter("Invalid expression");
    if (ClientVersion <= kLastOldTokenClassVersion) ExpressionFromOldTokenClasses(tree.get());
    // The server built the tree, so the filter owns it whatever the client says.
    Params().ReadBool();
    TFilterOptions options;
    options.AfterOtherFilters = Params().ReadBool();
    if (ClientVersion < wire_version::kFilterOptionsWithoutFiller) Params().ReadParam();
    options.EstimateCosts = Params().ReadBool();
    uint32_t handle = 0;
    uint8_t level = 0;
    if (tree) {
        TFilter& filter = cursor->AddFilter(*tree.release(), true, options);
        level = filter.OptimizeLevel();
        handle = AddFilterHandle(*cursor, filter);
    }
    BeginReply(0);
    Reply().WriteValue<uint32_t>(handle);
    Reply().WriteValue<uint8_t>(level);
    FinishReply();
}

void TServerThread::AddCallbackFilter() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    TFilterOptions options;
    options.AfterOtherFilters = Params().ReadBool();
    if (ClientVersion < wire_version::kFilterOptionsWithoutFiller) Params().ReadParam();
    options.EstimateCosts = Params().ReadBool();
    // The filter lives in the cursor, so the cursor outlives every test it makes.
    TDataCursor* owner = cursor.get();
    TFilter& filter = cursor->AddFilter(
        [owner](std::span<const uint8_t> record, int32_t recordNo) {
            auto* thread = static_cast<TBaseThread*>(owner->CallbackThread());
            return thread != nullptr && thread->FilterCallback(record, recordNo);
        },
        options);
    const uint32_t handle = AddFilterHandle(*cursor, filter);
    BeginReply(0);
    Reply().WriteValue<uint32_t>(handle);
    FinishReply();
}

// A filter handle names its cursor too: filters die with their cursor's
// drop-all, close and free, which free their handles, and a handle is only
// ever used on the cursor that made it.
struct TServedFilter {
    const TDataCursor* Cursor;
    TFilter* Filter;
};

uint32_t TServerThread::AddFilterHandle(const TDataCursor& cursor, TFilter& filter) {
    return Session()->Handles().Add(THandleKind::Filter,
                                    std::make_shared<TServedFilter>(TServedFilter{&cursor, &filter}));
}

void TServerThread::FreeFilterHandles(const TDataCursor& cursor) {
    Session()->Handles().FreeMatching(THandleKind::Filter, [&](const void* object) {
        return static_cast<const TServedFilter*>(object)->Cursor == &cursor;
    });
}

TFilter* TServerThread::FindFilter(TDataCursor& cursor, uint32_t handle) {
    if (handle == 0) return nullptr;
    try {
        const auto served = Session()->Handles().Get<TServedFilter>(handle, THandleKind::Filter);
        if (served->Cursor == &cursor) return served->Filter;
    } catch (const EZELTRAEngineError&) {
    }
    Host().Engine().RaiseError(ZELTRA_NOSUCHFILTER, {.DatabaseName = cursor.GetDatabaseName(),
                                                     .TableName = cursor.GetDisplayName()});
}

void TServerThread::ChangeFilter(uint16_t code) {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    ReadClientPosition(*cursor);
    const auto handle = Params().ReadValue<uint32_t>();
    TFilter* filter = FindFilter(*cursor, handle);
    if (code == REQUEST_DROPFILTER) {
        cursor->DropFilter(filter);
        if (filter != nullptr)
            Session()->Handles().Free(handle, THandleKind::Filter);
        else
            FreeFilterHandles(*cursor);
    } else if (code == REQUEST_DEACTIVATEFILTER) {
        cursor->DeactivateFilter(filter);
    } else {
        cursor->ActivateFilter(filter);
    }
    BeginReply(0);
    if (code == REQUEST_ACTIVATEFILTER && ClientVersion >= wire_version::kFilterEvaluationTime)
        Reply().WriteValue<double>(cursor->FilterEvaluationTime());
    WriteCursorState(*cursor);
    FinishReply();
}

}  // namespace zeltra
