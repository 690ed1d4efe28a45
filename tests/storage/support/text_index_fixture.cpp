#include "storage/support/text_index_fixture.h"

#include <cstring>

#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/index_page_pin.h"
#include "engine/storage/text_index_key.h"

namespace zeltra::fixtures {
namespace {

constexpr uint16_t kTitleOffset = 25;

std::string DataPath(const std::string& folder) {
    return folder + "/Notes.dat";
}

}  // namespace

void TTextTable::AddIndexFields() {
    AddField("Title", fieldtype::String, 21);
    AddField("Body", fieldtype::Blob, 8, fieldsubtype::Memo);
}

void TTextTable::Create(const std::string& folder, const std::vector<int16_t>& textFields) {
    AddIndexFields();
    Notes.Create(DataPath(folder));
    TIndexDescriptor text = DefaultTextIndexDesc();
    int32_t k = 0;
    for (int16_t fieldNo : textFields) text.SetKeyFieldNo(++k, fieldNo);
    text.SetKeyFieldCount(static_cast<uint8_t>(k));
    Index.EngineFile().Name = folder + "/Notes.idx";
    CreateIndexFile(Index, {}, text);
}

void TTextTable::Open(const std::string& folder) {
    AddIndexFields();
    Notes.Open(DataPath(folder));
    Index.EngineFile().Name = folder + "/Notes.idx";
    Index.OpenFile();
}

void TTextTable::WriteBack() {
    Index.FlushBuffers(false);
    Index.WriteHeader(false);
    Index.EngineFile().FlushFile();
    Notes.WriteBack();
}

void TTextTable::Close() {
    Index.CloseFile();
    Notes.Close();
}

bool TTextTable::ReadRecord(IBufferedFileCursor& cursor, int32_t recordNo, bool, std::span<uint8_t> dest) {
    TRecord* record = nullptr;
    if (!Notes.Data.GetRecordBuffer(&cursor, recordNo, false, TReadDirection::None, record)) return false;
    std::memcpy(dest.data(), record->Data(), std::min(dest.size(), static_cast<std::size_t>(record->Size())));
    Notes.Data.ReleaseRecordBuffer(record);
    return true;
}

TTextCursor::TTextCursor(TTextTable& table) : table_(table) {
    AttachTable(table, table.Notes.Data.GetRecordSize());
}

void TTextCursor::GetTableFieldValue(int16_t fieldNo, const uint8_t* record, bool& isNull,
                                     uint8_t* dest) const {
    const TFieldDefinition& def = *GetTableFieldDef(fieldNo);
    isNull = record[def.Offset()] == 0;
    std::memcpy(dest, record + def.Offset() + 1, def.StorageSize());
}

std::vector<uint8_t> TTextCursor::Read(int32_t recordNo) {
    TRecord* record = nullptr;
    table_.Notes.Data.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record);
    std::vector<uint8_t> image(record->Data(), record->Data() + record->Size());
    table_.Notes.Data.ReleaseRecordBuffer(record);
    rtl::StoreLE<int32_t>(&image[1], recordNo);
    return image;
}

void TTextCursor::PutBody(std::vector<uint8_t>& image, const std::string& body) {
    OpenBlob(kBodyField, image, {.Mode = TBlobMode::ReadWrite});
    TruncateBlob(kBodyField, image, true, 0);
    PutBlob(kBodyField, image, true, 0, {reinterpret_cast<const uint8_t*>(body.data()), body.size()});
}

void TTextCursor::WriteRecord(int32_t recordNo, const std::vector<uint8_t>& image) {
    TDataFile& data = table_.Notes.Data;
    TRecord* record = nullptr;
    data.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record);
    record->SetData(image.data());
    record->SetStatus(image[0]);
    if (image[0] != TRecord::kDeleted) record->PutFreeLink(0);
    record->SetRecordHash(data.CalcRecordHash({record->Data(), static_cast<std::size_t>(record->Size())}));
    data.ReleaseRecordBuffer(record);
}

