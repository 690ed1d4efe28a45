/*
 * Builds records of the table Absence field by field and appends them through the cursor's own
 * AppendRecord, so that the cursor's editing path is what runs. TImage holds the bytes of one
 * record and finds each named field through the cursor's definitions. PositionOn goes the other
 * way: it turns a name into a key, moves the cursor there and returns the record as an image.
 * TableFiles reads a table's files whole, for comparing them before and after an operation.
 */
#include "cursor/support/editing_fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/rtl/ansi_case.h"
#include "platform/rtl/endian.h"

namespace zeltra::cursortest {

TTableDesign AbsenceDesign() {
    TTableDesign design;
    design.Fields = {Field(1, "Name", fieldtype::String, 20), Field(2, "Days", fieldtype::Integer),
                     Field(3, "ID", fieldtype::Integer, 0, fieldsubtype::AutoInc),
                     Field(4, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo)};
    design.Fields[0].SetRequired(true);
    design.Fields[1].SetDefaultValue("1");
    design.Fields[1].SetMinValue("0");
    design.Fields[1].SetMaxValue("30");
    design.Indexes[kPrimaryIndexSlot] = Index("", {1}, true);
    // Counts the secondary indexes only: ByID is the one, and the primary index has a slot of its
    // own.
    design.IndexCount = 1;
    design.Indexes[1] = Index("ByID", {3}, true);
    return design;
}

// The image keeps a pointer to the cursor for its field lookups, so the cursor must outlive it.
TImage::TImage(const TDataCursor& cursor) : cursor_(&cursor), bytes_(cursor.RecordSize(), 0) {}

const TFieldDefinition& TImage::Def(std::string_view field) const {
    for (const TFieldDefinition& def : cursor_->FieldDefs()) {
        if (rtl::AnsiSameText(def.Name().view(), field)) return def;
    }
    // An unknown name throws, so a misspelt field stops the test instead of touching some other
    // byte.
    throw std::invalid_argument("no field " + std::string(field));
}

void TImage::SetText(std::string_view field, std::string_view text) {
    const TFieldDefinition& def = Def(field);
    // The old value is cleared first: "Al" written over "Baker" would otherwise read "Alker".
    std::memset(&bytes_[def.Offset() + 1], 0, def.StorageSize());
    std::memcpy(&bytes_[def.Offset() + 1], text.data(), text.size());
    // Empty text is stored as null, so IsNull is true after it.
    bytes_[def.Offset()] = text.empty() ? 0 : 1;
}

void TImage::SetInt(std::string_view field, int32_t value) {
    const TFieldDefinition& def = Def(field);
    rtl::StoreLE<int32_t>(&bytes_[def.Offset() + 1], value);
    bytes_[def.Offset()] = 1;
}

void TImage::SetNull(std::string_view field) {
    const TFieldDefinition& def = Def(field);
    // One byte more than the storage size, as the null flag in front of the value is cleared with
    // it.
    std::memset(&bytes_[def.Offset()], 0, def.StorageSize() + 1u);
}

std::string TImage::Text(std::string_view field) const {
    const TFieldDefinition& def = Def(field);
    const auto* text = reinterpret_cast<const char*>(&bytes_[def.Offset() + 1]);
    return std::string(text, strnlen(text, def.StorageSize()));
}

int32_t TImage::Int(std::string_view field) const {
    return rtl::LoadLE<int32_t>(&bytes_[Def(field).Offset() + 1]);
}

bool TImage::IsNull(std::string_view field) const {
    return bytes_[Def(field).Offset()] == 0;
}

uint32_t TImage::RecordID() const {
    // Follows the four bytes that Link reads: those are bytes 1 to 4, these 5 to 8.
    return rtl::LoadLE<uint32_t>(&bytes_[5]);
}

int32_t TImage::Link() const {
    return rtl::LoadLE<int32_t>(&bytes_[1]);
}

void AppendAbsence(TDataCursor& cursor, std::string_view name, int32_t days) {
    TImage image(cursor);
    // InitRecord prepares the whole image, so it must come before the fields are set.
    cursor.InitRecord(image.data());
    image.SetText("Name", name);
    image.SetInt("Days", days);
    cursor.AppendRecord(image.data(), {});
}

void AppendWithNotes(TDataCursor& cursor, std::string_view name, std::string_view notes) {
    const int16_t notesField = 4;
    TImage image(cursor);
    cursor.InitRecord(image.data());
    image.SetText("Name", name);
    // The BLOB is opened for writing and filled through the image before the append, which then
    // gets the same image with the BLOB in it.
    cursor.OpenBlob(notesField, image.bytes(), {.Mode = TBlobMode::ReadWrite});
    cursor.PutBlob(notesField, image.bytes(), true, 0,
                   {reinterpret_cast<const uint8_t*>(notes.data()), notes.size()});
    cursor.AppendRecord(image.data(), {});
}

void CreateAbsenceWithMemos(const std::string& folder) {
    TDatabase database(folder);
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence", true);
    TTableDesign design = AbsenceDesign();
    cursor->CreateTable(design, true);
    for (const char* name : {"Brown", "Jones", "Smith"})
        AppendWithNotes(*cursor, name, std::string(700, name[0]));
}

TImage PositionOn(TDataCursor& cursor, std::string_view name) {
    // Only Name is set in this image, so the cursor's active index must be one on Name. A name
    // that is not found throws rather than leave the test working on some other row.
    TImage key(cursor);
    key.SetText("Name", name);
    TKeyBuffer built{};
    cursor.BuildKey(key.data(), built.data());
    if (!cursor.SeekKey(built.data(), false, false))
        throw std::invalid_argument("no row " + std::string(name));
    cursor.RefreshCurrentRecord(false);
    TImage image(cursor);
    if (cursor.GetCurrentRecord(image.data(), false) != 0) throw std::logic_error("no current record");
    return image;
}

std::map<std::string, std::vector<uint8_t>> TableFiles(const std::string& folder, std::string_view table) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const char* extension : {".dat", ".idx", ".blb"}) {
        std::ifstream in(folder + "/" + std::string(table) + extension, std::ios::binary);
        // A file that cannot be opened gives an empty vector, so the map has all three extensions
        // even when the table has no .blb.
        files[extension] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

}  // namespace zeltra::cursortest
