// The BLOB operations on a whole record image, and the BLOB steps of a post.
#include <memory>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/blobs/blob_field_image.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/record_image.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {
namespace {

// Calls Visit with the number of each stored BLOB field of the table's or
// the cursor's definitions, in their order; every post passes them, so no
// list of them is made.
template <typename Visit>
void ForEachBlobField(TStorageCursor& cursor, bool useTableDef, Visit&& visit) {
    const std::span<const TFieldDefinition> defs =
        useTableDef ? std::span<const TFieldDefinition>(cursor.TableDataFile().FieldDefs())
                    : cursor.CursorFieldDefs();
    // A field's number is its position in the chosen list counted from 1, so the BLOB at index 2
    // is visited as 3. The two lists may number a field differently, so a number must be resolved
    // with the same useTableDef it was collected with.
    for (std::size_t i = 0; i < defs.size(); ++i)
        if (defs[i].FieldType() == fieldtype::Blob && !defs[i].Calculated())
            visit(static_cast<int16_t>(i + 1));
}

}  // namespace

std::vector<int16_t> TStorageCursor::BlobFieldNumbers(bool useTableDef) {
    std::vector<int16_t> numbers;
    ForEachBlobField(*this, useTableDef, [&](int16_t fieldNo) { numbers.push_back(fieldNo); });
    return numbers;
}

// WholeRecord buffers are left out by PostedBlobs, so values opened here are neither stamped,
// written nor stored back into the record by WritePostedBlobs.
void TStorageCursor::OpenAllBlobs(std::span<uint8_t> record) {
    for (const int16_t fieldNo : BlobFieldNumbers(false))
        OpenBlob(fieldNo, record, {.Mode = TBlobMode::WholeRecord, .UseTableDef = false});
}

// A field counts as open when its reference is negative; 0 and block numbers are passed over.
std::vector<int16_t> TStorageCursor::OpenBlobFields(std::span<const uint8_t> record) {
    std::vector<int16_t> open;
    for (const int16_t fieldNo : BlobFieldNumbers(false))
        if (TBlobFieldView(record, ResolveBlobField(fieldNo, record, false)).HoldsHandle())
            open.push_back(fieldNo);
    return open;
}

// The record arrives with the handles of the serving side in its open fields. Values must hold one
// entry for each of those fields, in the order OpenBlobFields gives them; with fewer, at() throws.
void TStorageCursor::OpenClonedBlobs(std::span<uint8_t> record, std::vector<std::vector<uint8_t>> values) {
    const std::vector<int16_t> fields = OpenBlobFields(record);
    if (blobBuffers_.size() + fields.size() > kMaxOpenBlobs) RaiseBlobError(ZELTRA_OPENBLOBLIMIT);
    std::vector<std::unique_ptr<TBlobBuffer>> opened;
    for (std::size_t n = 0; n < fields.size(); ++n) {
        const TFieldDefinition& def = ResolveBlobField(fields[n], record, false);
        const TBlobFieldView served(record, def);
        auto& buffer = opened.emplace_back(std::make_unique<TBlobBuffer>(def, TBlobMode::ReadWrite, false));
        // The served handle and the local one share the same four bytes of the record, so the
        // served one has to be kept in the buffer before StoreHandle overwrites it below.
        buffer->SetServerHandle(FlipHandle(served.Reference()));
        buffer->SetStamp(served.Stamp());
        buffer->SetRecordNo(RecordLink(record));
        buffer->Load(std::move(values.at(n)));
        // Marked as modified so that PostedBlobs(true) picks the value up and a post writes it.
        buffer->SetModified(true);
        buffer->AddRef();
    }
    // The record and blobBuffers_ change only after every value has been loaded, so an error in
    // the loop above leaves both as they were.
    for (std::unique_ptr<TBlobBuffer>& buffer : opened) {
        FieldOf(*buffer, record).StoreHandle(buffer->BlobHandle(), buffer->Size());
        blobBuffers_.push_back(std::move(buffer));
    }
}

void TStorageCursor::FreeRecordBlobs(std::span<uint8_t> record, bool useTableDef) {
    ForEachBlobField(*this, useTableDef, [&](int16_t fieldNo) {
        TBlobFieldImage field(record, ResolveBlobField(fieldNo, record, useTableDef));
        std::size_t index;
        // A reference that matches no open buffer is skipped, so records with only some of their
        // values open can be passed.
        if (FindBlobBuffer(field.Reference(), index)) ReleaseBlobUse(field, index);
    });
}

