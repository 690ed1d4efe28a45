// The client half of a server cursor. Every operation is one request through
// the session's connection: the cursor's server handle first, then the
// operation's parameters; positioned requests carry the client's bookmark
// and cracks, because the client moves inside records it already received
// without telling the server. Each reply that positions the cursor ends with
// the server's state (record number, slot, visible count, the table's counts
// and times, bookmark, cracks), which becomes the client's.
//
// Invariants:
// - the record cache serves next or prior records only while the last
//   request that invalidates it was the one that filled it, so that any other
//   movement of the cursor makes the next read ask the server again;
// - lengths and counts in a reply are outside input: a record or bookmark
//   of another length than the cursor's, or a block longer than asked,
//   raises 15002 and copies nothing;
// - a callback is served on the requesting thread with the request lock
//   held, so its handler must not start another request of the session.
#include <algorithm>
#include <array>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/shared_callbacks.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/foundation/text/char_classes.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/wire/error_fields.h"
#include "engine/wire/remote_connection.h"
#include "engine/wire/wire_versions.h"

namespace zeltra {
namespace {

// Requests that leave the record cache valid: flushes, unlocks, semaphores,
// header reads, BLOB transfers, full-text parameters, filter additions and
// callback answers.
constexpr std::array<uint16_t, 18> kUntrackedRequests{310, 320, 400, 410, 420, 430, 440, 640, 650,
                                                      660, 670, 680, 690, 700, 710, 720, 730, 780};

}  // namespace

// ---- The exchange ---------------------------------------------------------------------------

int64_t TDataCursor::GetServerVersion() const {
    const TRemoteConnection* connection = GetSession().RemoteConnection();
    return connection != nullptr ? connection->ServerVersion() : 0;
}

void TDataCursor::Exchange(uint16_t code, const std::function<void(TMessageWriter&)>& params,
                           const std::function<void(TMessageReader&)>& reply) {
    TRemoteConnection& connection = GetSession().ConnectionOrRaise();
    if (std::find(kUntrackedRequests.begin(), kUntrackedRequests.end(), code) == kUntrackedRequests.end()) {
        // The records of an earlier block are out of date from here on, also
        // when this request fails and no new block replaces them.
        cachedRequestCode_ = code;
        block_.clear();
        blockReader_ = TMessageReader(block_);
    }
    connection.Exchange(code, params, reply,
                        [this](uint16_t kind, TMessageReader& fields) { ServeCallback(kind, fields); });
}

void TDataCursor::ExchangeRequest(uint16_t code, const std::function<void(TMessageWriter&)>& params,
                                  const std::function<void(TMessageReader&)>& reply) {
    Exchange(
        code,
        [&](TMessageWriter& request) {
            request.WriteValue<uint32_t>(ServerHandle);
            if (params) params(request);
        },
        reply);
}

void TDataCursor::ServeCallback(uint16_t kind, TMessageReader& fields) {
    TWireClient& client = GetSession().RemoteConnection()->Client();
    const auto callback = static_cast<TCallbackKind>(kind);
    const TSharedCallbackEvents events = SharedCallbackEventsOf(
        *this, [this](TDataLoss cause, const std::string& text, bool& goOn, bool& stopAsking) {
            goOn = ReportDataLoss(cause, text, stopAsking) && goOn;
        });
    if (ServeSharedCallback(client, callback, fields, events)) return;
    switch (callback) {
        case TCallbackKind::Filter: {
            const std::span<const uint8_t> record = fields.ReadParam();
            // The callback reads its fields at the cursor's offsets.
            if (record.size() != recordSize_) RaiseMalformedReply();
            const auto recordNo = fields.ReadValue<int32_t>();
            bool passes = false;
            for (const std::unique_ptr<TFilter>& filter : Filters()) {
                if (!filter->IsCallbackFilter()) continue;
                passes = filter->CallCallback(record, recordNo);
                break;
            }
            client.BeginCallbackAnswer().WriteBool(passes);
            client.SendCallbackAnswer();
            return;
        }
        case TCallbackKind::Progress: {
            const auto percent = fields.ReadValue<int16_t>();
            if (ProgressCallback()) ProgressCallback()(percent);
            return;
        }
        case TCallbackKind::RecordError: {
            std::vector<uint8_t> record(recordSize_);
            std::vector<uint8_t> otherRecord(recordSize_);
            CopyExact(fields.ReadParam(), recordSize_, record.data());
            // An append has no image before it: the server sends none.
            const std::span<const uint8_t> before = fields.ReadParam();
            const bool hasBefore = !before.empty();
            if (hasBefore) CopyExact(before, recordSize_, otherRecord.data());
            const auto value = fields.ReadValue<int32_t>();
            const auto recordKind = static_cast<TStreamRecordKind>(fields.ReadValue<uint8_t>());
            const bool retrying =
                GetServerVersion() >= wire_version::kRecordErrorExtraByte && fields.ReadValue<uint8_t>() != 0;
            const TWireErrorFields error = ReadErrorFields(fields, GetServerVersion());
            uint8_t action = 0;
            try {
                GetDataEngine().RaiseError(static_cast<uint16_t>(value),
                                           ErrorContextOf(error, GetSession().GetRemoteName().view()));
            } catch (const EZELTRAEngineError& raised) {
                if (recordErrorCallback_)
                    recordErrorCallback_(value, record.data(), action, retrying, recordKind, raised,
                                         hasBefore ? otherRecord.data() : nullptr);
            }
            client.BeginCallbackAnswer().WriteValue<uint8_t>(action);
            client.SendCallbackAnswer();
            return;
        }
        default:
            // A kind this cursor does not serve ends the wait with the server's message.
            client.RaiseReplyError();
    }
}

// ---- Life of the server's cursor -----------------------------------------------------------

void TDataCursor::OpenRemote() {
    std::vector<uint8_t> answer;
    ExchangeRequest(
        REQUEST_OPENCURSOR,
        [&](TMessageWriter& request) {
            request.WriteText(tableName_.view());
            request.WriteBool(Exclusive);
            request.WriteBool(ReadOnly);
        },
        [&](TMessageReader& reply) {
            const std::span<const uint8_t> rest = reply.Remaining();
            answer.assign(rest.begin(), rest.end());
        });
    TMessageReader reply(answer);
    ReadOpenReply(reply);
}

void TDataCursor::OpenServedResult(TMessageReader& reply) {
    if (active_) return;
    ServerHandle = reply.ReadValue<uint32_t>();
    SetTableName(reply.ReadShortString());
    Exclusive = reply.ReadBool();
    Temporary = reply.ReadBool();
    ResultCursor = reply.ReadBool();
    SourceCursor = reply.ReadBool();
    fieldDefs_.clear();
    FieldListChanged();
    table_ = &database_.OpenTable(tableName_, OpenOptions());
    active_ = true;
    RunOrClose([&] { ReadOpenReply(reply); });
}

void TDataCursor::ReadOpenReply(TMessageReader& reply) {
    TDataTable& table = *table_;
    // The server sends the properties to its table's first user, and always
    // with a canned result (whose flags differ, so it counts as no user).
    // Both sides count the same users: the server's statement and the
    // client's keep their result cursors open for the same time.
    if (ResultCursor != SourceCursor || table.AccessCount() == 1) table.ReadHeadersFromReply(reply);
    ReadPositionReply(reply);
    const uint8_t activeIndex = reply.ReadValue<uint8_t>();
    TakeTableFacts();
    CopyFieldDefs();
    // Attaching resets the position: the server's is taken again after it.
    const TServedPosition position = *ServedPosition();
    const bool bof = Bof();
    const bool eof = Eof();
    AttachTable(table, recordSize_);
    SelectIndex(activeIndex);
    SetServedPosition(position, bof, eof);
}

void TDataCursor::TakeServedState(TMessageReader& reply) {
    cachedRequestCode_ = 0;
    block_.clear();
    blockReader_ = TMessageReader(block_);
    ReadPositionReply(reply);
}

void TDataCursor::CloseServerCursor() {
    if (ResultCursor) return;
    try {
        ExchangeRequest(REQUEST_CLOSECURSOR, nullptr);
    } catch (const std::exception&) {
        // The server drops its cursors with the session; nothing is lost here.
    }
}

void TDataCursor::FreeServerCursor() {
    if (!IsRemote() || ResultCursor || ServerHandle == 0) return;
    try {
        ExchangeRequest(REQUEST_FREECURSOR, nullptr);
    } catch (const std::exception&) {
        // As with the close: best effort.
    }
    ServerHandle = 0;
}

// ---- Positions ---------------------------------------------------------------------------------

void TDataCursor::WritePosition(TMessageWriter& request) const {
    request.WriteParam(GetBookmark());
    request.WriteBool(Bof());
    request.WriteBool(Eof());
}

void TDataCursor::ReadPositionReply(TMessageReader& reply) {
    TServedPosition position;
    position.RecordNumber = reply.ReadValue<int32_t>();
    position.RecordNo = reply.ReadValue<int32_t>();
    position.RecordCount = reply.ReadValue<int32_t>();
    table_->ReadDataStateFromReply(reply);
    const std::span<const uint8_t> bookmark = reply.ReadParam();
    position.Bookmark.assign(bookmark.begin(), bookmark.end());
    const bool bof = reply.ReadBool();
    const bool eof = reply.ReadBool();
    SetServedPosition(std::move(position), bof, eof);
}

void TDataCursor::RequestPosition(uint16_t code, const std::function<void(TMessageWriter&)>& params) {
    ExchangeRequest(code, params, [this](TMessageReader& reply) { ReadPositionReply(reply); });
}

// ---- Records ---------------------------------------------------------------------------------

bool TDataCursor::NeedsBlockRequest(uint16_t code) const {
    return blockReader_.AtEnd() || cachedRequestCode_ != code;
}

uint16_t TDataCursor::ReadCachedRecord(uint16_t code, uint8_t* buffer) {
    if (NeedsBlockRequest(code)) {
        ExchangeRequest(
            code,
            [&](TMessageWriter& request) {
                WritePosition(request);
                request.WriteValue<int32_t>(std::max(RecordBlockSize, 1));
            },
            [&](TMessageReader& reply) {
                const std::span<const uint8_t> entries = reply.Remaining();
                block_.assign(entries.begin(), entries.end());
            });
        blockReader_ = TMessageReader(block_);
    }
    const auto result = blockReader_.ReadValue<uint16_t>();
    ReadPositionReply(blockReader_);
    const std::span<const uint8_t> record = blockReader_.ReadParam();
    if (record.size() != recordSize_) RaiseMalformedReply();
    if (buffer != nullptr) {
        if (result == 0)
            std::copy(record.begin(), record.end(), buffer);
        else
            std::fill_n(buffer, recordSize_, uint8_t{0});
    }
    return result;
}

uint16_t TDataCursor::RequestRecordBlock(uint16_t code, const std::function<void(TMessageWriter&)>& params,
                                         int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    const int32_t wanted = count;
    uint16_t result = 0;
    ExchangeRequest(
        code,
        [&](TMessageWriter& request) {
            if (params) params(request);
            request.WriteValue<int32_t>(wanted);
        },
        [&](TMessageReader& reply) {
            result = reply.ReadValue<uint16_t>();
            ReadPositionReply(reply);
            const auto delivered = reply.ReadValue<int32_t>();
            if (delivered < 0 || delivered > wanted) RaiseMalformedReply();
            const std::span<const uint8_t> recordBytes = reply.ReadParam();
            const std::span<const uint8_t> bookmarkBytes = reply.ReadParam();
            const auto n = static_cast<std::size_t>(delivered);
            if (recordBytes.size() != n * recordSize_ ||
                bookmarkBytes.size() != n * static_cast<std::size_t>(GetKeyLength()))
                RaiseMalformedReply();
            CopyExact(recordBytes, recordBytes.size(), records);
            CopyExact(bookmarkBytes, bookmarkBytes.size(), bookmarks);
            count = delivered;
        });
    return result;
}

void TDataCursor::RequestRefreshRecordBlock(int32_t count, uint8_t* records, uint8_t* bookmarks) {
    const std::size_t recordBytes = static_cast<std::size_t>(count) * recordSize_;
    const std::size_t bookmarkBytes =
        static_cast<std::size_t>(count) * static_cast<std::size_t>(GetKeyLength());
    ExchangeRequest(
        REQUEST_REFRESHRECORDBLOCK,
        [&](TMessageWriter& request) {
            request.WriteValue<int32_t>(count);
            request.WriteParam(std::span<const uint8_t>(records, recordBytes));
            request.WriteParam(std::span<const uint8_t>(bookmarks, bookmarkBytes));
        },
        [&](TMessageReader& reply) {
            ReadPositionReply(reply);
            const std::span<const uint8_t> newRecords = reply.ReadParam();
            const std::span<const uint8_t> newBookmarks = reply.ReadParam();
            if (newRecords.size() != recordBytes || newBookmarks.size() != bookmarkBytes)
                RaiseMalformedReply();
            CopyExact(newRecords, recordBytes, records);
            CopyExact(newBookmarks, bookmarkBytes, bookmarks);
        });
}

// ---- Bookmarks, other cursors, indexes, full-text parameters ------------------------------------

bool TDataCursor::RequestBookmark(const uint8_t* bookmark, bool keepCrack, bool noChangeCheck) {
    bool found = false;
    ExchangeRequest(
        REQUEST_SETTOBOOKMARK,
        [&](TMessageWriter& request) {
            request.WriteParam(std::span<const uint8_t>(bookmark, static_cast<std::size_t>(GetKeyLength())));
            request.WriteBool(keepCrack);
            request.WriteBool(noChangeCheck);
        },
        [&](TMessageReader& reply) {
            found = reply.ReadBool();
            ReadPositionReply(reply);
        });
    return found;
}

void TDataCursor::RequestSetToCursor(const TDataCursor& source) {
    RequestPosition(REQUEST_SETTOCURSOR, [&](TMessageWriter& request) {
        WritePosition(request);
        request.WriteValue<uint32_t>(source.ServerHandle);
        source.WritePosition(request);
    });
}

void TDataCursor::RequestIndexSwitch(uint8_t indexNo, const ShortString& name) {
    ExchangeRequest(
        REQUEST_SETINDEXNAME,
        [&](TMessageWriter& request) {
            WritePosition(request);
            request.WriteText(name.view());
        },
        [&](TMessageReader& reply) {
            // The server's range went with its index; so does the client's flag.
            ClearRange();
            SelectIndex(indexNo);
            ReadPositionReply(reply);
        });
}

void TDataCursor::RequestTextIndexParams(TTextIndexParams& params) {
    ExchangeRequest(REQUEST_TEXTINDEXPARAMS, nullptr, [&](TMessageReader& reply) {
        params.StopWords.SetLocaleID(GetLocaleID());
        params.StopWords.Clear();
        // -1: no list, which is no word.
        const auto words = reply.ReadValue<int32_t>();
        for (int32_t word = 0; word < words; ++word) params.StopWords.Add(reply.ReadText());
        params.SpaceChars = TextToCharSet(reply.ReadText());
        params.IncludeChars = TextToCharSet(reply.ReadText());
    });
}

}  // namespace zeltra
