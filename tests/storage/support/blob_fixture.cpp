/*
 * Creates and opens the data and BLOB files of a Notes table and posts rows to them through a
 * cursor. A post works on copies of the record image: one is edited with its BLOB value open,
 * another is posted and stored in the slot, and the edited one is kept so that its BLOB buffers
 * can be freed at the end. The Post functions change only the caches and counts. TNotesCursor adds
 * WriteBack, which brings the changes to disk, and RereadHeaders is how another process's changes
 * are noticed.
 */
#include "storage/support/blob_fixture.h"

#include <algorithm>
#include <stdexcept>

namespace zeltra::fixtures {
namespace {

// The title takes the 22 bytes from 25 up to kBodyOffset: a NULL flag, 20 characters and a closing
// zero.
constexpr uint16_t kTitleOffset = 25;

std::span<const uint8_t> ByteSpan(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::vector<TFieldDefinition> NotesFields(uint8_t compression) {
    std::vector<TFieldDefinition> fields{FieldDef(kTitleField, "Title", fieldtype::String, 20, kTitleOffset),
                                         FieldDef(kBodyField, "Body", fieldtype::Blob, 0, kBodyOffset)};
    fields[1].SetCompressionLevel(compression);
    return fields;
}

std::string BlobPath(const std::string& dataPath) {
    // Cuts at the last dot, so "t/notes.dat" gives "t/notes.blb"; a path without a dot just gains
    // the extension.
    return dataPath.substr(0, dataPath.rfind('.')) + ".blb";
}

void TNotesTable::Create(const std::string& path, const TNotesOptions& options) {
    TDataHeaderInfo info = options.Info;
    // BlockSize replaces whatever block size the caller left in Info.
    info.BlobBlockSize = options.BlockSize;
    Data.EngineFile().Name = path;
    Data.CreateFile();
    Data.SetHeaderInfo(info);
    Data.SetFieldDefs(NotesFields(options.Compression));
    Data.WriteHeader(true);
    Data.WriteFieldDefs();
    Data.ResetCache();
    Blob.EngineFile().Name = BlobPath(path);
    Blob.CreateFile();
    Blob.WriteHeader(true);
    Blob.ResetCache();
}

void TNotesTable::Open(const std::string& path) {
    Data.EngineFile().Name = path;
    Data.OpenFile();
    Blob.EngineFile().Name = BlobPath(path);
    Blob.OpenFile();
}

void TNotesTable::WriteBack() {
    Blob.FlushBuffers(false);
    Data.FlushBuffers(false);
    // The data header's counter is how other processes learn of any change.
    const bool blobHeaderWritten = Blob.WriteHeader(false);
    // RereadHeaders asks the data header first and stops if it has not moved, so a change to the
    // BLOB header has to show in this one too.
    Data.WriteHeader(blobHeaderWritten);
    Blob.EngineFile().FlushFile();
    Data.EngineFile().FlushFile();
}

bool TNotesTable::RereadHeaders() {
    if (!Data.RefreshHeader()) return false;
    // Blocks cached before the other process wrote may be stale, so both caches go, even if only
    // one of the files changed.
    Data.FreeAllBuffers();
    Blob.RefreshHeader();
    Blob.FreeAllBuffers();
    return true;
}

void TNotesTable::Close() {
    Blob.CloseFile();
    Data.CloseFile();
}

void PutNoteBody(TStorageCursor& cursor, std::vector<uint8_t>& image, std::string_view body) {
    cursor.OpenBlob(kBodyField, image, {.Mode = TBlobMode::ReadWrite});
    // Cutting the value to nothing first keeps the tail of a longer old body from staying behind a
    // shorter new one.
    cursor.TruncateBlob(kBodyField, image, true, 0);
    cursor.PutBlob(kBodyField, image, true, 0, ByteSpan(body));
}

void WriteNoteRecord(TDataFile& data, int32_t recordNo, std::vector<uint8_t> image) {
    TRecord* record = nullptr;
    data.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record);
    const uint8_t status = image[0];
    record->SetData(image.data());
    record->SetStatus(status);
    // An image from ReadNoteRecord carries its slot number in the link word, which must not reach
    // the file in a record that is in use.
    if (status != TRecord::kDeleted) record->PutFreeLink(0);
    // The hash is taken over the record's bytes, so it comes after the status and the link have
    // their final values.
    record->SetRecordHash(data.CalcRecordHash({record->Data(), static_cast<std::size_t>(record->Size())}));
    data.ReleaseRecordBuffer(record);
}

// Clears the whole field first, so nothing of a longer old title remains. "abc" sets byte 25 to 1,
// puts its letters in bytes 26 to 28 and leaves zeros up to 46. A title must keep to 20
// characters, as it is copied at its full length.
void SetNoteTitle(std::vector<uint8_t>& image, const std::optional<std::string_view>& title) {
    if (image.size() < kBodyOffset) throw std::logic_error("note image shorter than its title");
    std::fill_n(image.begin() + kTitleOffset, kBodyOffset - kTitleOffset, uint8_t{0});
    if (!title) return;
    image[kTitleOffset] = 1;
    std::copy(title->begin(), title->end(), image.begin() + kTitleOffset + 1);
}

std::vector<uint8_t> ReadNoteRecord(TDataFile& data, int32_t recordNo) {
    TRecord* record = nullptr;
    data.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record);
    // The bytes are copied out before the release, after which the buffer may no longer be used.
    std::vector<uint8_t> image(record->Data(), record->Data() + record->Size());
    data.ReleaseRecordBuffer(record);
    rtl::StoreLE<int32_t>(&image[1], recordNo);
    return image;
}

int32_t PostNewNote(TStorageCursor& cursor, TDataFile& data, std::string_view title, std::string_view body,
                    const TNoteEntries& entries) {
    std::vector<uint8_t> edited(data.GetRecordSize(), 0);
    SetNoteTitle(edited, title);
    PutNoteBody(cursor, edited, body);

    TRecord* slot = nullptr;
    data.TakeFreeRecord(nullptr, slot);
    const int32_t recordNo = slot->UnitNumber();
    std::vector<uint8_t> posted = edited;
    // The references come from the slot's present bytes, so this has to happen before the slot is
    // released and overwritten.
    cursor.CopyBlobReferences({slot->Data(), static_cast<std::size_t>(slot->Size())}, posted, true);
    data.ReleaseRecordBuffer(slot);
    posted[0] = TRecord::kActive;
    rtl::StoreLE<int32_t>(&posted[1], recordNo);
    rtl::StoreLE<uint32_t>(&posted[5], data.NextRecordID());
    // Old is empty here and for a deletion as well, so a callback cannot tell the two apart by it.
    if (entries) entries(posted, {});
    cursor.WritePostedBlobs(TBlobPost::Append, posted);
    // Stored after the BLOB values are posted, so the slot gets the image as that step left it.
    WriteNoteRecord(data, recordNo, posted);
    cursor.FreeRecordBlobs(edited, true);
    data.IncRecordCount();
    return recordNo;
}

void PostNoteChange(TStorageCursor& cursor, TDataFile& data, int32_t recordNo,
                    const std::function<void(std::vector<uint8_t>& edited)>& edit,
                    const TNoteEntries& entries) {
    // The old image stays untouched, so that the callback can compare the keys before and after
    // the change.
    const std::vector<uint8_t> old = ReadNoteRecord(data, recordNo);
    std::vector<uint8_t> edited = old;
    edit(edited);
    std::vector<uint8_t> posted = edited;
    if (entries) entries(posted, old);
    cursor.WritePostedBlobs(TBlobPost::Modify, posted);
    WriteNoteRecord(data, recordNo, posted);
    cursor.FreeRecordBlobs(edited, true);
}

void PostNoteDeletion(TStorageCursor& cursor, TDataFile& data, int32_t recordNo,
                      const TNoteEntries& entries) {
    std::vector<uint8_t> image = ReadNoteRecord(data, recordNo);
    cursor.DeleteRecordBlobs(image);
    if (entries) entries(image, {});
    cursor.WritePostedBlobs(TBlobPost::Delete, image);
    WriteNoteRecord(data, recordNo, image);
    TRecord* record = nullptr;
    data.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record);
    // Chaining has to follow WriteNoteRecord, which sets the free link of a record not marked
    // deleted to 0 and would break the chain.
    data.ChainFreeRecord(*record);
    data.ReleaseRecordBuffer(record);
    data.DecRecordCount();
}

