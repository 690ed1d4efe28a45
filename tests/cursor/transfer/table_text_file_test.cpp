// Export and import of delimited text files: awkward values survive the
// round trip in several formats, lines are read whole across the pieces a
// file is read in (however long), and faults of the text name their line.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/row_texts.h"
#include "engine/cursor/transfer/import_text_reader.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "faults/fault_file_system.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using namespace std::string_literals;
using cursortest::Field;
using cursortest::Index;

// Every kind of value a text file has to carry, and a memo.
TTableDesign AwkwardDesign() {
    TTableDesign design;
    design.Fields = {
        Field(1, "Code", fieldtype::Integer),    Field(2, "Name", fieldtype::String, 40),
        Field(3, "Born", fieldtype::Date),       Field(4, "Start", fieldtype::Time),
        Field(5, "Stamp", fieldtype::Timestamp), Field(6, "Rate", fieldtype::Float),
        Field(7, "Amount", fieldtype::BCD),      Field(8, "Active", fieldtype::Boolean),
        Field(9, "Big", fieldtype::LargeInt),    Field(10, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo)};
    // Index 6 of the zero-based list is field number 7, Amount. With two decimals the text keeps
    // its trailing zero, as in 7.50.
    design.Fields[6].SetDecimals(2);
    design.Indexes[kPrimaryIndexSlot] = Index("", {1}, true);
    return design;
}

// Notes is left out because a memo does not survive the trip: the round-trip test checks it apart
// from these, expecting NULL.
const std::vector<std::string_view> kAwkwardValues = {"Code", "Name",   "Born",   "Start", "Stamp",
                                                      "Rate", "Amount", "Active", "Big"};

// Failures of the text carry the line and column they were found at.
struct TImportFailure {
    // Zero stands for no failure at all, so a test can compare this with 0 to say that the action
    // must succeed.
    uint16_t Code = 0;
    std::string Detail;
    int32_t Line = 0;
    std::string FieldName;
};

// Runs the action and turns an engine error into plain values to compare. Another type of
// exception passes through and fails the test by itself. The values in the return are matched to
// TImportFailure by position, so the order of its members must not change without this line.
template <typename Action>
TImportFailure FailureOf(Action&& action) {
    try {
        action();
    } catch (const EZELTRAEngineError& e) {
        return {e.ErrorCode, e.Detail, e.Line, e.FieldName};
    }
    return {};
}

class TextFiles : public ::testing::Test {
protected:
    // The fixture's members are constructed before SetUp runs, so database_ exists by now, but no
    // table has been created yet.
    void SetUp() override { cursortest::StartedEngine(); }

    // Gives back a cursor that is ready for use: the tests append, import and export through it
    // without opening it first.
    std::unique_ptr<TDataCursor> Create(std::string_view name, TTableDesign design) {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor(name, true);
        cursor->CreateTable(design, true);
        return cursor;
    }

    // Collects pointers to the cursor's own definitions, so the list is good only while that
    // cursor lives and keeps them. The loop variable must stay a reference: with a copy, the
    // pointers would be left aiming at a local that is gone.
    static std::vector<const TFieldDefinition*> Columns(const TDataCursor& cursor) {
        std::vector<const TFieldDefinition*> columns;
        for (const TFieldDefinition& def : cursor.FieldDefs()) columns.push_back(&def);
        return columns;
    }

    // Sets just the file and the columns; the delimiter, formats and headers keep the defaults of
    // TTextFileOptions. The order of the columns is the order of the values in a line, and an
    // empty list leaves them to the header line.
    TTextFileOptions Options(const std::string& file, std::vector<const TFieldDefinition*> columns) const {
        TTextFileOptions options;
        options.FileName = folder_ / file;
        options.FieldDefs = std::move(columns);
        return options;
    }

    // The table name is fixed, so this suits a test with one such table; tests that need several
    // call Create with names of their own.
    std::unique_ptr<TDataCursor> CreateLeave() { return Create("Leave", cursortest::LeaveDesign()); }

    // Must be declared before database_, which takes its path: members are constructed in this
    // order and destroyed in reverse, so the database goes before its folder does.
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
};

