// The definitions CREATE TABLE, CREATE INDEX and ALTER TABLE build, handed
// to the table operations and read back from the table files: field numbers
// and order, the primary index and the secondary ones, the descending rule,
// and the changes ALTER TABLE finds or refuses.
#include <gtest/gtest.h>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/table_rebuild.h"
#include "engine/foundation/core/error_codes.h"
#include "sql/support/grammar_cases.h"

namespace zeltra {
namespace {

// Each helper takes the path of a real statement: Parse yields the query, a Prepare call builds
// its Definition, and a cursor on the target table carries it out. ReadBack then opens the table
// with another cursor and writes the stored design as one line, so a test compares what was stored
// and not what was asked for.
class Definitions : public testing::GrammarFixture {
protected:
    // The cursor is named but not opened, and the table need not exist yet: CreateTable uses it
    // for the table it is about to make. The caller owns it.
    std::unique_ptr<TDataCursor> Target(std::string_view table) {
        auto cursor = std::make_unique<TDataCursor>(database_);
        cursor->SetTableName(rtl::ShortString(table));
        return cursor;
    }
    // Runs CREATE TABLE through its definition.
    void CreateTable(std::string_view sql) {
        TDataQuery& query = Parse(sql);
        // Definition is read only after this call, which builds it from the parsed statement and
        // raises an error if a name or a limit is wrong.
        query.PrepareCreateTable();
        auto target = Target(query.TargetTable.view());
        target->Exclusive = true;
        target->CreateTable(query.Definition->Design, false);
    }
    // Prepares ALTER TABLE; runs it when it changes anything. Whether it did.
    bool AlterTable(std::string_view sql) {
        TDataQuery& query = Parse(sql);
        auto target = Target(query.TargetTable.view());
        query.PrepareAlterTable(*target);
        // Having no definition and having one without changes both mean there is nothing to do,
        // and the table is not restructured. A statement in error never gets here, as
        // PrepareAlterTable throws.
        if (!query.Definition || !query.Definition->Changed) return false;
        target->Exclusive = true;
        target->NoUseCount = false;
        target->AlterTable(query.Definition->Design, true, false, false);
        return true;
    }
    // The stored definition: "fields[number name, ...] primary(...) name(...) ...".
    std::string ReadBack(std::string_view table) {
        auto cursor = Target(table);
        cursor->OpenCursor();
        // The design is held apart from the cursor, which is closed before the text is built; a
        // later exclusive operation does not meet it still open.
        const TTableDesign design = DesignOf(*cursor);
        cursor->CloseCursor();
        std::string text = "fields[";
        for (std::size_t i = 0; i < design.Fields.size(); ++i)
            text += (i == 0 ? "" : ", ") + std::to_string(design.Fields[i].FieldNumber()) + " " +
                    design.Fields[i].Name().str();
        text += "] " + DescribeIndex(design.Indexes[kPrimaryIndexSlot], "primary");
        // IndexCount leaves out the primary index, so the secondary ones are slots 1 to IndexCount
        // inclusive. The primary is printed under a fixed name.
        for (int32_t slot = 1; slot <= design.IndexCount; ++slot)
            text += " " + DescribeIndex(design.Indexes[slot], design.Indexes[slot].Name().str());
        return text;
    }
    // Key places count from 1. A negative field number stands for a pseudo column: -1 for
    // RecordID, -2 for RecordHash. "desc" after a number marks that one field, "descending" at the
    // end the whole index, so (a, b DESC) gives "(1, 2 desc)" and then "descending".
    static std::string DescribeIndex(const TIndexDescriptor& desc, const std::string& name) {
        std::string text = name + "(";
        for (int32_t k = 1; k <= desc.KeyFieldCount(); ++k)
            text += (k == 1 ? "" : ", ") + std::to_string(desc.KeyFieldNo(k)) +
                    (desc.FieldDescending(k) ? " desc" : "");
        text += ")";
        if (desc.Unique()) text += " unique";
        if (desc.CaseInsensitive()) text += " nocase";
        if (desc.Descending()) text += " descending";
        return text;
    }
    // The message of the error preparing sql against table t raises.
    std::string AlterError(std::string_view sql) {
        // The text holds code, detail and position, as in "11949 ... @1:20". If nothing is raised
        // the statement has really altered the table, and "no error" makes the comparison fail.
        try {
            AlterTable(sql);
        } catch (const EZELTRAEngineError& e) {
            return std::to_string(e.ErrorCode) + " " + e.Detail + " @" + std::to_string(e.Line) + ":" +
                   std::to_string(e.Column);
        }
        return "no error";
    }
};

TEST_F(Definitions, CreateTableKeysOnlyAPrimaryKeyInSlotZero) {
    const testing::GrammarCase cases[] = {
        {"CREATE TABLE t1 (a INTEGER, b VARCHAR(10))", "fields[1 a, 2 b] primary(-1) unique"},
        {"CREATE TABLE t2 (a INTEGER, PRIMARY KEY (RecordHash))", "fields[1 a] primary(-2) unique"},
        {"CREATE TABLE t3 (a INTEGER PRIMARY KEY, b INTEGER)", "fields[1 a, 2 b] primary(1) unique"},
        // Written first, the UNIQUE column still makes a secondary index.
        {"CREATE TABLE t4 (a INTEGER UNIQUE, b INTEGER, PRIMARY KEY (b))",
         "fields[1 a, 2 b] primary(2) unique a(1) unique"},
        {"CREATE TABLE t5 (a INTEGER UNIQUE, b INTEGER UNIQUE)",
         "fields[1 a, 2 b] primary(-1) unique a(1) unique b(2) unique"},
        // Descending when any key field is.
        {"CREATE TABLE t6 (a INTEGER, b INTEGER, NOCASE PRIMARY KEY (A, b DESC))",
         "fields[1 a, 2 b] primary(1, 2 desc) unique nocase descending"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        CreateTable(c.sql);
        // Parsed a second time only for the table name. Each case names a table of its own, so
        // none meets the table of another.
        const std::string table = Parse(c.sql).TargetTable.str();
        EXPECT_EQ(ReadBack(table), c.recorded);
    }
}

TEST_F(Definitions, KeyFieldsBindToTheColumnsByName) {
    // Parse stands outside the try: an unknown key column is good grammar, and is refused only
    // when the names are bound to the columns.
    TDataQuery& query = Parse("CREATE TABLE t (a INTEGER, PRIMARY KEY (a, nosuch))");
    try {
        query.PrepareCreateTable();
        ADD_FAILURE() << "no error";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_SQLPARSE);
        EXPECT_EQ(e.Detail, "Expected column name but instead found nosuch in CREATE TABLE SQL statement");
        // Columns count from 1 and point at the offending word, here the n of nosuch.
        EXPECT_EQ(e.Column, 44);
    }
}

// A descriptor has 128 key field places and a table 30 secondary slots: a
// definition with more is refused before anything is written past them.
TEST_F(Definitions, ADefinitionBeyondTheDescriptorsPlacesIsRefused) {
    std::string fields = "a";
    // Adds 128 to the first, making 129 key fields, one too many. The first a is at column 41 and
    // each further one 3 characters on, so the error points at the 129th, at 41 + 3 * 128 = 425.
    for (int i = 1; i < 129; ++i) fields += ", a";
    try {
        Parse("CREATE TABLE t (a INTEGER, PRIMARY KEY (" + fields + "))").PrepareCreateTable();
        ADD_FAILURE() << "no error";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.Detail, "Maximum number of index columns (128) exceeded in CREATE TABLE SQL statement");
        EXPECT_EQ(e.Column, 41 + 3 * 128);
    }
    std::string columns = "c0 INTEGER UNIQUE";
    // c0 to c30 are 31 UNIQUE columns, each wanting a secondary slot, one more than the 30 there
    // are.
    for (int i = 1; i <= 30; ++i) columns += ", c" + std::to_string(i) + " INTEGER UNIQUE";
    try {
        Parse("CREATE TABLE t (" + columns + ")").PrepareCreateTable();
        ADD_FAILURE() << "no error";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_INDEXLIMIT);
    }
}

