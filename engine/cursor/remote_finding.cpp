// Finds, locates, ranges and filters of a remote cursor: the server holds
// the range and the filters and does every search; the client sends keys it
// built itself, keeps only its range flag and, per filter, an object with the
// server's handle, and takes the position of each reply.
//
// Invariants:
// - a search given no key or no values sends nothing and leaves the position;
// - the client's list of filters changes only after the server's did, so
//   the two name the same filters whatever fails;
// - a record in a reply is exactly the cursor's record size, else 15002 and
//   nothing is copied; a filter's level is one of 0, 1 and 2.
#include <algorithm>
#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/expression_buffer.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/storage/filters/filter.h"
#include "engine/wire/message_writer.h"
#include "engine/wire/wire_versions.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// A locate names at most this many fields, in a list of this many bytes.
constexpr std::size_t kMaxLocateFields = 128;
// Two bytes for each field number, so 128 fields fill a list of 256 bytes. The whole list is sent
// whatever the number of fields used.
constexpr std::size_t kLocateFieldListSize = kMaxLocateFields * 2;
// The highest optimisation level a server reports (wholly answered from indexes).
constexpr uint8_t kHighestFilterLevel = 2;

}  // namespace

// ---- The entry points ------------------------------------------------------------------------

bool TDataCursor::FindKey(bool keyIsBuilt, const uint8_t* source, int32_t fieldCount, bool nearest,
                          uint16_t partialLength, std::span<uint8_t> dest) {
    // Remote and local cursors take the same arguments and give the same kind of answer, so a
    // caller need not know where the table lives. A remote cursor returns here and never reaches
    // the storage search. Locate and the two range calls below branch in the same way.
    if (IsRemote()) return RemoteFindKey(keyIsBuilt, source, fieldCount, nearest, partialLength, dest);
    return TStorageCursor::FindKey(keyIsBuilt, source, fieldCount, nearest, partialLength, dest);
}

bool TDataCursor::Locate(std::span<const int16_t> fields, const uint8_t* values, bool caseInsensitive,
                         uint16_t partialLength, std::span<uint8_t> dest) {
    if (IsRemote()) return RemoteLocate(fields, values, caseInsensitive, partialLength, dest);
    return TStorageCursor::Locate(fields, values, caseInsensitive, partialLength, dest);
}

void TDataCursor::SetRange(bool keysBuilt, const uint8_t* start, int32_t startFieldCount, const uint8_t* end,
                           int32_t endFieldCount) {
    if (IsRemote()) return RemoteSetRange(keysBuilt, start, startFieldCount, end, endFieldCount);
    TStorageCursor::SetRange(keysBuilt, start, startFieldCount, end, endFieldCount);
}

void TDataCursor::ResetRange() {
    if (IsRemote()) return RemoteResetRange();
    TStorageCursor::ResetRange();
}

// ---- Finding and locating ------------------------------------------------------------------------

std::vector<uint8_t> TDataCursor::RequestKey(bool keyIsBuilt, const uint8_t* source) {
    // The key sent is exactly the cursor's key length, the size of its bookmarks too. It starts
    // zero-filled, and a null source returns it like that, which is how a range with a missing
    // bound still sends two keys.
    const auto length = static_cast<std::size_t>(GetKeyLength());
    std::vector<uint8_t> key(length, 0);
    if (source == nullptr) return key;
    if (keyIsBuilt) {
        // A key already built is copied without a length check, so the caller must supply at least
        // the cursor's key length in readable bytes.
        std::copy_n(source, length, key.begin());
    } else {
        // Otherwise the source is what BuildKey makes a key from. The key is built in a buffer of
        // fixed size, and no more than the cursor's key length is taken from it.
        TKeyBuffer built{};
        BuildKey(source, built.data());
        std::copy_n(built.begin(), std::min(length, built.size()), key.begin());
    }
    return key;
}

