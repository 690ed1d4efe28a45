// A table of a remote database: its files and locks are the server's. The
// client keeps only the headers and definitions the server sent with the
// table's first open, and the counts and times it sends with every position,
// so that record counts and header values are answered without a request.
#include <vector>

#include "engine/storage/files/blob_header.h"
#include "engine/storage/files/data_header.h"
#include "engine/storage/files/index_file_header.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"
#include "engine/wire/message_reader.h"

namespace zeltra {

bool TDataTable::IsRemote() const {
    return database_.IsRemote();
}

bool TDataTable::NoteServedRecordLock(int32_t recordNo) {
    NoteRecordLocked(recordNo);
    return false;
}

void TDataTable::NoteServedRecordUnlock(int32_t recordNo) {
    NoteRecordUnlocked(recordNo);
}

bool TDataTable::NoteServedTableLock() {
    tableLocked_ = true;
    return false;
}

void TDataTable::NoteServedTableUnlock() {
    tableLocked_ = false;
    tableUnlockPending_ = false;
}

void TDataTable::ReadHeadersFromReply(TMessageReader& reply) {
    readOnly_ = reply.ReadBool();
    readOnlyAttribute_ = reply.ReadBool();
    TDataHeader header;
    reply.ReadExact(header.bytes);
    // The password comes only to a session that gave it, which holds it already.
    reply.ReadParam();
    std::vector<TFieldDefinition> fields(header.FieldCount());
    for (TFieldDefinition& field : fields) reply.ReadExact(field.bytes);
    dataFile_.TakeServedHeader(header, std::move(fields));
    TIndexFileHeader indexHeader;
    reply.ReadExact(indexHeader.bytes);
    const int32_t secondary = indexHeader.SecondaryIndexCount();
    if (secondary < 0 || secondary >= kTextIndexSlot) RaiseError(ZELTRA_UNCOMPRESS);
    std::vector<TIndexDescriptor> indexes(static_cast<std::size_t>(secondary) + 1);
    for (TIndexDescriptor& index : indexes) reply.ReadExact(index.bytes);
    TIndexDescriptor textIndex;
    reply.ReadExact(textIndex.bytes);
    indexFile_.TakeServedDescs(indexHeader, indexes, textIndex);
    TBlobHeader blobHeader;
    reply.ReadExact(blobHeader.bytes);
    blobFile_.TakeServedHeader(blobHeader);
}

void TDataTable::ReadDataStateFromReply(TMessageReader& reply) {
    const auto recordSlots = reply.ReadValue<int32_t>();
    const auto lastAutoIncValue = reply.ReadValue<uint32_t>();
    const auto lastUpdated = reply.ReadValue<double>();
    const auto recordCount = reply.ReadValue<int32_t>();
    dataFile_.TakeServedState(recordSlots, lastAutoIncValue, lastUpdated, static_cast<uint32_t>(recordCount));
}

}  // namespace zeltra