TEST_F(Definitions, CreateIndexReadsTheTablesFields) {
    CreateTable("CREATE TABLE t (a INTEGER, b VARCHAR(10))");
    TDataQuery& query = Parse("CREATE UNIQUE NOCASE INDEX byB ON t (B DESC, RecordID)");
    auto target = Target("t");
    // Preparing needs the table's fields to turn B into 2, whatever its case, and RecordID into
    // -1. It must leave the cursor closed, since Exclusive is set below before the cursor is
    // opened for the change.
    query.PrepareCreateIndex(*target);
    EXPECT_FALSE(target->Active());
    target->Exclusive = true;
    target->NoUseCount = false;
    // Unlike CreateTable and AlterTable, which the helpers call on a cursor they have not opened,
    // the index is added through an open one.
    target->OpenCursor();
    target->AddSecondaryIndex(query.Definition->Index, false);
    target->CloseCursor();
    EXPECT_EQ(ReadBack("t"), "fields[1 a, 2 b] primary(-1) unique byB(2 desc, -1) unique nocase descending");
}

// The table takes the fields in the definition's order and numbers them anew.
TEST_F(Definitions, AlterTableNumbersANewColumnPastTheHighest) {
    CreateTable("CREATE TABLE t (a INTEGER, b INTEGER, c INTEGER)");
    TDataQuery& query = Parse("ALTER TABLE t DROP b, ADD d INTEGER AT 1, REDEFINE c e INTEGER AT 9");
    auto target = Target("t");
    // Only prepares, so the table is still unchanged when the same statement is run for real
    // below.
    query.PrepareAlterTable(*target);
    EXPECT_FALSE(target->Active());
    std::string built;
    for (const TFieldDefinition& def : query.Definition->Design.Fields)
        built += std::to_string(def.FieldNumber()) + " " + def.Name().str() + ";";
    // The new d gets 4, one past the highest number in the table, and not the 2 that b gives up.
    // The renamed column keeps its 3, and position 9, past the end, puts it last. Once stored, the
    // three are numbered 1 to 3.
    EXPECT_EQ(built, "4 d;1 a;3 e;");
    EXPECT_TRUE(AlterTable("ALTER TABLE t DROP b, ADD d INTEGER AT 1, REDEFINE c e INTEGER AT 9"));
    EXPECT_EQ(ReadBack("t"), "fields[1 d, 2 a, 3 e] primary(-1) unique");
}