// Exports one source table in each format, imports the file into a fresh table of the same design
// and compares the rows of both as texts.
TEST_F(TextFiles, AwkwardValuesRoundTripInEveryFormat) {
    std::unique_ptr<TDataCursor> source = Create("Awkward", AwkwardDesign());
    // The name holds both quotes and the comma that delimits the first format, and the birth date
    // is a leap day. Big is -(2^53 + 1), which a double cannot hold: a trip through floating point
    // would bring it back as -9007199254740992.
    cursortest::AppendRow(*source, {{"Code", "1"},
                                    {"Name", "He said \"hi\", then left"},
                                    {"Born", "2024-02-29"},
                                    {"Start", "13:45:30"},
                                    {"Stamp", "2023-12-31 23:59:59"},
                                    {"Rate", "1234.5"},
                                    {"Amount", "7.50"},
                                    {"Active", "TRUE"},
                                    {"Big", "-9007199254740993"},
                                    {"Notes", "a memo"}});
    // The name contains the delimiters of all three formats, so whichever is in use has to be
    // protected by the quotes. The columns not named here test values that are missing.
    cursortest::AppendRow(*source,
                          {{"Code", "2"}, {"Name", "semi;colon,comma\ttab 'single'"}, {"Notes", ""}});
    // Leading blanks must be kept inside quotes although blanks before a value are skipped, and
    // quotes that are already doubled must double again, so two become four. Midnight is a real
    // time and must not come back as a missing one.
    cursortest::AppendRow(*source, {{"Code", "3"},
                                    {"Name", "  \"\"quoted\"\", padded"},
                                    {"Born", "1753-01-01"},
                                    {"Start", "00:00:00"},
                                    {"Rate", "-0.001"},
                                    {"Amount", "-12.34"},
                                    {"Active", "FALSE"}});
    // Taken from the source table instead of being spelled out, so the comparison does not depend
    // on how RowTexts writes a value.
    const std::vector<std::string> expected = cursortest::RowTexts(*source, kAwkwardValues);
    ASSERT_EQ(expected.size(), 3u);

    struct TFormat {
        const char* Label;
        char Delimiter;
        char DecimalSeparator;
        const char* DateFormat;
        const char* TimeFormat;
        // Also decides where the import gets its columns: from the header line if there is one,
        // otherwise from the caller.
        bool WithHeaders;
        bool Reversed;
    };
    // The decimal comma goes with a semicolon, so that 7,50 is not split in two. Reversed columns
    // come once without headers, where the import must be told the order, and once with them,
    // where it must find the order from the names.
    const TFormat formats[] = {
        {"comma, decimal point, headers", ',', '.', "yyyy-mm-dd", "hh:mm:ss", true, false},
        {"semicolon, decimal comma, columns reversed", ';', ',', "dd.mm.yyyy", "hh:mm:ss.zzz", false, true},
        {"tab, 12-hour times, headers, columns reversed", '\t', '.', "mm-dd-yyyy", "hh:mm:ss ampm", true,
         true},
    };
    // Numbers both the file and the table of a format. It is raised before its first use, so the
    // first format writes awkward1.txt, which is read again after the loop.
    int copies = 0;
    for (const TFormat& format : formats) {
        SCOPED_TRACE(format.Label);
        const std::string file = "awkward" + std::to_string(++copies) + ".txt";
        std::vector<const TFieldDefinition*> exported = Columns(*source);
        if (format.Reversed) std::reverse(exported.begin(), exported.end());
        TTextFileOptions options = Options(file, exported);
        options.Delimiter = format.Delimiter;
        options.DecimalSeparator = format.DecimalSeparator;
        options.DateFormat = format.DateFormat;
        options.TimeFormat = format.TimeFormat;
        options.WithHeaders = format.WithHeaders;
        EXPECT_EQ(source->ExportTable(options), 3);

        std::unique_ptr<TDataCursor> copy = Create("Copy" + std::to_string(copies), AwkwardDesign());
        // The list still points at the source's definitions. Left empty, it makes the import take
        // its columns from the header line; without a header line it would fail for want of
        // fields, so the copy's own columns are filled in below.
        options.FieldDefs.clear();
        if (!format.WithHeaders) {
            options.FieldDefs = Columns(*copy);
            // Has to mirror the order used for the export, as nothing in a file without headers
            // tells which column a value belongs to.
            if (format.Reversed) std::reverse(options.FieldDefs.begin(), options.FieldDefs.end());
        }
        EXPECT_EQ(copy->ImportTable(options), 3);
        EXPECT_EQ(cursortest::RowTexts(*copy, kAwkwardValues), expected);
        // BLOB values travel as empty values and come back as NULL.
        EXPECT_EQ(cursortest::RowTexts(*copy, {"Notes"}), std::vector<std::string>(3, "NULL"));
    }
    // The texts are checked as well as the round trip, since an export and an import that shared a
    // mistake would still agree with each other.
    const std::string text = ostest::ReadText(folder_ / "awkward1.txt");
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "Code,Name,Born,Start,Stamp,Rate,Amount,Active,Big,Notes");
    // Inner quotes are doubled and the comma stays inside the quoted name, while the date and time
    // after it stand without quotes.
    EXPECT_NE(text.find(",\"He said \"\"hi\"\", then left\",2024-02-29,13:45:30,"), std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(TextFiles, AnEmptyTableExportedWithHeadersGivesTheHeaderLineAlone) {
    std::unique_ptr<TDataCursor> leave = CreateLeave();
    TTextFileOptions options = Options("empty.txt", Columns(*leave));
    options.WithHeaders = true;
    // The count is of records, so the header line does not add to it.
    EXPECT_EQ(leave->ExportTable(options), 0);
    EXPECT_EQ(ostest::ReadText(folder_ / "empty.txt"), "Name,Days\r\n");
}

TEST_F(TextFiles, LinesAcrossReadPiecesAreReadWhole) {
    // Line 1 is blanks (skipped before a value) and then the text below, so
    // that the first piece of the file ends Split bytes into the text.
    const std::string line = "\"Smith\",3\r\n";
    struct TCase {
        const char* Label;
        // How many bytes of the line fall into the first piece; the blanks in front fill the rest
        // of it.
        std::size_t Split;
    };
    // The line is 11 bytes long. A split of 3 ends the first piece after "Sm with its opening
    // quote, 10 ends it after the carriage return, and 11 puts the whole line in it, so that Jones
    // starts the second piece.
    const TCase cases[] = {{"at the start of a value", 0},
                           {"inside a quoted value", 3},
                           {"between the carriage return and the line feed", line.size() - 1},
                           {"right after the line end", line.size()}};
    int tables = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::string table = "Leave" + std::to_string(++tables);
        std::unique_ptr<TDataCursor> leave = Create(table, cursortest::LeaveDesign());
        // The last line has no line end.
        const std::string text =
            std::string(TImportTextReader::kPieceSize - c.Split, ' ') + line + "\"Jones\",5";
        ostest::WriteText(folder_ / (table + ".txt"), text);
        EXPECT_EQ(leave->ImportTable(Options(table + ".txt", Columns(*leave))), 2);
        // Rows come back ordered by name and not as they stand in the file, hence Jones before
        // Smith.
        EXPECT_EQ(cursortest::RowTexts(*leave, {"Name", "Days"}),
                  (std::vector<std::string>{"Jones|5", "Smith|3"}));
    }
}

