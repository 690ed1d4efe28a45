/*
 * Renders table slots as text for comparison. TableRows and TableRow each take the read lock, open
 * a cursor and call RowText, which picks the Notes or the Leave reader by whether the table has
 * BLOB fields.
 */
#include "storage/support/table_rows.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/foundation/crypto/md5.h"
#include "storage/support/blob_fixture.h"
#include "storage/support/table_fixture.h"

namespace zeltra::fixtures {

namespace {

std::string NoteRow(TDataTable& table, TTableCursor& cursor, int32_t recordNo) {
    TRecord* record = nullptr;
    table.DataFile().GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record);
    // A copy of the record lets the cached buffer be released at once, and lets the link word be
    // overwritten below without changing the cached record.
    std::vector<uint8_t> image(record->Data(), record->Data() + record->Size());
    const bool deleted = record->IsDeleted();
    table.DataFile().ReleaseRecordBuffer(record);
    if (deleted) return "deleted";
    // The cursor finds an open BLOB value's record by the slot in the link word.
    rtl::StoreLE<int32_t>(&image[1], recordNo);
    const uint16_t titleOffset = table.DataFile().GetFieldDef(kTitleField)->Offset();
    const auto* title = reinterpret_cast<const char*>(&image[titleOffset + 1]);
    // OpenBlob returns the body's length, which sizes the string that GetBlob then fills from
    // position 0. FreeBlob must follow the read, with the same image, as the link word in it
    // identifies the open value.
    std::string body(static_cast<std::size_t>(cursor.OpenBlob(kBodyField, image, {})), '\0');
    cursor.GetBlob(kBodyField, image, true, 0, {reinterpret_cast<uint8_t*>(body.data()), body.size()});
    cursor.FreeBlob(kBodyField, image, true);
    // The title ends at its first zero byte or at the body field, so a title that fills its field
    // needs no terminator. With the title at offset 25 and the body at 46, at most 20 characters
    // are read.
    return std::string(title, strnlen(title, kBodyOffset - titleOffset - 1)) + " " + MD5Hex(body);
}

std::string RowText(TDataTable& table, TTableCursor& cursor, int32_t recordNo) {
    return table.HasBlobFields() ? NoteRow(table, cursor, recordNo)
                                 : ReadLeaveRow(table.DataFile(), recordNo);
}

}  // namespace

std::string TableRows(TDataTable& table) {
    table.ReadLock();
    TTableCursor cursor(table);
    std::string rows;
    // Slots count from 1, and deleted ones are visited too, so line n of the text is slot n.
    for (int32_t recordNo = 1; recordNo <= table.DataFile().GetUnitCount(); ++recordNo)
        rows += RowText(table, cursor, recordNo) + "\n";
    table.ReadUnlock();
    return rows;
}

std::string TableRow(TDataTable& table, int32_t recordNo) {
    table.ReadLock();
    TTableCursor cursor(table);
    std::string row = RowText(table, cursor, recordNo);
    table.ReadUnlock();
    return row;
}

std::string MD5Hex(std::string_view bytes) {
    std::string hex;
    for (uint8_t byte : MD5DigestOfBuffer(bytes.data(), bytes.size())) {
        // Two digits and the terminating zero. The format pads small bytes, so 10 becomes "0a" and
        // each byte takes two characters.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

}  // namespace zeltra::fixtures