TEST_F(Definitions, AlterTableChangesOnlyWhatItGives) {
    CreateTable("CREATE TABLE t (a INTEGER, b INTEGER)");
    // Nothing to do: no restructure.
    EXPECT_FALSE(AlterTable("ALTER TABLE t REDEFINE IF EXISTS nosuch INTEGER, DROP IF EXISTS gone"));
    // Column names match without regard to case: A is the existing a, so nothing is added.
    EXPECT_FALSE(AlterTable("ALTER TABLE t ADD IF NOT EXISTS A INTEGER"));
    EXPECT_FALSE(AlterTable("ALTER TABLE IF EXISTS missing ADD c INTEGER"));
    // A description alone counts as a change, though no field or index differs.
    EXPECT_TRUE(AlterTable("ALTER TABLE t DESCRIPTION 'd'"));
    EXPECT_EQ(AlterError("ALTER TABLE t ADD c INTEGER, ADD a INTEGER"),
              "11949 Duplicate a column not allowed in ALTER TABLE SQL statement @1:34");
    EXPECT_EQ(AlterError("ALTER TABLE t REDEFINE nosuch INTEGER"),
              "11949 Expected column name but instead found nosuch in ALTER TABLE SQL statement @1:24");
    EXPECT_EQ(AlterError("ALTER TABLE t DROP nosuch"),
              "11949 Expected column name but instead found nosuch in ALTER TABLE SQL statement @1:20");
    // No c here: the ADD that came before the duplicate a was not applied either, as the error is
    // raised in preparing, before the table is touched.
    EXPECT_EQ(ReadBack("t"), "fields[1 a, 2 b] primary(-1) unique");
}