TEST_F(TextFiles, ALineOverSixtyFourKilobytesRoundTrips) {
    // Eighty values of 500 quotes: each is written as 1,002 characters.
    TTableDesign design;
    design.Fields.push_back(Field(1, "Seq", fieldtype::Integer));
    std::vector<std::string_view> names = {"Seq"};
    std::vector<std::string> storage;
    for (int16_t n = 0; n < 80; ++n) storage.push_back("Text" + std::to_string(n));
    // A second loop, because names holds views into storage: growing the vector moves its strings
    // and could leave earlier views dangling. All names must be stored before the first view is
    // taken.
    for (int16_t n = 0; n < 80; ++n) {
        // Seq is field 1, so the text columns take the numbers 2 to 81.
        design.Fields.push_back(Field(static_cast<int16_t>(n + 2), storage[n], fieldtype::String, 500));
        names.push_back(storage[n]);
    }
    design.Indexes[kPrimaryIndexSlot] = Index("", {1}, true);
    std::unique_ptr<TDataCursor> source = Create("Wide", design);
    std::vector<cursortest::TFieldText> quotes = {{"Seq", "1"}};
    std::vector<cursortest::TFieldText> plain = {{"Seq", "2"}};
    for (const std::string& name : storage) {
        quotes.push_back({name, std::string(500, '"')});
        // A short record after the long one shows that reading carries on at the right place.
        plain.push_back({name, "x"});
    }
    cursortest::AppendRow(*source, quotes);
    cursortest::AppendRow(*source, plain);

    EXPECT_EQ(source->ExportTable(Options("wide.txt", Columns(*source))), 2);
    const std::string text = ostest::ReadText(folder_ / "wide.txt");
    // The first line has 80 values of 1,002 characters, 80 delimiters and the one digit of Seq:
    // 80,241 characters before its line end.
    EXPECT_GT(text.find("\r\n"), 80'000u);

    std::unique_ptr<TDataCursor> copy = Create("WideCopy", design);
    // The import reports the share of the file read, in steps, and 100 once at the end.
    std::vector<int32_t> percents;
    copy->SetProgressCallback({[&](void*, int32_t percent) { percents.push_back(percent); }});
    EXPECT_EQ(copy->ImportTable(Options("wide.txt", Columns(*copy))), 2);
    EXPECT_EQ(cursortest::RowTexts(*copy, names), cursortest::RowTexts(*source, names));
    ASSERT_FALSE(percents.empty());
    // Equal neighbours pass this check, so a repeated percentage is allowed; the count below
    // forbids that for 100 alone.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(std::count(percents.begin(), percents.end(), 100), 1);
}

// The long line starts with blanks, which are no fault in themselves, so its length is the one
// thing that can stop the import before Jones is reached.
TEST_F(TextFiles, ALineLongerThanAnyRecordCanNeedFailsNamingItsLine) {
    std::unique_ptr<TDataCursor> leave = CreateLeave();
    ostest::WriteText(
        folder_ / "long.txt",
        "\"Smith\",3\r\n" + std::string(TImportTextReader::kMaxLineLength + 1, ' ') + "\"Jones\",5\r\n");
    const TImportFailure failure =
        FailureOf([&] { leave->ImportTable(Options("long.txt", Columns(*leave))); });
    EXPECT_EQ(failure.Code, ZELTRA_IMPORTERROR);
    EXPECT_EQ(failure.Line, 2);
    // The limit is spelled out here while the text is built from kMaxLineLength, so a change of
    // the constant has to be followed in this message.
    EXPECT_EQ(failure.Detail, "Line 2 is longer than 16777216 characters in import data");
    // What was appended before stays, and the cursor shows it.
    EXPECT_EQ(cursortest::RowTexts(*leave, {"Name", "Days"}), std::vector<std::string>{"Smith|3"});
}

TEST_F(TextFiles, LinesWithoutValuesAndHeaderLines) {
    std::unique_ptr<TDataCursor> leave = CreateLeave();
    // An empty line appends nothing, a line of delimiters alone a record of
    // defaults; header names may come in any order and case.
    ostest::WriteText(folder_ / "lines.txt", "days , NAME\r\n\r\n,\r\n 3 , 'Smith'\r\n");
    TTextFileOptions options = Options("lines.txt", {});
    options.WithHeaders = true;
    // Of the three lines after the header the empty one does not count. The last shows that blanks
    // around a value are dropped and that single quotes serve as well as double ones.
    EXPECT_EQ(leave->ImportTable(options), 2);
    EXPECT_EQ(cursortest::RowTexts(*leave, {"Name", "Days"}),
              (std::vector<std::string>{"NULL|NULL", "Smith|3"}));

    // A column without a name in the header line is skipped; the names after it keep their columns.
    std::unique_ptr<TDataCursor> other = Create("Other", cursortest::LeaveDesign());
    ostest::WriteText(folder_ / "gap.txt", "Name,,Days\r\n\"Jones\",skipped,5\r\n");
    options.FileName = folder_ / "gap.txt";
    EXPECT_EQ(other->ImportTable(options), 1);
    // If the names closed up over the gap, the word skipped would land in Days, which takes an
    // integer, and the import would fail.
    EXPECT_EQ(cursortest::RowTexts(*other, {"Name", "Days"}), std::vector<std::string>{"Jones|5"});
}

TEST_F(TextFiles, FaultsOfTheTextNameTheirLine) {
    struct TCase {
        const char* Label;
        // A string and not a character pointer, because one text has a 0 byte in its middle; the s
        // suffix on that literal keeps the length beyond it.
        std::string Text;
        bool WithHeaders;
        bool WithColumns;
        TImportFailure Expected;
    };
    const TCase cases[] = {
        {"a value more than the columns",
         "\"Smith\",3\r\n\"Jones\",5,7\r\n",
         false,
         true,
         {ZELTRA_IMPORTERROR, "Invalid number of fields in import data", 2, ""}},
        {"a value that is no integer",
         "\"Smith\",3\r\n\"Jones\",five\r\n",
         false,
         true,
         {ZELTRA_IMPORTERROR, "Invalid expression five found in import data", 2, ""}},
        {"a carriage return without its line feed",
         "\"Smith\",3\r\"Jones\",5",
         false,
         true,
         {ZELTRA_IMPORTERROR, "Expected a line feed after a carriage return in import data", 1, ""}},
        {"a 0 byte before the end of the file",
         "\"Smith\",3\r\n\0\"Jones\",5"s,
         false,
         true,
         {ZELTRA_IMPORTERROR, "Invalid expression  found in import data", 2, ""}},
        {"a second value in one column",
         "\"Smith\",3\r\n\"Jones\"x,5\r\n",
         false,
         true,
         {ZELTRA_IMPORTERROR, "Invalid expression x found in import data", 2, ""}},
        {"a quote left open",
         "\"Smith\",3\r\n\"Jones,5\r\n",
         false,
         true,
         {ZELTRA_IMPORTERROR, "Expected \" but instead found \"Jones, in import data", 2, ""}},
        {"no columns and no header line",
         "\"Smith\",3\r\n",
         false,
         false,
         {ZELTRA_IMPORTERROR, "No fields specified in import data", 0, ""}},
        {"a header line without names",
         ",\r\n\"Smith\",3\r\n",
         true,
         false,
         {ZELTRA_IMPORTERROR, "No fields specified in import data", 1, ""}},
        {"a header naming no field",
         "Name,Hours\r\n\"Smith\",3\r\n",
         true,
         false,
         {ZELTRA_OUTOFRANGE, "", 0, "Hours"}},
    };
    int tables = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::string table = "Leave" + std::to_string(++tables);
        std::unique_ptr<TDataCursor> leave = Create(table, cursortest::LeaveDesign());
        ostest::WriteText(folder_ / (table + ".txt"), c.Text);
        TTextFileOptions options =
            Options(table + ".txt", c.WithColumns ? Columns(*leave) : std::vector<const TFieldDefinition*>{});
        options.WithHeaders = c.WithHeaders;
        const TImportFailure failure = FailureOf([&] { leave->ImportTable(options); });
        EXPECT_EQ(failure.Code, c.Expected.Code);
        EXPECT_EQ(failure.Detail, c.Expected.Detail);
        EXPECT_EQ(failure.Line, c.Expected.Line);
        EXPECT_EQ(failure.FieldName, c.Expected.FieldName);
        // The lines before the fault stay appended.
        const std::vector<std::string> before =
            c.Expected.Line == 2 ? std::vector<std::string>{"Smith|3"} : std::vector<std::string>{};
        EXPECT_EQ(cursortest::RowTexts(*leave, {"Name", "Days"}), before);
    }
}