void TStorageCursor::DeleteRecordBlobs(std::span<uint8_t> record) {
    for (const int16_t fieldNo : BlobFieldNumbers(true)) {
        // Opened as temporary, for the FreeAllBlobs(TemporaryOnly) that ends WritePostedBlobs.
        OpenBlob(fieldNo, record, {.Mode = TBlobMode::ReadWrite, .UseTableDef = true, .Temporary = true});
        TruncateBlob(fieldNo, record, true, 0);
    }
}

void TStorageCursor::CopyBlobReferences(std::span<const uint8_t> source, std::span<uint8_t> dest,
                                        bool useTableDef) {
    ForEachBlobField(*this, useTableDef, [&](int16_t fieldNo) {
        const TFieldDefinition& def = ResolveBlobField(fieldNo, dest, useTableDef);
        // The definition was resolved against dest alone, and the view's constructor checks
        // nothing, so source needs its own check.
        if (!TBlobFieldView::Fits(source, def)) RaiseBlobError(ZELTRA_NOTABLOB);
        const TBlobFieldView from(source, def);
        TBlobFieldImage to(dest, def);
        // The four bytes are copied as they are, a handle as well as a block number, and dest
        // keeps its own null byte.
        to.StoreBlockNo(from.Reference());
        to.SetStamp(from.Stamp());
    });
}

TBlobFieldImage TStorageCursor::FieldOf(const TBlobBuffer& buffer, std::span<uint8_t> record) {
    // With an offset of 20 the record must have at least 29 bytes.
    if (!TBlobFieldImage::Fits(record, buffer.FieldDef())) RaiseBlobError(ZELTRA_NOTABLOB);
    return TBlobFieldImage(record, buffer.FieldDef());
}

// The pointers are borrowed from blobBuffers_ and last only until those buffers are freed.
std::vector<TBlobBuffer*> TStorageCursor::PostedBlobs(bool modifiedOnly) const {
    std::vector<TBlobBuffer*> posted;
    for (const std::unique_ptr<TBlobBuffer>& buffer : blobBuffers_)
        if (buffer->Mode() != TBlobMode::WholeRecord && (buffer->Modified() || !modifiedOnly))
            posted.push_back(buffer.get());
    return posted;
}

void TStorageCursor::StoreBlobReferences(std::span<uint8_t> record, bool takeFromRecord) {
    for (TBlobBuffer* buffer : PostedBlobs(false)) {
        TBlobFieldImage field = FieldOf(*buffer, record);
        // With takeFromRecord, a buffer without a chain takes over block 57 from the field, but
        // ignores 0 or -3. A buffer that already has a chain overwrites the field instead.
        if (takeFromRecord && buffer->FirstBlock() == 0) {
            // Only a block number, never the handle the field may still hold.
            if (field.Reference() > 0) buffer->SetFirstBlock(field.Reference());
        } else {
            field.StoreBlockNo(buffer->FirstBlock());
        }
    }
}

void TStorageCursor::StampModifiedBlobs(std::span<uint8_t> record) {
    for (TBlobBuffer* buffer : PostedBlobs(true)) {
        TBlobFieldImage field = FieldOf(*buffer, record);
        // Buffer and record must carry the same stamp, so one new stamp goes into both.
        buffer->SetStamp(TableDataFile().NextBlobStamp());
        field.SetStamp(buffer->Stamp());
    }
}

bool TStorageCursor::WriteModifiedBlobs() {
    // Checked before anything is written: values of two records would share no chain.
    const std::vector<TBlobBuffer*> modified = PostedBlobs(true);
    // With nothing modified the loop body never runs, so front() is not called on an empty list.
    for (const TBlobBuffer* buffer : modified)
        if (buffer->RecordNo() != modified.front()->RecordNo()) RaiseBlobError(ZELTRA_MEMOCORRUPT);
    for (TBlobBuffer* buffer : modified) {
        if (buffer->Size() <= 0)
            WriteEmptyBlob(*buffer);
        else
            WriteBlobData(*buffer);
    }
    return !modified.empty();
}

// The order matters: chains are taken over before writing so that they can be reused, and the
// record gets its references after writing, when the buffers know their first blocks. That last
// step also replaces open handles with block numbers. Buffers are freed last because every earlier
// step reads them.
bool TStorageCursor::WritePostedBlobs(TBlobPost post, std::span<uint8_t> record) {
    // New values of an appended record reuse the chains its slot kept.
    if (post == TBlobPost::Append) StoreBlobReferences(record, true);
    StampModifiedBlobs(record);
    const bool written = WriteModifiedBlobs();
    StoreBlobReferences(record, false);
    FreeAllBlobs(TBlobsToFree::TemporaryOnly);
    return written;
}

}  // namespace zeltra