// On an added column, PRIMARY KEY and UNIQUE act as in CREATE TABLE.
TEST_F(Definitions, AlterTableColumnsMayCarryTheirIndex) {
    CreateTable("CREATE TABLE t (a INTEGER)");
    // The table had only the default primary index on RecordID, so c may take its place. After
    // that the primary is a real one, and the next ADD of a PRIMARY KEY is refused.
    EXPECT_TRUE(AlterTable("ALTER TABLE t ADD b INTEGER UNIQUE, ADD c INTEGER PRIMARY KEY"));
    EXPECT_EQ(ReadBack("t"), "fields[1 a, 2 b, 3 c] primary(3) unique b(2) unique");
    EXPECT_EQ(
        AlterError("ALTER TABLE t ADD d INTEGER PRIMARY KEY"),
        "11949 Cannot REDEFINE an existing primary index using the ADD keyword in ALTER TABLE SQL statement "
        "@1:29");
}

// Any full-text parameter given passes all three: no stop words unless listed.
TEST_F(Definitions, FullTextParametersGoTogether) {
    TDataQuery& spaces = Parse("CREATE TABLE t (a VARCHAR(20) TEXT INDEX (a) SPACE CHARS ' ')");
    spaces.PrepareCreateTable();
    const TTableOptions& options = spaces.Definition->Design.Options;
    // Only SPACE CHARS was given, yet the stop words are set too, to an empty list. In the plain
    // statement below they stay unset, so a reader of the options can tell no list given from a
    // list with nothing in it.
    ASSERT_TRUE(options.TextIndexStopWords.has_value());
    EXPECT_TRUE(options.TextIndexStopWords->empty());
    EXPECT_EQ(spaces.Definition->Design.Indexes[kTextIndexSlot].Name().str(), "Sys Text");
    EXPECT_EQ(spaces.Definition->Design.Indexes[kTextIndexSlot].KeyFieldNo(1), 1);
    TDataQuery& plain = Parse("CREATE TABLE t (a VARCHAR(20) TEXT INDEX (a))");
    plain.PrepareCreateTable();
    EXPECT_FALSE(plain.Definition->Design.Options.TextIndexStopWords.has_value());
}

// One table goes through all the steps, each starting from the primary index the last one left.
TEST_F(Definitions, AddPrimaryKeyReplacesOnlyADroppedOrDefaultPrimary) {
    CreateTable("CREATE TABLE t (a INTEGER, b INTEGER)");
    EXPECT_TRUE(AlterTable("ALTER TABLE t ADD PRIMARY KEY (a)"));
    EXPECT_EQ(ReadBack("t"), "fields[1 a, 2 b] primary(1) unique");
    EXPECT_EQ(
        AlterError("ALTER TABLE t ADD b2 INTEGER, ADD PRIMARY KEY (b)"),
        "11949 Cannot REDEFINE an existing primary index using the ADD keyword in ALTER TABLE SQL statement "
        "@1:35");
    // The DROP earlier in the same statement makes room for the ADD. The b2 of the refused
    // statement above is missing from the fields read back next, so that statement left nothing
    // behind.
    EXPECT_TRUE(AlterTable("ALTER TABLE t DROP PRIMARY KEY, ADD PRIMARY KEY (b DESC)"));
    EXPECT_EQ(ReadBack("t"), "fields[1 a, 2 b] primary(2 desc) unique descending");
    // REDEFINE replaces a primary index with no DROP before it. Neither new key field is
    // descending, so the index no longer is.
    EXPECT_TRUE(AlterTable("ALTER TABLE t REDEFINE PRIMARY KEY (a, b)"));
    EXPECT_EQ(ReadBack("t"), "fields[1 a, 2 b] primary(1, 2) unique");
    // A table is not left without a primary index: dropping it brings back the default on
    // RecordID, shown as -1.
    EXPECT_TRUE(AlterTable("ALTER TABLE t DROP PRIMARY KEY"));
    EXPECT_EQ(ReadBack("t"), "fields[1 a, 2 b] primary(-1) unique");
}

}  // namespace
}  // namespace zeltra