int32_t TNotesCursor::Append(std::string_view title, std::string_view body) {
    const int32_t recordNo = PostNewNote(*this, table_.Data, title, body);
    table_.WriteBack();
    return recordNo;
}

void TNotesCursor::PostBody(int32_t recordNo, std::string_view body) {
    PostNoteChange(*this, table_.Data, recordNo,
                   [&](std::vector<uint8_t>& edited) { PutNoteBody(*this, edited, body); });
}

void TNotesCursor::SetBody(int32_t recordNo, std::string_view body) {
    PostBody(recordNo, body);
    table_.WriteBack();
}

void TNotesCursor::Delete(int32_t recordNo) {
    PostNoteDeletion(*this, table_.Data, recordNo);
    table_.WriteBack();
}

std::vector<uint8_t> TNotesCursor::Read(int32_t recordNo) {
    return ReadNoteRecord(table_.Data, recordNo);
}

std::string TNotesCursor::Body(std::vector<uint8_t>& image) {
    const int32_t size = OpenBlob(kBodyField, image, {});
    std::string body(static_cast<std::size_t>(size), '\0');
    GetBlob(kBodyField, image, true, 0, {reinterpret_cast<uint8_t*>(body.data()), body.size()});
    // Frees the buffer opened above, so the caller's image holds no open value afterwards and can
    // be read again.
    FreeBlob(kBodyField, image, true);
    return body;
}

std::string TNotesCursor::Body(int32_t recordNo) {
    std::vector<uint8_t> image = Read(recordNo);
    return Body(image);
}

}  // namespace zeltra::fixtures