namespace {

void SetTitle(std::vector<uint8_t>& image, const std::optional<std::string>& title) {
    std::fill_n(image.begin() + kTitleOffset, 22, uint8_t{0});
    if (!title) return;
    image[kTitleOffset] = 1;
    std::copy(title->begin(), title->end(), image.begin() + kTitleOffset + 1);
}

}  // namespace

int32_t TTextCursor::Append(std::optional<std::string> title, const std::string& body) {
    TDataFile& data = table_.Notes.Data;
    std::vector<uint8_t> edited(data.GetRecordSize(), 0);
    SetTitle(edited, title);
    PutBody(edited, body);
    TRecord* slot = nullptr;
    data.TakeFreeRecord(nullptr, slot);
    const int32_t recordNo = slot->UnitNumber();
    std::vector<uint8_t> posted = edited;
    CopyBlobReferences({slot->Data(), static_cast<std::size_t>(slot->Size())}, posted, true);
    data.ReleaseRecordBuffer(slot);
    posted[0] = TRecord::kActive;
    rtl::StoreLE<int32_t>(&posted[1], recordNo);
    rtl::StoreLE<uint32_t>(&posted[5], data.NextRecordID());
    AddTextIndexEntries(posted);
    WritePostedBlobs(TBlobPost::Append, posted);
    WriteRecord(recordNo, posted);
    FreeRecordBlobs(edited, true);
    data.IncRecordCount();
    return recordNo;
}

void TTextCursor::Modify(int32_t recordNo, std::optional<std::string> title,
                         std::optional<std::string> body) {
    const std::vector<uint8_t> old = Read(recordNo);
    std::vector<uint8_t> edited = old;
    SetTitle(edited, title);
    if (body) PutBody(edited, *body);
    std::vector<uint8_t> posted = edited;
    UpdateTextIndexEntries(posted, old);
    WritePostedBlobs(TBlobPost::Modify, posted);
    WriteRecord(recordNo, posted);
    FreeRecordBlobs(edited, true);
}

void TTextCursor::Delete(int32_t recordNo) {
    TDataFile& data = table_.Notes.Data;
    std::vector<uint8_t> image = Read(recordNo);
    DeleteRecordBlobs(image);
    DeleteTextIndexEntries(image);
    WritePostedBlobs(TBlobPost::Delete, image);
    image[0] = TRecord::kDeleted;
    WriteRecord(recordNo, image);
    TRecord* record = nullptr;
    data.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record);
    data.ChainFreeRecord(*record);
    data.ReleaseRecordBuffer(record);
    data.DecRecordCount();
}

// ---- The keys of slot 31 ------------------------------------------------------------

namespace {

TPagePin FetchPage(TIndexFile& file, int32_t pageNo) {
    TPagePin page(file);
    TBuffer* buffer = nullptr;
    file.GetBuffer(nullptr, kTextIndexSlot, pageNo, false, TReadDirection::None, buffer);
    page.Reset(static_cast<TPage*>(buffer));
    return page;
}

}  // namespace

std::vector<TTextKey> TextKeys(TIndexFile& file) {
    std::vector<TTextKey> keys;
    const int32_t root = file.GetIndexRoot(kTextIndexSlot);
    if (root == 0) return keys;
    TPagePin leaf = FetchPage(file, root);
    while (!leaf->IsLeaf()) leaf = FetchPage(file, leaf->GetEntryPointer(1));
    for (;;) {
        for (int32_t entry = 1; entry <= leaf->GetKeyCount(); ++entry) {
            const uint8_t* key = leaf->GetEntryKey(entry);
            const auto* word = reinterpret_cast<const char*>(key + kTextWordOffset);
            keys.push_back({.FieldNo = static_cast<int16_t>(rtl::LoadBE<uint16_t>(key + kTextFieldNoOffset)),
                            .Word = std::string(word, strnlen(word, kTextWordLength)),
                            .RecordID = rtl::LoadBE<uint32_t>(key + kTextSuffixOffset) ^ 0x80000000u,
                            .RecordNo = leaf->GetEntryPointer(entry)});
        }
        const int32_t next = leaf->GetNextPage();
        if (next == 0) return keys;
        leaf = FetchPage(file, next);
    }
}

}  // namespace zeltra::fixtures