TEST_F(TextFiles, AnExportFailsForNoColumnsAndForAValueWithoutText) {
    TTableDesign design;
    design.Fields = {Field(1, "Name", fieldtype::String, 20), Field(2, "Born", fieldtype::Date)};
    std::unique_ptr<TDataCursor> cursor = Create("Births", design);
    cursortest::AppendRow(*cursor, {{"Name", "Smith"}, {"Born", "2001-05-06"}});
    // A stored date of day 0 is no date.
    std::vector<uint8_t> record(cursor->RecordSize());
    // The record is put together as bytes, since AppendRow takes its values as texts and the one
    // wanted here has none.
    cursor->InitRecord(record.data());
    // Changes just the first byte of Born's place; the bytes after it keep what InitRecord gave
    // them.
    record[cursor->FindFieldDef("Born").Offset()] = 1;
    cursor->AppendRecord(record.data(), {});

    const TImportFailure none = FailureOf([&] { cursor->ExportTable(Options("births.txt", {})); });
    EXPECT_EQ(none.Code, ZELTRA_EXPORTERROR);
    EXPECT_EQ(none.Detail, "No fields specified for export data");

    const TImportFailure value =
        FailureOf([&] { cursor->ExportTable(Options("births.txt", Columns(*cursor))); });
    EXPECT_EQ(value.Code, ZELTRA_EXPORTERROR);
    EXPECT_EQ(value.Detail, "Error exporting data value");
    EXPECT_EQ(value.FieldName, "Born");
}

