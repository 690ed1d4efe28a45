#pragma once
// Writes small tables in the older table formats (versions 0 to 5), byte by
// byte from their layouts, so that upgrade tests have old tables to read: no
// such table exists anywhere else. The writer knows nothing of the engine's
// reader: it lays out headers, definitions, records, index headers, full-text
// parameter pages and BLOB blocks as the old engines stored them.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zeltra::cursortest {

struct TOldField {
    std::string Name;
    uint8_t Type = 0;
    uint8_t SubType = 0;
    uint8_t Size = 0;
    uint8_t Decimals = 0;
    std::string Default;
    std::string Min;
    std::string Max;
};

// An old value: absent (NULL), text (a string, or a BLOB's bytes), an integer
// (also an auto-increment value), or a fixed-point value in hundredths.
struct TCents {
    int64_t Value;
};
using TOldValue = std::variant<std::monostate, std::string, int32_t, TCents>;

struct TOldRow {
    std::vector<TOldValue> Values;
    bool Deleted = false;
    int32_t FreeLink = 0;
};

struct TOldIndex {
    std::string Name;
    std::vector<int16_t> Fields;  // old field numbers, 1-based
    bool Unique = false;
    bool Descending = false;
};

struct TOldTextIndex {
    std::vector<int16_t> Fields;
    std::vector<std::string> StopWords;
};

struct TOldTable {
    uint8_t Version = 0;
    std::vector<TOldField> Fields;
    std::vector<TOldRow> Rows;
    int32_t FreeRecordHead = 0;
    // The primary index's fields; none with DefaultPrimary.
    TOldIndex Primary;
    bool DefaultPrimary = false;
    std::vector<TOldIndex> Secondary;
    bool WithIndexFile = true;
    // Version 5 only.
    std::optional<TOldTextIndex> TextIndex;
    std::string Password;  // not empty: the table is encrypted
    std::string Description;
    uint32_t BlobBlockSize = 100;
    uint16_t LanguageID = 0;
    uint16_t SortID = 0;
    uint16_t UserMajorVersion = 0;
    uint16_t UserMinorVersion = 0;
};

// The table's files in folder: name.dat, name.idx and, with BLOB fields, name.blb.
void WriteOldTable(const std::string& folder, const std::string& name, const TOldTable& table);

}  // namespace zeltra::cursortest
