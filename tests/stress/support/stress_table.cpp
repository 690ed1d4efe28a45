/*
 * Defines the Stress table and derives each column of a row from its Id and Version, so that
 * whoever reads a row can compute the values again and compare. Writes go through SetValues, which
 * fills the image and the memo; RowOf tests the plain fields and NotesProblem the memo, with the
 * same functions that made them. Changing one of those functions makes rows already in a table
 * look torn. Changes and deletes first find their record with PositionOnId.
 */
#include "stress/support/stress_table.h"

#include <stdexcept>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/error_codes.h"

namespace zeltra::stresstest {
namespace {

constexpr int32_t kIdsPerWriter = 10'000'000;
constexpr int32_t kGroups = 37;
constexpr std::size_t kPayloadSize = 90;
constexpr int16_t kNotesField = 6;
constexpr std::size_t kNotesLeast = 300;
constexpr std::size_t kNotesSpread = 2500;

std::string CodeOf(const TStressRow& row) {
    return "C" + std::to_string(row.Id) + "-" + std::to_string(row.Version);
}

int32_t GroupOf(const TStressRow& row) {
    // Id 10,000,000 gives 70,000,001 % 37 = 34 at version 1 and 35 at version 2, so the next
    // version moves a row in ByGroup.
    return (row.Id * 7 + row.Version) % kGroups;
}

// Long enough that a record spans more than one write unit of a cache page,
// and different in every byte position from one version to the next.
std::string PayloadOf(const TStressRow& row) {
    // 30 to 89 characters, within the field. Id 10,000,000 has 30 + 53 = 83 at version 1 and 30 +
    // 6 = 36 at version 2.
    const std::size_t length = 30 + static_cast<std::size_t>(row.Id + row.Version * 13) % (kPayloadSize - 30);
    std::string text(length, ' ');
    for (std::size_t n = 0; n < length; ++n)
        text[n] = static_cast<char>('a' + (static_cast<std::size_t>(row.Id) + row.Version + n) % 26);
    return text;
}

// Several BLOB blocks, of a length that differs from one version to the
// next: a change writes over blocks its row holds, and at times needs more
// or fewer of them. It names its row, so that a memo of another row or
// version shows too.
std::string NotesOf(const TStressRow& row) {
    const auto id = static_cast<std::size_t>(row.Id);
    const auto version = static_cast<std::size_t>(row.Version);
    // 300 to 2799 bytes. Id 10,000,000 has 300 + 977 = 1277 at version 1, 2254 at version 2 and
    // 300 + 431 = 731 at version 3.
    const std::size_t length = kNotesLeast + (id * 31 + version * 977) % kNotesSpread;
    std::string text = "N" + std::to_string(row.Id) + "-" + std::to_string(row.Version) + ":";
    while (text.size() < length) text += static_cast<char>('A' + (id + version * 3 + text.size()) % 26);
    return text;
}

void SetValues(TDataCursor& cursor, cursortest::TImage& image, const TStressRow& row) {
    image.SetInt("Id", row.Id);
    image.SetText("Code", CodeOf(row));
    image.SetInt("Grp", GroupOf(row));
    image.SetInt("Version", row.Version);
    image.SetText("Payload", PayloadOf(row));
    const std::string notes = NotesOf(row);
    cursor.OpenBlob(kNotesField, image.bytes(), {.Mode = TBlobMode::ReadWrite});
    cursor.PutBlob(kNotesField, image.bytes(), true, 0,
                   {reinterpret_cast<const uint8_t*>(notes.data()), notes.size()});
    // A shorter version must not keep the tail of the longer memo before it, or NotesProblem would
    // report it.
    cursor.TruncateBlob(kNotesField, image.bytes(), true, static_cast<int64_t>(notes.size()));
}

// Puts the cursor on the record of Id through the primary index and returns its image.
cursortest::TImage PositionOnId(TDataCursor& cursor, int32_t id) {
    if (cursor.ActiveIndex() != kPrimaryIndexSlot) cursor.SwitchIndex(kPrimaryIndexSlot);
    cursortest::TImage wanted(cursor);
    wanted.SetInt("Id", id);
    TKeyBuffer key{};
    cursor.BuildKey(wanted.data(), key.data());
    // ERowMissing is no engine error, so it passes the writer's handler for time-outs: the process
    // ends and the batch stays open in its log.
    if (!cursor.SeekKey(key.data(), false, false))
        throw ERowMissing("row " + std::to_string(id) + " is not in the table");
    cursor.RefreshCurrentRecord(false);
    cursortest::TImage image(cursor);
    if (cursor.GetCurrentRecord(image.data(), false) != 0)
        throw ERowMissing("row " + std::to_string(id) + " has no current record");
    return image;
}

}  // namespace

int32_t FirstIdOf(int32_t writer) {
    // Writer 0 starts at 10,000,000 and writer 1 at 20,000,000. The result must fit int32_t, which
    // holds up to writer 213.
    return (writer + 1) * kIdsPerWriter;
}

void CreateStressTable(cursortest::TDatabase& database) {
    using cursortest::Field;
    using cursortest::Index;
    TTableDesign design;
    design.Options.IndexPageSize = 1024;
    design.Fields = {Field(1, "Id", fieldtype::Integer),
                     Field(2, "Code", fieldtype::String, 24),
                     Field(3, "Grp", fieldtype::Integer),
                     Field(4, "Version", fieldtype::Integer),
                     Field(5, "Payload", fieldtype::String, kPayloadSize),
                     Field(kNotesField, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo)};
    design.Indexes[kPrimaryIndexSlot] = Index("", {1}, true);
    design.Indexes[kByCode] = Index("ByCode", {2}, true);
    design.Indexes[kByGroup] = Index("ByGroup", {3});
    // Counts ByCode and ByGroup, not the primary index.
    design.IndexCount = 2;
    std::unique_ptr<TDataCursor> cursor = database.NewCursor(kStressTable, true);
    cursor->CreateTable(design, false);
}

std::optional<TStressRow> RowOf(const cursortest::TImage& image, std::string& problem) {
    // Recomputes the other fields from Id and Version and compares them; the memo is not looked
    // at, which takes NotesProblem.
    const TStressRow row{image.Int("Id"), image.Int("Version")};
    if (image.IsNull("Id") || image.IsNull("Version"))
        problem = "a record without Id or Version";
    else if (image.Text("Code") != CodeOf(row))
        problem = "Code " + image.Text("Code");
    else if (image.IsNull("Grp") || image.Int("Grp") != GroupOf(row))
        problem = "Grp " + std::to_string(image.Int("Grp"));
    else if (image.Text("Payload") != PayloadOf(row))
        problem = "Payload " + image.Text("Payload");
    else
        return row;
    problem =
        "torn record " + std::to_string(row.Id) + " version " + std::to_string(row.Version) + ": " + problem;
    return std::nullopt;
}

std::string NotesProblem(TDataCursor& cursor, int32_t recordNo, const TStressRow& row) {
    std::string notes;
    try {
        notes = cursortest::BlobValue(cursor, recordNo, kNotesField);
    } catch (const std::exception& error) {
        return "the memo of row " + std::to_string(row.Id) + " cannot be read: " + error.what();
    }
    if (notes == NotesOf(row)) return {};
    // The text before the first colon names the row and version the memo was written for; without
    // a colon the whole memo is shown.
    return "row " + std::to_string(row.Id) + " version " + std::to_string(row.Version) + " has the memo " +
           notes.substr(0, notes.find(':')) + " of " + std::to_string(notes.size()) + " bytes";
}

void AppendRow(TDataCursor& cursor, const TStressRow& row) {
    cursortest::TImage image(cursor);
    cursor.InitRecord(image.data());
    try {
        SetValues(cursor, image, row);
        cursor.AppendRecord(image.data(), {});
    } catch (...) {
        // SetValues may have opened the memo before the failure. It is let go here because the
        // writer uses the same cursor again after a time-out.
        cursor.FreeAllBlobs(TBlobsToFree::All);
        throw;
    }
}

void ChangeRow(TDataCursor& cursor, const TStressRow& row) {
    cursortest::TImage image = PositionOnId(cursor, row.Id);
    // PositionOnId only read the record; this call begins the edit that ModifyRecord posts or
    // CancelRecord drops.
    if (cursor.GetCurrentRecord(image.data(), true) != 0)
        throw ERowMissing("row " + std::to_string(row.Id) + " cannot be edited");
    try {
        SetValues(cursor, image, row);
        cursor.ModifyRecord(image.data(), {});
    } catch (...) {
        cursor.CancelRecord();
        cursor.FreeAllBlobs(TBlobsToFree::All);
        throw;
    }
}

void DeleteRow(TDataCursor& cursor, int32_t id) {
    cursortest::TImage image = PositionOnId(cursor, id);
    cursor.DeleteRecord(image.data(), true);
}

bool IsLockTimeout(uint16_t code) {
    // A time-out lets the writer give up the batch and the reader scan again. A code in neither
    // this list nor IsDamage ends the process with exit code 3.
    switch (code) {
        case ZELTRA_READLOCK:
        case ZELTRA_WRITELOCK:
        case ZELTRA_TRANSLOCK:
        case ZELTRA_LOCKED:
        case ZELTRA_RECLOCKFAILED:
            return true;
        default:
            return false;
    }
}

bool IsDamage(uint16_t code) {
    switch (code) {
        case ZELTRA_HEADERCORRUPT:
        case ZELTRA_FILECORRUPT:
        case ZELTRA_INDEXCORRUPT:
            return true;
        default:
            return false;
    }
}

}  // namespace zeltra::stresstest
