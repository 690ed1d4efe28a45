// A canned result row holds, column for column, the bytes that writing each
// source value into it through the result cursor gives, and the record hash
// of that image: whichever way a column is filled, no value, NULL, string
// rule or Boolean form differs, so neither do the hashes DISTINCT and the
// set operations compare.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/files/record.h"
#include "engine/storage/tables/data_table.h"
#include "sql/support/select_fixture.h"

namespace zeltra {
namespace {

using testing::TTextRow;

class ResultRows : public testing::SelectFixture {
protected:
    static constexpr int kRows = 40;
    // T with Id 1 to kRows and V from kRows - 1 down; gives the rows of
    // SELECT V, Id in the order of Id.
    std::vector<std::string> MakeCountingTable() {
        std::vector<TTextRow> rows;
        std::vector<std::string> expected;
        for (int n = 1; n <= kRows; ++n) {
            rows.push_back({std::to_string(n), std::to_string(kRows - n)});
            expected.push_back(std::to_string(kRows - n) + "|" + std::to_string(n));
        }
        MakeTable("T", {{"Id", fieldtype::Integer}, {"V", fieldtype::Integer}}, rows, true);
        return expected;
    }

    // Compares each row of a result of every column of T, in T's key order,
    // with the image that writing the values of T's record through the result
    // cursor gives, and its hash with that image's; the rows compared.
    int32_t CompareWithWrittenRows(TDataCursor& result, int16_t columnCount) {
        TDataCursor source(database_);
        source.SetTableName(rtl::ShortString("T"));
        source.OpenCursor();
        std::vector<uint8_t> got(result.RecordSize());
        std::vector<uint8_t> written(result.RecordSize());
        std::vector<uint8_t> from(source.RecordSize());
        std::vector<uint8_t> value(256);
        result.SetToBegin();
        source.SetToBegin();
        int32_t compared = 0;
        while (result.GetNextRecord(got.data()) == 0) {
            EXPECT_EQ(source.GetNextRecord(from.data()), 0);
            result.InitRecord(written.data());
            for (int16_t fieldNo = 1; fieldNo <= columnCount; ++fieldNo) {
                bool isNull = true;
                std::ranges::fill(value, uint8_t{0});
                source.GetTableFieldValue(fieldNo, from.data(), isNull, value.data());
                if (!isNull) result.SetFieldValue(fieldNo, written.data(), false, true, value.data());
            }
            SCOPED_TRACE(compared);
            EXPECT_TRUE(std::equal(got.begin() + TRecord::kHeaderSize, got.end(),
                                   written.begin() + TRecord::kHeaderSize));
            const TMD5Digest hash = result.CalcRecordHash(written);
            EXPECT_TRUE(std::equal(hash.begin(), hash.end(), got.begin() + TRecord::kRecordHashOffset));
            ++compared;
        }
        source.CloseCursor();
        return compared;
    }
};

TEST_F(ResultRows, EachColumnHoldsWhatWritingItsSourceValueGives) {
    const std::vector<testing::TTestColumn> columns = {
        {"Id", fieldtype::Integer},
        {"S", fieldtype::SmallInt},
        {"W", fieldtype::Word},
        {"L", fieldtype::LargeInt},
        {"F", fieldtype::Float},
        {"D", fieldtype::Date},
        {"Tm", fieldtype::Time},
        {"Ts", fieldtype::Timestamp},
        {"B", fieldtype::Boolean},
        {"Txt", fieldtype::String, 8},
        {"Fx", fieldtype::String, 4, fieldsubtype::FixedChar},
    };
    const std::vector<TTextRow> rows = {
        {"1", "-3", "65535", "1099511627776", "2.5", "2024-02-29", "13:45:00", "2024-07-01", "1", "ab  ",
         "c  "},
        {"2", {}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
        {"3", "0", "0", "0", "0", "1899-12-30", "00:00:00", "1899-12-30", "0", "", " "},
        {"4", "32767", "1", "-1", "-0.125", "2100-01-01", "23:59:59", "2099-12-31", "7", "abcdefg", "wxy"},
    };
    MakeTable("T", columns, rows, true);
    // Canned, in the key order of T.
    TQueryStatement& statement = Run("SELECT Id, S, W, L, F, D, Tm, Ts, B, Txt, Fx FROM T WHERE Id > 0");
    EXPECT_EQ(CompareWithWrittenRows(*statement.GetResultCursor(), static_cast<int16_t>(columns.size())),
              static_cast<int32_t>(rows.size()));
}

// A record image is stored as its writer hands it over: a string in it need
// not be as a write leaves one (blanks after the text, bytes after its
// terminator, no terminator, a null byte set before no text, bytes under a
// NULL). A result row holds what writing the value gives all the same, in a
// column that drops trailing blanks and in one of fixed characters.
TEST_F(ResultRows, StringsStoredUnlikeAWriteLeavesThemGetWhatWritingThemGives) {
    struct Stored {
        const char* text;
        std::size_t length;  // the bytes stored after the null byte
        uint8_t flag;
    };
    struct Case {
        Stored txt;  // 8 characters and the terminator's room
        Stored fx;   // 4 fixed characters and the terminator's room
    };
    const Case cases[] = {
        {{"ab  ", 4, 1}, {"c  ", 3, 1}},
        {{"ab\0xyz", 6, 1}, {"a\0b", 3, 1}},
        {{"abcdefghi", 9, 1}, {"abcde", 5, 1}},
        {{"", 0, 1}, {"    ", 4, 1}},
        {{"   ", 3, 1}, {"", 0, 1}},
        {{"zz", 2, 0}, {"y", 1, 0}},
        {{" a b ", 5, 1}, {" d", 2, 1}},
        {{"plain", 5, 1}, {"full", 4, 1}},
    };
    MakeTable("T",
              {{"Id", fieldtype::Integer},
               {"Txt", fieldtype::String, 8},
               {"Fx", fieldtype::String, 4, fieldsubtype::FixedChar}},
              {}, true);
    TDataCursor table(database_);
    table.SetTableName(rtl::ShortString("T"));
    table.OpenCursor();
    std::vector<uint8_t> image(table.RecordSize());
    int32_t id = 0;
    for (const Case& c : cases) {
        table.InitRecord(image.data());
        ++id;
        table.SetFieldValue(1, image.data(), false, false, reinterpret_cast<const uint8_t*>(&id));
        for (const auto& [fieldNo, stored] : {std::pair{2, c.txt}, std::pair{3, c.fx}}) {
            const TFieldDefinition& def = table.GetFieldDef(static_cast<int16_t>(fieldNo));
            ASSERT_LE(stored.length, def.StorageSize());
            image[def.Offset()] = stored.flag;
            std::memcpy(&image[def.Offset() + 1u], stored.text, stored.length);
        }
        table.AppendRecord(image.data(), {.SetHash = true});
    }
    table.CloseCursor();
    TQueryStatement& statement = Run("SELECT Id, Txt, Fx FROM T WHERE Id > 0");
    EXPECT_EQ(CompareWithWrittenRows(*statement.GetResultCursor(), 3), static_cast<int32_t>(std::size(cases)));
    EXPECT_EQ(Rows("SELECT Txt, Fx FROM T WHERE Id <= 3"),
              (std::vector<std::string>{"ab|c  ", "ab|a", "abcdefgh|abcd"}));
}

// Nothing reads a canned result while its rows go in: each row asks the
// result's data file for its slot's unit, and is not read back after it.
// The rows, their order and the cursor before the first stay as they were.
TEST_F(ResultRows, AppendedRowsAreNotReadBack) {
    const std::vector<std::string> expected = MakeCountingTable();
    TQueryStatement& statement = Run("SELECT V, Id FROM T WHERE V >= 0");
    TDataCursor& result = *statement.GetResultCursor();
    EXPECT_LT(result.Table()->DataFile().UnitRequests(), kRows + kRows / 2);
    EXPECT_TRUE(result.Bof());
    EXPECT_EQ(ReadRows(result), expected);
}

// A canned result is the statement's own, held exclusively: from one row to
// the next its key goes down by the pages the key before went down by, and
// the rows ask its index for them once, not once a row.
TEST_F(ResultRows, AppendedRowsAskTheResultsIndexForItsPagesOnce) {
    const std::vector<std::string> expected = MakeCountingTable();
    TQueryStatement& statement = Run("SELECT V, Id FROM T WHERE V >= 0");
    TDataCursor& result = *statement.GetResultCursor();
    EXPECT_LT(result.Table()->IndexFile().UnitRequests(), kRows / 4);
    EXPECT_EQ(ReadRows(result), expected);
}

}  // namespace
}  // namespace zeltra