TEST_F(TextFiles, FileFaultsReachTheCallerAndKeepWhatCameBefore) {
    // The tables live in memory, so that the text file's calls are the only ones counted.
    TDataDirectory& memory = database_.Session().OpenDataDirectory("Memory", "", false, false);
    // Closes the directory however the test ends. Being declared before the fault scope, it is
    // destroyed after it, so the closing runs with the usual file system back in place.
    struct TCloseMemory {
        cursortest::TDatabase& Database;
        TDataDirectory& Memory;
        ~TCloseMemory() { Database.Session().CloseDataDirectory(&Memory); }
    } closeMemory{database_, memory};
    // Lines of long names, over several pieces.
    std::string text;
    // A line takes 155 bytes plus twice the digits of its number, 157 for the first and 163 for
    // the last. The whole text is 160,786 bytes, enough for an export to need more than one
    // buffer.
    for (int32_t n = 1; n <= 1000; ++n)
        text += "\"" + std::string(150, 'x') + std::to_string(n) + "\"," + std::to_string(n) + "\r\n";
    ostest::WriteText(folder_ / "lines.txt", text);
    // Counts the line feeds in the first piece, which gives its complete lines. A line cut off by
    // the end of the piece is not appended when the next read fails, so it is not expected either.
    const auto firstPieceLines = static_cast<std::size_t>(
        std::count(text.begin(), text.begin() + TImportTextReader::kPieceSize, '\n'));

    // Must be declared before the scope that refers to it, so that it outlives the scope.
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    struct TCase {
        faults::TFault Fault;
        bool Export;
        uint16_t Raised;
        // Rows in the table and not in the file: a failed export leaves all 1000 where they were.
        std::size_t Rows;
    };
    const TCase cases[] = {
        {{"a short read", static_cast<faults::TFileOps>(faults::TFileOp::Read), true}, false, 0, 1000},
        {{"a failed read", static_cast<faults::TFileOps>(faults::TFileOp::Read)},
         false,
         ZELTRA_READERR,
         firstPieceLines},
        {{"a failed write", static_cast<faults::TFileOps>(faults::TFileOp::Write)},
         true,
         ZELTRA_WRITEERR,
         1000},
    };
    int tables = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Fault.Name);
        TDataCursor leave(memory);
        leave.SetTableName("FaultLeave" + std::to_string(++tables));
        leave.Exclusive = true;
        TTableDesign design = cursortest::LeaveDesign();
        // The names reach 154 characters, 150 letters and up to four digits, so the field is made
        // wide enough for them.
        design.Fields[0] = Field(1, "Name", fieldtype::String, 200);
        leave.CreateTable(design, true);
        // Fills the table before the fault is armed, so that these reads are not counted.
        if (c.Export) leave.ImportTable(Options("lines.txt", Columns(leave)));
        // Chooses the call that is hit: the second write for an export, the first read for the
        // short read, which raises nothing, and the second read for the failed one, so that one
        // piece has already been imported.
        faults.Arm(c.Fault, c.Export ? 2 : 1 + (c.Raised != 0));
        const TImportFailure failure = FailureOf([&] {
            if (c.Export)
                leave.ExportTable(Options("out.txt", Columns(leave)));
            else
                leave.ImportTable(Options("lines.txt", Columns(leave)));
        });
        // Without this the short read would prove nothing: it expects no failure, and so would
        // pass even if the fault had not come up.
        EXPECT_TRUE(faults.Fired());
        // Comes before the checks, as they read the table and the file again and must not run into
        // the fault.
        faults.Disarm();
        EXPECT_EQ(failure.Code, c.Raised);
        EXPECT_EQ(cursortest::RowTexts(leave, {"Name"}).size(), c.Rows);
        // An export keeps what went to the file before the failure: the first full buffer.
        if (c.Export) {
            const std::size_t written = ostest::ReadText(folder_ / "out.txt").size();
            // The lower bound leaves some slack below 65,535, so the check does not depend on the
            // exact byte at which the buffer was written out.
            EXPECT_GT(written, 65'000u);
            EXPECT_LE(written, 65'535u);
        }
        // Tables in memory outlive the database's close: other tests of the process must not meet it.
        leave.CloseCursor();
        leave.DeleteTable();
    }
}

}  // namespace
}  // namespace zeltra
