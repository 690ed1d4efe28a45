/*
 * Runs a Notes table with a full-text index in a session of its own and reads back the keys that
 * index holds. TTextDatabase owns the session and the open database. TTextCursor posts, changes
 * and deletes notes, passing callbacks that bring the text index in line with the row. TextKeys
 * then walks the index pages directly, so tests can compare the stored keys with the rows.
 */
#include "storage/support/text_index_fixture.h"

#include <cstring>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/files/index_page_pin.h"
#include "engine/storage/fulltext/text_index_key.h"

namespace zeltra::fixtures {

namespace {

TDataDirectory& OpenDatabase(TDataSession& session, const std::string& folder) {
    try {
        return session.OpenDataDirectory("Holvane", folder, false, false);
    } catch (...) {
        // When opening fails inside the constructor's initialiser list, the destructor of
        // TTextDatabase never runs, so the session has to be freed here.
        GetDataEngine().FreeSession(&session);
        throw;
    }
}

}  // namespace

TTextDatabase::TTextDatabase(const std::string& folder)
    : Session(*StartedEngine().CreateSession()), Database(OpenDatabase(Session, folder)) {}

TTextDatabase::~TTextDatabase() {
    // The reverse of the opening order: the database was opened through the session, so it is
    // closed while the session still exists.
    Session.CloseDataDirectory(&Database);
    GetDataEngine().FreeSession(&Session);
}

TDataTable& TTextDatabase::Create(const TTextTableOptions& options) {
    TTableDefinition definition = NotesDefinition();
    // Field numbers start at 1 but the vector at 0, hence the minus one.
    definition.Fields[kBodyField - 1].SetSubType(fieldsubtype::Memo);
    definition.Header.IndexPageSize = options.IndexPageSize;
    definition.Header.LocaleID = options.Locale;
    int32_t k = 0;
    // Text fields take key positions from 1 in the order given; an empty list leaves the key field
    // count at 0.
    for (int16_t fieldNo : options.TextFields) definition.TextIndex.SetKeyFieldNo(++k, fieldNo);
    definition.TextIndex.SetKeyFieldCount(static_cast<uint8_t>(k));
    return Database.CreateTable("Notes", definition, false);
}

TDataTable& TTextDatabase::Open() {
    return Database.OpenTable("Notes", {});
}

void TTextDatabase::Close(TDataTable& table) {
    table.WriteBuffers({.FlushOS = true});
    Database.CloseTable(table, true, {});
}

int32_t TTextCursor::Append(std::string_view title, std::string_view body) {
    // The second image is ignored because a new row has no earlier words to remove.
    return PostNewNote(
        *this, table_.DataFile(), title, body,
        [&](std::span<const uint8_t> posted, std::span<const uint8_t>) { AddTextIndexEntries(posted); });
}

void TTextCursor::Modify(int32_t recordNo, std::optional<std::string_view> title,
                         std::optional<std::string_view> body) {
    // A body of nullopt leaves the stored body untouched. The second callback needs both images,
    // as the old one tells which entries the row had before.
    PostNoteChange(
        *this, table_.DataFile(), recordNo,
        [&](std::vector<uint8_t>& edited) {
            SetNoteTitle(edited, title);
            if (body) PutNoteBody(*this, edited, *body);
        },
        [&](std::span<const uint8_t> posted, std::span<const uint8_t> old) {
            UpdateTextIndexEntries(posted, old);
        });
}

void TTextCursor::Delete(int32_t recordNo) {
    PostNoteDeletion(
        *this, table_.DataFile(), recordNo,
        [&](std::span<const uint8_t> image, std::span<const uint8_t>) { DeleteTextIndexEntries(image); });
}

// ---- The keys of slot 31 ------------------------------------------------------------

namespace {

// The returned pin holds the page, so the caller may read it for as long as it keeps the pin.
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
    // The descent takes entry 1 of each page until it reaches a leaf, and the loop below then
    // follows the next-page links, so keys come out in index order.
    TPagePin leaf = FetchPage(file, root);
    while (!leaf->IsLeaf()) leaf = FetchPage(file, leaf->GetEntryPointer(1));
    for (;;) {
        for (int32_t entry = 1; entry <= leaf->GetKeyCount(); ++entry) {
            const uint8_t* key = leaf->GetEntryKey(entry);
            const auto* word = reinterpret_cast<const char*>(key + kTextWordOffset);
            // Numbers in the key are big-endian, and the record ID has its top bit flipped so that
            // signed values sort correctly as bytes: stored 80 00 00 05 loads as 0x80000005 and
            // becomes 5. A word that fills its whole width has no terminating zero, so its length
            // is capped.
            keys.push_back({.FieldNo = static_cast<int16_t>(rtl::LoadBE<uint16_t>(key + kTextFieldNoOffset)),
                            .Word = std::string(word, strnlen(word, kTextWordLength)),
                            .RecordID = rtl::LoadBE<uint32_t>(key + kTextSuffixOffset) ^ 0x80000000u,
                            .RecordNo = leaf->GetEntryPointer(entry)});
        }
        const int32_t next = leaf->GetNextPage();
        if (next == 0) return keys;
        // The next page is fetched before the assignment lets go of the current one.
        leaf = FetchPage(file, next);
    }
}

}  // namespace zeltra::fixtures
