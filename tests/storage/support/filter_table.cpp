/*
 * Builds a table with predictable rows and real indexes, and answers a filter text in two ways for
 * tests to compare. One way runs the engine's filter and reads its bitmap; the other evaluates the
 * expression on every record that is not deleted. Both get their tree from the same parse, verify
 * and prepare steps, so a difference between the answers comes from how the filter finds its
 * records. The constructor keeps the in-memory records and the index keys in step: a deleted row
 * has a record but no keys.
 */
#include "storage/support/filter_table.h"

#include <array>
#include <cstring>
#include <sstream>

#include "engine/expr/parse/expression_parser.h"
#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/expr/evaluate/function_evaluation.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/files/record.h"
#include "engine/storage/filters/filter.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra::fixtures {
namespace {

// Windows-1252 bytes for the accented names.
const std::array<const char*, 20> kNames = {
    "Anna",   "anna", "ANNA", "bob",   "Bob", "\xC9mile", "emile", "Zo\xEB", "zoe", "\xD8rjan",
    "\xC5sa", "Carl", "carl", "David", "Eve", "Frank",    "Gina",  "Hugo",   "Ivy", "Jon"};
const std::array<const char*, 12> kWords = {"holiday", "sick",   "leave", "the",    "training", "travel",
                                            "trip",    "course", "and",   "family", "holidays", "of"};

template <typename T>
Bytes BytesOf(T value) {
    Bytes bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

Bytes TextBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace

// Gives, for example, "indexed_locale0_namedesc". Kinds that differ only in ActiveIndexed or
// TextKeyStatistics give the same text.
std::string TFilterTableKind::Text() const {
    std::ostringstream out;
    out << (Indexed ? "indexed" : "unindexed") << "_locale" << Locale << (NameDescending ? "_namedesc" : "");
    return out.str();
}

// With TextIndexed off the answer is no for every field, although the constructor still writes the
// word keys of Notes.
bool TFilterCursor::IsTextIndexedField(int16_t fieldNo) {
    return TextIndexed && TTreeCursor::IsTextIndexedField(fieldNo);
}

// The verifier in Prepared resolves column names through this. Names match without regard to case;
// an unknown name returns false and leaves the token as it was.
bool TFilterCursor::LookupColumn(TExpToken& column) {
    for (const auto& [fieldNo, field] : table_.Fields) {
        if (!rtl::AnsiSameText(std::string(field.Name), std::string(column.ColumnName))) continue;
        const TFieldDefinition& def = *table_.FieldDef(fieldNo);
        column.FieldNo = fieldNo;
        column.Qualifier = "";
        column.DataType = def.FieldType();
        column.SubType = def.SubType();
        column.Scale = def.Decimals();
        column.SetDataSize(def.StorageSize());
        return true;
    }
    return false;
}

TFilterTable::TFilterTable(const std::string& path, const TFilterTableKind& kind)
    : TFilterTable(path, kind, Rows()) {}

TFilterTable::TFilterTable(const std::string& path, const TFilterTableKind& kind,
                           const std::vector<TFilterRow>& rows) {
    Table.Locale = kind.Locale;
    // The returned numbers go into the index descriptors below, so the fields come first. Record
    // must pass its values in this same order.
    Name = Table.AddKeyField("Name", fieldtype::String, 20);
    Number = Table.AddKeyField("Number", fieldtype::Integer);
    Score = Table.AddKeyField("Score", fieldtype::Float);
    Notes = Table.AddKeyField("Notes", fieldtype::String, 60);
    Active = Table.AddKeyField("Active", fieldtype::Boolean);
    Table.File = std::make_unique<TIndexFile>(Table);
    Table.File->EngineFile().Name = path;
    std::vector<TIndexDescriptor> secondaries;
    if (kind.Indexed) {
        secondaries.push_back(MakeIndexDesc(Table, "ByNumber", {Number}, false));
        TIndexDescriptor byScore = MakeIndexDesc(Table, "ByScore", {Score}, false);
        // The key field and the index as a whole are both marked descending, as for ByName below
        // when the kind asks for it.
        byScore.SetFieldDescending(1, true);
        byScore.SetDescending(true);
        secondaries.push_back(byScore);
        TIndexDescriptor byName = MakeIndexDesc(Table, "ByName", {Name}, false);
        byName.SetFieldDescending(1, kind.NameDescending);
        byName.SetDescending(kind.NameDescending);
        secondaries.push_back(byName);
        TIndexDescriptor byNameNoCase = MakeIndexDesc(Table, "ByNameNoCase", {Name}, false);
        byNameNoCase.SetCaseInsensitive(true);
        secondaries.push_back(byNameNoCase);
        secondaries.push_back(MakeIndexDesc(Table, "ByScoreName", {Score, Name}, true));
        // Last in the list, so the other indexes keep their slots with or without it.
        if (kind.ActiveIndexed) secondaries.push_back(MakeIndexDesc(Table, "ByActive", {Active}, false));
    }
    // The text index is made for every kind, even one without secondary indexes.
    TIndexDescriptor text = DefaultTextIndexDesc();
    text.SetKeyFieldCount(1);
    text.SetKeyFieldNo(1, Notes);
    text.SetNoKeyStatistics(!kind.TextKeyStatistics);
    CreateIndexFile(*Table.File, secondaries, text);
    Cursor = std::make_unique<TFilterCursor>(Table);
    Cursor->TextIndexed = kind.Indexed;

    Table.ActiveRecords = 0;
    // Record numbers start at 1 and double as RecordIDs, so row 0 of the vector becomes record 1.
    for (int32_t recordNo = 1; recordNo <= static_cast<int32_t>(rows.size()); ++recordNo) {
        const TFilterRow& row = rows[static_cast<std::size_t>(recordNo - 1)];
        Bytes record = Record(row, recordNo);
        Table.Records[recordNo] = record;
        // A deleted row keeps its record and its place in SlotCount, but is not counted as active
        // and gets no keys.
        if (row.Deleted) continue;
        ++Table.ActiveRecords;
        // Slot 0 is the primary index, so five secondaries mean slots 0 to 5. LoadIndexInfo must
        // come first in each round, because KeyOf and InsertKey work on the active index.
        for (int32_t slot = 0; slot <= static_cast<int32_t>(secondaries.size()); ++slot) {
            Cursor->LoadIndexInfo(static_cast<uint8_t>(slot));
            Cursor->InsertKey(Cursor->KeyOf(record).data(), recordNo);
        }
        if (row.Notes)
            Cursor->AddWordKeys({.FieldNo = Notes,
                                 .FieldName = "Notes",
                                 .RecordNo = recordNo,
                                 .RecordID = static_cast<uint32_t>(recordNo)},
                                *row.Notes);
    }
    Table.SlotCount = static_cast<int32_t>(rows.size());
    // The loop leaves the last index it filled active; callers start from the primary one.
    Cursor->LoadIndexInfo(kPrimaryIndexSlot);
}

// Depends on n alone, so every run gets the same rows. Row 3 has the name "anna" (21 % 20 = 1),
// number 111 % 101 - 30 = -20, score 159 / 4 - 10 = 29.75, notes "the sick training" and Active
// true. Each field is NULL at multiples of its own prime, so NULLs fall in different rows.
TFilterRow TFilterTable::Row(int32_t n) {
    TFilterRow row;
    if (n % 11 != 0) row.Name = kNames[static_cast<std::size_t>((n * 7) % kNames.size())];
    if (n % 13 != 0) row.Number = (n * 37) % 101 - 30;
    // Runs from -10 to 39.75 in quarters, which a double holds exactly, so comparisons for
    // equality are reliable.
    if (n % 17 != 0) row.Score = ((n * 53) % 200) / 4.0 - 10;
    if (n % 19 != 0) {
        row.Notes = std::string(kWords[static_cast<std::size_t>(n % kWords.size())]) + " " +
                    kWords[static_cast<std::size_t>((n / 3) % kWords.size())] + " " +
                    kWords[static_cast<std::size_t>((n * 5 + 1) % kWords.size())];
    }
    if (n % 7 != 0) row.Active = n % 3 == 0;
    row.Deleted = n % 29 == 0;
    return row;
}

std::vector<TFilterRow> TFilterTable::Rows() {
    std::vector<TFilterRow> rows;
    for (int32_t recordNo = 1; recordNo <= kRows; ++recordNo) rows.push_back(Row(recordNo));
    return rows;
}

Bytes TFilterTable::Record(const TFilterRow& row, int32_t recordID) const {
    auto optional = [](const auto& value, auto convert) -> std::optional<Bytes> {
        if (!value) return std::nullopt;
        return convert(*value);
    };
    // An empty optional becomes NULL. The boolean is widened to two bytes, 1 for true.
    Bytes record = Table.MakeRecord(
        recordID, {optional(row.Name, TextBytes), optional(row.Number, BytesOf<int32_t>),
                   optional(row.Score, BytesOf<double>), optional(row.Notes, TextBytes),
                   optional(row.Active, [](bool active) { return BytesOf<uint16_t>(active); })});
    // The first byte marks the deletion, and BruteForce tests the same byte.
    if (row.Deleted) record[0] = TRecord::kDeleted;
    return record;
}

// The parser needs its first token loaded before ParseExpression. Parser and verifier get the same
// error code, and case only enters in the last step.
ExpressionHolder TFilterTable::Prepared(const std::string& text, bool caseInsensitive) {
    TExpressionParser parser(nullptr);
    parser.ErrorCode = ZELTRA_INVALIDFILTER;
    parser.ContextPhrase = "filter expression";
    parser.SetText(text, 1, 1);
    parser.NextToken();
    ExpressionHolder tree = parser.ParseExpression(parseoption::Predicates);
    TExpressionVerifier verifier(nullptr);
    verifier.ErrorCode = ZELTRA_INVALIDFILTER;
    verifier.ContextPhrase = "filter expression";
    verifier.SetColumnLookup(Cursor.get());
    verifier.Verify(*tree, true, true);
    return PrepareExpressionTree(
        *tree, Cursor->FilterEvaluation(nullptr),
        TPrepareOptions{.NoPartialCompare = false, .CaseInsensitive = caseInsensitive});
}

// One tree serves all records: each evaluation leaves its result in the tree, so IsTrue must be
// asked before the next one. The map yields ascending record numbers, the same order as Filtered.
std::vector<int32_t> TFilterTable::BruteForce(const std::string& text, bool caseInsensitive) {
    ExpressionHolder tree = Prepared(text, caseInsensitive);
    std::vector<int32_t> passed;
    for (const auto& [recordNo, record] : Table.Records) {
        if (record[0] == TRecord::kDeleted) continue;
        EvaluateExpression(*tree, Cursor->FilterEvaluation(record.data()));
        if (IsTrue(*tree)) passed.push_back(recordNo);
    }
    return passed;
}

std::vector<int32_t> TFilterTable::Filtered(const std::string& text, bool caseInsensitive) {
    // Without release the temporary holder would destroy the tree at the end of this statement,
    // before Evaluate runs.
    TFilter filter(*Cursor, *Prepared(text, caseInsensitive).release(), true, false, text);
    filter.Evaluate(0);
    return SetRecords(filter.Bitmap());
}

std::vector<int32_t> SetRecords(const TRecordsBitmap& bitmap) {
    std::vector<int32_t> records;
    // FindNext moves recordNo itself, so the loop has no step of its own; starting at 0 makes
    // record 1 the first candidate.
    for (int32_t recordNo = 0; bitmap.FindNext(recordNo, 1);) records.push_back(recordNo);
    return records;
}

}  // namespace zeltra::fixtures
