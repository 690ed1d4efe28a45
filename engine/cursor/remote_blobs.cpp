// The client half of a server cursor's BLOB values. The client holds a copy
// of each value it opened and reads and changes that copy itself; the
// server holds the value too, in a buffer of its own whose handle the
// client keeps (TBlobBuffer::ServerHandle). A post sends the changed values
// with the record, and the server lets go of its buffers after the post, as
// the client does of its own.
//
// The reply of an open is outside input: the image must be exactly the
// record's length and name a buffer of the server, and the value exactly the
// size the reply gives (15002 otherwise, and nothing is kept).
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/storage/blobs/blob_field_image.h"
#include "engine/storage/tables/data_table.h"
#include "engine/wire/message_writer.h"

namespace zeltra {

void TDataCursor::RequestOpenBlob(int16_t fieldNo, std::span<uint8_t> record, const TBlobOpenOptions& options,
                                  TBlobBuffer& buffer) {
    std::vector<uint8_t> served(record.size());
    std::vector<uint8_t> value;
    ExchangeRequest(
        REQUEST_OPENBLOB,
        [&](TMessageWriter& request) {
            request.WriteValue<int16_t>(fieldNo);
            request.WriteParam(record);
            request.WriteValue<uint8_t>(static_cast<uint8_t>(options.Mode));
            request.WriteBool(options.UseTableDef);
            request.WriteBool(options.Temporary);
        },
        [&](TMessageReader& reply) {
            reply.ReadExact(served);
            value = ReadServedBlobValue(reply);
        });
    const TBlobFieldView field(std::span<const uint8_t>(served), buffer.FieldDef());
    if (!field.HoldsHandle()) RaiseMalformedReply();
    buffer.SetServerHandle(FlipHandle(field.Reference()));
    buffer.Load(std::move(value));
    buffer.SetModified(false);
}

std::vector<uint8_t> TDataCursor::ReadServedBlobValue(TMessageReader& reply) {
    const auto size = reply.ReadValue<int32_t>();
    if (size < 0) RaiseMalformedReply();
    if (size == 0) return {};
    const std::span<const uint8_t> data = reply.ReadParam();
    if (data.size() != static_cast<std::size_t>(size)) RaiseMalformedReply();
    return {data.begin(), data.end()};
}

void TDataCursor::RequestFreeBlob(int16_t fieldNo, std::span<const uint8_t> record, bool useTableDef) {
    ExchangeRequest(REQUEST_FREEBLOB, [&](TMessageWriter& request) {
        request.WriteValue<int16_t>(fieldNo);
        request.WriteParam(record);
        request.WriteBool(useTableDef);
        // Whether the engine itself lets go: the server has no use for it.
        request.WriteBool(false);
    });
}

void TDataCursor::RequestFreeAllBlobs(TBlobsToFree which) {
    ExchangeRequest(REQUEST_FREEALLBLOBS,
                    [&](TMessageWriter& request) { request.WriteBool(which == TBlobsToFree::All); });
}

void TDataCursor::WriteBlobList(TMessageWriter& request) {
    const std::vector<TBlobBuffer*> changed = PostedBlobs(true);
    // A post writes the values of one record.
    for (const TBlobBuffer* buffer : changed)
        if (buffer->RecordNo() != changed.front()->RecordNo()) RaiseTableError(ZELTRA_MEMOCORRUPT);
    request.WriteValue<int32_t>(static_cast<int32_t>(changed.size()));
    for (const TBlobBuffer* buffer : changed) {
        request.WriteValue<int32_t>(buffer->ServerHandle());
        request.WriteBool(buffer->Temporary());
        request.WriteValue<int32_t>(buffer->Size());
        if (buffer->Size() > 0) request.WriteParam(buffer->Data());
    }
}

void TDataCursor::FreeBlobsAfterPost(uint8_t* buffer) {
    if (!table_->HasBlobFields()) return;
    // The server let go of its copies with the post.
    FreeRecordBlobs({buffer, recordSize_}, false);
    FreeAllBlobs(TBlobsToFree::All, false);
}

}  // namespace zeltra
