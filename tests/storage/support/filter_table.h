#pragma once
// A table of 200 records for filters, finds, locates and ranges: a Name
// string (mixed case, accents), a Number integer, a Score float, a Notes
// string of a few words and an Active boolean, each NULL in some records,
// and some records deleted. Indexed, it has secondary indexes on Number
// (ascending), Score (descending), Name (case-sensitive, optionally
// descending), Name (case-insensitive), Score with Name (unique) and, when
// the kind asks, Active; the full-text index always holds the words of Notes,
// but only an indexed table says Notes is text-indexed.
//
// Filters are written as text, parsed, verified and prepared as a cursor
// prepares its filters; the brute force evaluates the same prepared
// condition on every live record.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/expr/verify/column_lookup.h"
#include "engine/expr/expression_tree.h"
#include "storage/support/btree_fixture.h"

namespace zeltra::fixtures {

// The English locale's language code, for tables whose text keys sort by it.
constexpr int32_t kEnglish = 0x0409;

struct TFilterTableKind {
    bool Indexed = true;
    int32_t Locale = 0;
    bool NameDescending = false;
    // The full-text index keeps key counts in its pages, so searches can be counted.
    bool TextKeyStatistics = false;
    // An indexed table has a sixth secondary index, on Active.
    bool ActiveIndexed = false;

    std::string Text() const;
};

// One row's values; nullopt is NULL.
struct TFilterRow {
    std::optional<std::string> Name;
    std::optional<int32_t> Number;
    std::optional<double> Score;
    std::optional<std::string> Notes;
    std::optional<bool> Active;
    bool Deleted = false;
};

class TFilterCursor : public TTreeCursor, public TColumnLookup {
public:
    explicit TFilterCursor(TTreeTable& table) : TTreeCursor(table), table_(table) {}
    bool IsTextIndexedField(int16_t fieldNo) override;
    bool LookupColumn(TExpToken& column) override;
    bool TextIndexed = false;

private:
    TTreeTable& table_;
};

class TFilterTable {
public:
    static constexpr int32_t kRows = 200;
    // Slots of the secondary indexes of an indexed table.
    static constexpr uint8_t kByNumber = 1;
    static constexpr uint8_t kByScore = 2;
    static constexpr uint8_t kByName = 3;
    static constexpr uint8_t kByNameNoCase = 4;
    static constexpr uint8_t kByScoreName = 5;  // unique
    static constexpr uint8_t kByActive = 6;     // with ActiveIndexed

    TFilterTable(const std::string& path, const TFilterTableKind& kind);
    // A table of the given rows instead, rows[n - 1] being record n; the pairs
    // of Score and Name of live rows must differ, as the unique index asks.
    TFilterTable(const std::string& path, const TFilterTableKind& kind, const std::vector<TFilterRow>& rows);

    // The rows of the table of 200 records.
    static TFilterRow Row(int32_t recordNo);
    static std::vector<TFilterRow> Rows();
    Bytes Record(const TFilterRow& row, int32_t recordID) const;
    // The record image of Row(recordNo).
    Bytes Record(int32_t recordNo) const { return Record(Row(recordNo), recordNo); }

    // The condition parsed, verified and prepared as a filter of the cursor.
    ExpressionHolder Prepared(const std::string& text, bool caseInsensitive);
    // The live records the prepared condition holds for, one by one.
    std::vector<int32_t> BruteForce(const std::string& text, bool caseInsensitive);
    // The records a filter of the condition selects.
    std::vector<int32_t> Filtered(const std::string& text, bool caseInsensitive);
    // The live records whose row satisfies Test, in record order.
    template <typename Test>
    static std::vector<int32_t> LiveRecords(Test&& test) {
        std::vector<int32_t> records;
        for (int32_t n = 1; n <= kRows; ++n)
            if (!Row(n).Deleted && test(Row(n))) records.push_back(n);
        return records;
    }

    TTreeTable Table;
    std::unique_ptr<TFilterCursor> Cursor;
    int16_t Name = 0, Number = 0, Score = 0, Notes = 0, Active = 0;
};

std::vector<int32_t> SetRecords(const TRecordsBitmap& bitmap);

}  // namespace zeltra::fixtures