// Shared by find and locate, whose replies have the same layout: the found flag, the position
// state, then a record if one was asked for. The position is taken even when nothing was found,
// because the search may have moved the server's cursor.
bool TDataCursor::ReadFoundReply(TMessageReader& reply, std::span<uint8_t> dest) {
    const bool found = reply.ReadBool();
    ReadPositionReply(reply);
    // This must agree with the flag the request sent from the same dest: a record is in the reply
    // only when dest is not empty.
    if (dest.empty()) return found;
    const std::span<const uint8_t> record = reply.ReadParam();
    if (record.size() != recordSize_) RaiseMalformedReply();
    // A shorter dest gets the front of the record: with records of 100 bytes and a dest of 40, the
    // first 40 are copied. In a longer dest the bytes past the record stay as they were.
    std::copy_n(record.begin(), std::min(dest.size(), record.size()), dest.begin());
    return found;
}

bool TDataCursor::RemoteFindKey(bool keyIsBuilt, const uint8_t* source, int32_t fieldCount, bool nearest,
                                uint16_t partialLength, std::span<uint8_t> dest) {
    if (source == nullptr) return false;
    const std::vector<uint8_t> key = RequestKey(keyIsBuilt, source);
    bool found = false;
    ExchangeRequest(
        REQUEST_FIND,
        [&](TMessageWriter& request) {
            WritePosition(request);
            request.WriteParam(key);
            request.WriteValue<int32_t>(fieldCount);
            request.WriteBool(nearest);
            request.WriteValue<uint16_t>(partialLength);
            request.WriteBool(!dest.empty());
        },
        [&](TMessageReader& reply) { found = ReadFoundReply(reply, dest); });
    return found;
}

bool TDataCursor::RemoteLocate(std::span<const int16_t> fields, const uint8_t* values, bool caseInsensitive,
                               uint16_t partialLength, std::span<uint8_t> dest) {
    if (values == nullptr || fields.empty()) return false;
    // Checked before the loop below, which would otherwise write past the end of the fixed list.
    if (fields.size() > kMaxLocateFields) RaiseTableError(ZELTRA_INTERNALLIMIT);
    uint8_t fieldList[kLocateFieldListSize]{};
    // Field numbers go in as little-endian pairs: fields 3 and 5 give 03 00 05 00, and the other
    // 252 bytes stay zero. The count sent ahead of the list tells the server where it ends.
    for (std::size_t n = 0; n < fields.size(); ++n) rtl::StoreLE<int16_t>(fieldList + 2 * n, fields[n]);
    bool found = false;
    ExchangeRequest(
        REQUEST_LOCATE,
        [&](TMessageWriter& request) {
            WritePosition(request);
            request.WriteValue<int16_t>(static_cast<int16_t>(fields.size()));
            request.WriteParam(fieldList);
            // The values travel as a whole record image, so values must point to recordSize_
            // readable bytes even when a single field is searched.
            request.WriteParam(std::span<const uint8_t>(values, recordSize_));
            request.WriteBool(caseInsensitive);
            request.WriteValue<uint16_t>(partialLength);
            request.WriteBool(!dest.empty());
        },
        [&](TMessageReader& reply) { found = ReadFoundReply(reply, dest); });
    return found;
}

// ---- Ranges ----------------------------------------------------------------------------------------

void TDataCursor::RemoteSetRange(bool keysBuilt, const uint8_t* start, int32_t startFieldCount,
                                 const uint8_t* end, int32_t endFieldCount) {
    // Either bound may be null; its key is then all zeros and its field count is still sent as
    // given.
    const std::vector<uint8_t> startKey = RequestKey(keysBuilt, start);
    const std::vector<uint8_t> endKey = RequestKey(keysBuilt, end);
    RequestPosition(REQUEST_SETRANGE, [&](TMessageWriter& request) {
        WritePosition(request);
        request.WriteParam(startKey);
        request.WriteValue<int32_t>(startFieldCount);
        request.WriteParam(endKey);
        request.WriteValue<int32_t>(endFieldCount);
    });
    // Reached only when the exchange did not raise, so a range the server refused leaves the
    // client's flag as it was.
    SetRangeActive();
}

void TDataCursor::RemoteResetRange() {
    ExchangeRequest(
        REQUEST_RESETRANGE, [this](TMessageWriter& request) { WritePosition(request); },
        [this](TMessageReader& reply) {
            // Inside the reply handler, so the flag is cleared only once the server has answered;
            // a failed request keeps the range on both sides.
            ClearRange();
            ReadPositionReply(reply);
        });
}

