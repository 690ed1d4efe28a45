#pragma once
// Record editing through a cursor: the table Absence (a unique Name, Days
// with bounds and a default, an auto-increment ID, a memo Notes), record
// images built and read by field name, and the bytes of a table's three files.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/support/cursor_fixture.h"

namespace zeltra::cursortest {

// Name string(20) required, Days integer default 1 in 0..30, ID auto-increment,
// Notes memo; primary index unique on Name, a secondary one on ID.
TTableDesign AbsenceDesign();

// A record image of a cursor's table, set and read by field name.
class TImage {
public:
    explicit TImage(const TDataCursor& cursor);
    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    std::vector<uint8_t>& bytes() { return bytes_; }
    void SetText(std::string_view field, std::string_view text);
    void SetInt(std::string_view field, int32_t value);
    void SetNull(std::string_view field);
    std::string Text(std::string_view field) const;
    int32_t Int(std::string_view field) const;
    bool IsNull(std::string_view field) const;
    uint32_t RecordID() const;
    int32_t Link() const;

private:
    const TFieldDefinition& Def(std::string_view field) const;
    const TDataCursor* cursor_;
    std::vector<uint8_t> bytes_;
};

// Appends a row of Absence: Name and Days (ID left to the counter).
void AppendAbsence(TDataCursor& cursor, std::string_view name, int32_t days);
// Appends a row of a table of Absence's design: Name and Notes, the rest
// as the cursor's new record has them.
void AppendWithNotes(TDataCursor& cursor, std::string_view name, std::string_view notes);
// Absence in folder with three rows (Brown, Jones, Smith), each with a memo
// of 700 of its name's initial, long enough to lie in the BLOB file.
void CreateAbsenceWithMemos(const std::string& folder);
// Puts the cursor on the record whose Name is given (primary index) and returns its image.
TImage PositionOn(TDataCursor& cursor, std::string_view name);

// The bytes of the table's data, index and BLOB files, by extension.
std::map<std::string, std::vector<uint8_t>> TableFiles(const std::string& folder, std::string_view table);

}  // namespace zeltra::cursortest