// ---- Filters ---------------------------------------------------------------------------------------

TFilter& TDataCursor::AddRemoteFilter(std::unique_ptr<TFilter> filter, const TFilterOptions& options) {
    const int64_t server = GetServerVersion();
    // Both kinds of filter end their request with these options, so the version check is made in
    // one place. Older servers expect one more byte between the two flags, and without it they
    // would read the second flag from the wrong place.
    const auto writeOptions = [&](TMessageWriter& request) {
        request.WriteBool(options.AfterOtherFilters);
        if (server < wire_version::kFilterOptionsWithoutFiller) request.WriteValue<uint8_t>(0);
        request.WriteBool(options.EstimateCosts);
    };
    uint32_t handle = 0;
    uint8_t level = 0;
    if (filter->IsCallbackFilter()) {
        // No expression is sent for a callback filter: the server sends records back while it
        // works, and ServeCallback answers from the client's object. The reply has only a handle,
        // so the level stays 0.
        ExchangeRequest(REQUEST_ADDCALLBACKFILTER, writeOptions,
                        [&](TMessageReader& reply) { handle = reply.ReadValue<uint32_t>(); });
    } else {
        std::vector<uint8_t> tree;
        // Old servers read the old token classes; the filter keeps the tree as it was.
        const bool oldClasses = server <= kLastOldTokenClassVersion;
        // The conversion changes the filter's own tree in place, so it is undone as soon as the
        // bytes are written and before anything is sent.
        if (oldClasses) ExpressionToOldTokenClasses(filter->Tree());
        const std::size_t size = WriteExpressionToBuffer(filter->Tree(), tree);
        if (oldClasses) ExpressionFromOldTokenClasses(filter->Tree());
        ExchangeRequest(
            REQUEST_ADDEXPRFILTER,
            [&](TMessageWriter& request) {
                request.WriteValue<int32_t>(static_cast<int32_t>(size));
                request.WriteParam(std::span<const uint8_t>(tree.data(), size));
                request.WriteBool(filter->OwnsTree());
                writeOptions(request);
            },
            [&](TMessageReader& reply) {
                handle = reply.ReadValue<uint32_t>();
                level = reply.ReadValue<uint8_t>();
                if (level > kHighestFilterLevel) RaiseMalformedReply();
            });
    }
    // The filter joins the client's list last, already carrying its handle. If the request raises,
    // the list is untouched and the filter is freed with this call.
    filter->SetServerHandle(handle, level);
    return TStorageCursor::AddFilter(std::move(filter));
}

void TDataCursor::ChangeRemoteFilter(uint16_t code, TFilter* filter) {
    ExchangeRequest(
        code,
        [&](TMessageWriter& request) {
            WritePosition(request);
            // Handle 0 stands for all filters of the cursor, matching what a null filter does to
            // the client's list below.
            request.WriteValue<uint32_t>(filter != nullptr ? filter->ServerHandle() : 0);
        },
        [&](TMessageReader& reply) {
            // Only an activation reply can start with the evaluation time, and only from a server
            // new enough to send it. It has to be read before the position, or the position would
            // be read from the wrong bytes.
            if (code == REQUEST_ACTIVATEFILTER)
                filterEvaluationTime_ =
                    GetServerVersion() >= wire_version::kFilterEvaluationTime ? reply.ReadValue<double>() : 0;
            ReadPositionReply(reply);
        });
    // A drop takes the object out of the list, so a filter pointer passed in must not be used
    // after this call.
    if (code == REQUEST_DROPFILTER) {
        if (filter != nullptr)
            RemoveFilter(*filter);
        else
            FreeFilterList();
    } else {
        // With a null filter the loop reaches every entry; otherwise it skips all but the one
        // given.
        for (const std::unique_ptr<TFilter>& f : Filters()) {
            if (filter != nullptr && f.get() != filter) continue;
            if (code == REQUEST_ACTIVATEFILTER)
                f->Activate();
            else
                f->Deactivate();
        }
    }
    UpdateFilteredFlag();
}

}  // namespace zeltra
