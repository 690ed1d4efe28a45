// Table streams: records saved from one table load into a table with the
// same field names in another order and of other types, in each mode (new
// records; exact copies with their identities; changes applied record by
// record with the record-error callback), and a malformed stream is refused
// with the fault it has.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/row_texts.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/engine_hooks.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/record.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/endian.h"
#include "platform/rtl/exceptions.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::Field;
using cursortest::Index;

// Code integer (unique), Name string(30), Hired date, Rate float, Notes memo.
TTableDesign PeopleDesign() {
    TTableDesign design;
    design.Fields = {Field(1, "Code", fieldtype::Integer), Field(2, "Name", fieldtype::String, 30),
                     Field(3, "Hired", fieldtype::Date), Field(4, "Rate", fieldtype::Float),
                     Field(5, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo)};
    design.Indexes[kPrimaryIndexSlot] = Index("", {1}, true);
    return design;
}

// The same names in another order, and Code, Hired and Rate of other types.
TTableDesign ReorderedDesign() {
    TTableDesign design;
    design.Fields = {Field(1, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo),
                     Field(2, "Rate", fieldtype::BCD), Field(3, "Hired", fieldtype::Timestamp),
                     Field(4, "Name", fieldtype::String, 30), Field(5, "Code", fieldtype::String, 10)};
    design.Fields[1].SetDecimals(2);
    design.Indexes[kPrimaryIndexSlot] = Index("", {5}, true);
    return design;
}

const std::vector<std::string_view> kColumns = {"Code", "Name", "Hired", "Rate", "Notes"};

struct TLoadFailure {
    uint16_t Code = 0;
    std::string Detail;
    std::string FieldName;
};

template <typename Action>
TLoadFailure LoadFailureOf(Action&& action) {
    try {
        action();
    } catch (const EZELTRAEngineError& e) {
        return {e.ErrorCode, e.Detail, e.FieldName};
    }
    return {};
}

// Hand-made records of a stream in People's layout, as a copy on which
// records were added, changed and deleted would write them.
class TPeopleRecords {
public:
    struct TValues {
        int32_t Code = 0;
        std::string Name;
        // Anything but 1 stands for NULL.
        uint8_t HiredFlag = 0;
        double Rate = 0;
        std::optional<std::string> Notes;
    };
    void Add(int32_t recordNo, uint32_t recordID, uint8_t status, const TValues& values) {
        Number<int32_t>(recordNo);
        Number<uint32_t>(recordID);
        bytes_.insert(bytes_.end(), 16, 0);
        bytes_.push_back(status);
        bytes_.push_back(1);
        Number<int32_t>(values.Code);
        bytes_.push_back(1);
        std::string name = values.Name;
        name.resize(31, '\0');
        bytes_.insert(bytes_.end(), name.begin(), name.end());
        bytes_.push_back(values.HiredFlag);
        bytes_.push_back(1);
        Number<double>(values.Rate);
        bytes_.push_back(values.Notes ? 1 : 0);
        if (values.Notes) {
            Number<int32_t>(static_cast<int32_t>(values.Notes->size()));
            bytes_.insert(bytes_.end(), values.Notes->begin(), values.Notes->end());
        }
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    template <typename T>
    void Number(T value) {
        uint8_t bytes[sizeof(T)];
        rtl::StoreLE<T>(bytes, value);
        bytes_.insert(bytes_.end(), bytes, bytes + sizeof(T));
    }
    std::vector<uint8_t> bytes_;
};

class TableStreams : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        TTableDesign design = PeopleDesign();
        design.Options.LastAutoIncValue = 40;
        people_ = Create("People", design);
        for (const auto& row : std::vector<std::vector<cursortest::TFieldText>>{
                 {{"Code", "1"},
                  {"Name", "Ann"},
                  {"Hired", "2020-01-15"},
                  {"Rate", "1.5"},
                  {"Notes", "first note"}},
                 {{"Code", "2"}, {"Name", "Bob"}, {"Notes", ""}},
                 {{"Code", "3"}, {"Name", "O'Neil \"Cy\""}, {"Hired", "2021-06-30"}, {"Rate", "-2.25"}},
                 {{"Code", "4"}, {"Name", "Dee"}, {"Rate", "0.125"}, {"Notes", "fourth"}}})
            cursortest::AppendRow(*people_, row);
    }

    std::unique_ptr<TDataCursor> Create(std::string_view name, TTableDesign design) {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor(name, true);
        cursor->CreateTable(design, true);
        return cursor;
    }

    // Removes the People record of the code (or that of a copy); its slot keeps its number.
    void DeletePerson(int32_t code, TDataCursor* table = nullptr) {
        TDataCursor& cursor = table != nullptr ? *table : *people_;
        std::vector<uint8_t> record(cursor.RecordSize());
        const TFieldDefinition& def = cursor.FindFieldDef("Code");
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == 0) {
            if (rtl::LoadLE<int32_t>(&record[def.Offset() + 1u]) != code) continue;
            cursor.DeleteRecord(record.data(), true);
            return;
        }
        FAIL() << "no person " << code;
    }

    // The link word (record number in the source) and RecordID of every record shown.
    // The link words and RecordIDs of the stored records (a cursor's copy names its own slot instead).
    static std::vector<std::pair<int32_t, uint32_t>> Identities(TDataCursor& cursor) {
        std::vector<std::pair<int32_t, uint32_t>> identities;
        std::vector<uint8_t> record(cursor.RecordSize());
        std::vector<uint8_t> stored;
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == 0) {
            cursor.ReadRecordImage(cursor.GetCurrentRecordNo(), stored);
            identities.emplace_back(rtl::LoadLE<int32_t>(&stored[1]), rtl::LoadLE<uint32_t>(&stored[5]));
        }
        return identities;
    }

    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    std::unique_ptr<TDataCursor> people_;
};

// People as Reordered holds them: dates become timestamps, floats fixed
// point of two decimals (cut, not rounded), an empty memo is NULL.
const std::vector<std::string> kReorderedPeople = {
    "1|Ann|2020-01-15 00:00|1.50|first note", "2|Bob|NULL|NULL|NULL",
    "3|O'Neil \"Cy\"|2021-06-30 00:00|-2.25|NULL", "4|Dee|NULL|0.12|fourth"};

TEST_F(TableStreams, EachModeLoadsIntoReorderedFieldsOfOtherTypes) {
    DeletePerson(2);
    struct TCase {
        const char* Label;
        TStreamMode Mode;
        std::vector<std::string> Rows;
        std::vector<std::pair<int32_t, uint32_t>> Identities;
    };
    const std::vector<std::string> loaded = {kReorderedPeople[0], kReorderedPeople[2], kReorderedPeople[3]};
    const TCase cases[] = {
        // New records: new RecordIDs, no link.
        {"records", TStreamMode::Records, loaded, {{0, 1}, {0, 2}, {0, 3}}},
        // Exact copies: each keeps its RecordID, and its number in the source.
        {"records with identity", TStreamMode::RecordsWithIdentity, loaded, {{1, 1}, {3, 3}, {4, 4}}},
    };
    int tables = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::vector<uint8_t> stream = people_->SaveToStream(c.Mode, false);
        const std::string name = "Reordered" + std::to_string(++tables);
        std::unique_ptr<TDataCursor> target = Create(name, ReorderedDesign());
        target->LoadFromStream(stream, c.Mode, false, false);
        EXPECT_EQ(cursortest::RowTexts(*target, kColumns), c.Rows);
        EXPECT_EQ(Identities(*target), c.Identities);
        EXPECT_FALSE(target->KeepRecordIDs);
        // Each record's RecordHash is that of its own bytes: a verify finds nothing wrong.
        target->CloseCursor();
        EXPECT_TRUE(database_.NewCursor(name, true)->RepairTable(true, false, false, false, false, false));
    }
}

TEST_F(TableStreams, AnExactCopyOfTheSameLayoutKeepsTheStreamsRecordHash) {
    std::vector<uint8_t> stream = people_->SaveToStream(TStreamMode::RecordsWithIdentity, false);
    // The first record's header follows the descriptors: its number, its RecordID, its RecordHash.
    const std::size_t firstHash = 26 + 5 * 5 + std::string("CodeNameHiredRateNotes").size() + 8;
    stream[firstHash] ^= 0xFF;
    std::unique_ptr<TDataCursor> copy = Create("Copy", PeopleDesign());
    copy->LoadFromStream(stream, TStreamMode::RecordsWithIdentity, false, false);
    std::vector<uint8_t> record(copy->RecordSize());
    copy->SetToBegin();
    ASSERT_EQ(copy->GetNextRecord(record.data()), 0);
    EXPECT_EQ(record[TRecord::kRecordHashOffset], stream[firstHash]);
}

TEST_F(TableStreams, AChangeStreamAppliesDeletionsChangesAndAdditionsToACopy) {
    std::unique_ptr<TDataCursor> copy = Create("Reordered", ReorderedDesign());
    copy->LoadFromStream(people_->SaveToStream(TStreamMode::RecordsWithIdentity, false),
                         TStreamMode::RecordsWithIdentity, false, false);
    ASSERT_EQ(cursortest::RowTexts(*copy, kColumns), kReorderedPeople);

    // A change stream of People holds only its slots whose status is not 0: the deleted one.
    DeletePerson(2);
    std::vector<uint8_t> stream = people_->SaveToStream(TStreamMode::ChangedRecords, false);
    TPeopleRecords records;
    records.Add(0, 9, 2, {.Code = 5, .Name = "Eve", .HiredFlag = 0, .Rate = 3, .Notes = "added"});
    // The flag 2 before Hired is NULL; a memo of no bytes is NULL too. A
    // changed record keeps its own RecordID whatever its header says.
    records.Add(3, 77, 2, {.Code = 3, .Name = "Cy changed", .HiredFlag = 2, .Rate = 9.75, .Notes = ""});
    // A record added and deleted on the copy never reaches the table.
    records.Add(0, 10, 1, {.Code = 6, .Name = "Gone"});
    stream.insert(stream.end(), records.Bytes().begin(), records.Bytes().end());

    // The cursor's index and filters are back afterwards.
    TFilter& filter = copy->AddFilter("Code <> '4'");
    copy->ActivateFilter(&filter);
    copy->LoadFromStream(stream, TStreamMode::ChangedRecords, false, false);
    EXPECT_EQ(cursortest::RowTexts(*copy, kColumns),
              (std::vector<std::string>{kReorderedPeople[0], "3|Cy changed|NULL|9.75|NULL",
                                        "5|Eve|NULL|3.00|added"}));
    EXPECT_EQ(copy->ActiveIndex(), kPrimaryIndexSlot);
    copy->DeactivateFilter(&filter);
    EXPECT_EQ(cursortest::RowTexts(*copy, {"Code"}), (std::vector<std::string>{"1", "3", "4", "5"}));
    const std::vector<std::pair<int32_t, uint32_t>> identities = Identities(*copy);
    ASSERT_EQ(identities.size(), 4u);
    EXPECT_EQ(identities[1].second, 3u);
    EXPECT_EQ(identities[3].second, 9u);
}

// A change names its record by slot, also behind a slot emptied before; the
// copy's own cursor, exclusive and filtered, counts the records left.
TEST_F(TableStreams, AChangeStreamFindsItsSlotsBehindAnEmptiedOneAndKeepsTheFilteredCount) {
    std::unique_ptr<TDataCursor> copy = Create("Copy", PeopleDesign());
    copy->LoadFromStream(people_->SaveToStream(TStreamMode::RecordsWithIdentity, false),
                         TStreamMode::RecordsWithIdentity, false, false);
    DeletePerson(1, copy.get());
    DeletePerson(2);
    std::vector<uint8_t> stream = people_->SaveToStream(TStreamMode::ChangedRecords, false);
    TPeopleRecords records;
    records.Add(3, 3, 2, {.Code = 3, .Name = "Cy changed", .HiredFlag = 2});
    stream.insert(stream.end(), records.Bytes().begin(), records.Bytes().end());
    TFilter& filter = copy->AddFilter("Code <> 9");
    copy->ActivateFilter(&filter);
    copy->LoadFromStream(stream, TStreamMode::ChangedRecords, false, false);
    EXPECT_EQ(copy->GetRecordCount(), 2);
    EXPECT_EQ(cursortest::RowTexts(*copy, {"Code", "Name"}),
              (std::vector<std::string>{"3|Cy changed", "4|Dee"}));
}

// A hand-made change stream may name by its number a record it appended
// itself: the number the table gave it, in a freed slot or after the last.
TEST_F(TableStreams, AChangeStreamChangesOrDeletesByItsNumberARecordItAppended) {
    struct TCase {
        const char* Label;
        bool FreedSlot;
        uint8_t Status;
        std::vector<std::string> Rows;
    };
    const TCase cases[] = {
        {"changed after the last slot",
         false,
         2,
         {"1|Ann", "2|Bob", "3|O'Neil \"Cy\"", "4|Dee", "5|Eve changed"}},
        {"deleted after the last slot", false, 1, {"1|Ann", "2|Bob", "3|O'Neil \"Cy\"", "4|Dee"}},
        {"changed in a freed slot", true, 2, {"1|Ann", "2|Bob", "4|Dee", "5|Eve changed"}},
        {"deleted in a freed slot", true, 1, {"1|Ann", "2|Bob", "4|Dee"}},
    };
    int tables = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::string name = "Copy" + std::to_string(++tables);
        std::unique_ptr<TDataCursor> copy = Create(name, PeopleDesign());
        copy->LoadFromStream(people_->SaveToStream(TStreamMode::RecordsWithIdentity, false),
                             TStreamMode::RecordsWithIdentity, false, false);
        if (c.FreedSlot) DeletePerson(3, copy.get());
        const int32_t freed = copy->Table()->DataFile().GetNextFreeRecord();
        const int32_t slot = freed != 0 ? freed : copy->GetRecordSlotCount() + 1;
        ASSERT_EQ(slot, c.FreedSlot ? 3 : 5);
        // People has no record of a status other than 0: its stream is the header alone.
        std::vector<uint8_t> stream = people_->SaveToStream(TStreamMode::ChangedRecords, false);
        TPeopleRecords records;
        records.Add(0, 9, 2, {.Code = 5, .Name = "Eve"});
        records.Add(slot, 9, c.Status, {.Code = 5, .Name = "Eve changed"});
        stream.insert(stream.end(), records.Bytes().begin(), records.Bytes().end());
        // Shown in its index and through a filter before and after.
        TFilter& filter = copy->AddFilter("Code <> 9");
        copy->ActivateFilter(&filter);
        copy->LoadFromStream(stream, TStreamMode::ChangedRecords, false, false);
        EXPECT_EQ(cursortest::RowTexts(*copy, {"Code", "Name"}), c.Rows);
        EXPECT_EQ(copy->GetRecordCount(), static_cast<int32_t>(c.Rows.size()));
    }
}

TEST_F(TableStreams, TheRecordErrorCallbackDecidesWhatAFailedChangeDoes) {
    // The change: an append whose Code is taken already.
    TPeopleRecords change;
    change.Add(0, 7, 2, {.Code = 1, .Name = "Twin"});
    std::vector<uint8_t> stream = people_->SaveToStream(TStreamMode::ChangedRecords, false);
    stream.insert(stream.end(), change.Bytes().begin(), change.Bytes().end());
    TPeopleRecords after;
    after.Add(0, 8, 2, {.Code = 7, .Name = "After"});
    stream.insert(stream.end(), after.Bytes().begin(), after.Bytes().end());

    struct TCase {
        const char* Label;
        // The answers, one a call.
        std::vector<uint8_t> Answers;
        uint16_t Raised;
        bool Aborted;
        std::vector<std::string> Codes;
    };
    const TCase cases[] = {
        {"fail", {RECORDACTION_FAIL}, ZELTRA_KEYVIOL, false, {"1", "2", "3", "4"}},
        {"abort", {RECORDACTION_ABORT}, 0, true, {"1", "2", "3", "4"}},
        {"skip", {3}, 0, false, {"1", "2", "3", "4", "7"}},
        {"retry, then skip", {RECORDACTION_RETRY, 3}, 0, false, {"1", "2", "3", "4", "7"}},
    };
    int tables = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        std::unique_ptr<TDataCursor> copy = Create("Copy" + std::to_string(++tables), PeopleDesign());
        copy->LoadFromStream(people_->SaveToStream(TStreamMode::Records, false), TStreamMode::Records, false,
                             false);
        std::vector<bool> retries;
        copy->SetRecordErrorCallback(
            {[&](void*, int32_t recordNo, const uint8_t*, uint8_t& action, bool retrying,
                 TStreamRecordKind kind, const std::exception&, const uint8_t* oldRecord) {
                EXPECT_EQ(recordNo, 0);
                EXPECT_EQ(kind, TStreamRecordKind::Append);
                EXPECT_EQ(oldRecord, nullptr);
                action = c.Answers[retries.size()];
                retries.push_back(retrying);
            }});
        bool aborted = false;
        uint16_t raised = 0;
        try {
            copy->LoadFromStream(stream, TStreamMode::ChangedRecords, false, false);
        } catch (const EZELTRAEngineError& e) {
            raised = e.ErrorCode;
        } catch (const rtl::EAbort&) {
            aborted = true;
        }
        EXPECT_EQ(raised, c.Raised);
        EXPECT_EQ(aborted, c.Aborted);
        EXPECT_EQ(retries.size(), c.Answers.size());
        // A retry is told so.
        if (retries.size() == 2) {
            EXPECT_EQ(retries, (std::vector<bool>{false, true}));
        }
        std::vector<std::string> codes;
        for (const std::string& row : cursortest::RowTexts(*copy, {"Code"})) codes.push_back(row);
        EXPECT_EQ(codes, c.Codes);
    }
}

TEST_F(TableStreams, ALinkedCopyReplacesItsTablesRecordsWithExactCopies) {
    DeletePerson(2);
    std::unique_ptr<TDataCursor> linked = Create("Linked", PeopleDesign());
    cursortest::AppendRow(*linked, {{"Code", "9"}, {"Name", "Stale"}});
    people_->CopyToLinkedCursor(*linked);
    EXPECT_EQ(cursortest::RowTexts(*linked, kColumns), cursortest::RowTexts(*people_, kColumns));
    EXPECT_EQ(Identities(*linked), (std::vector<std::pair<int32_t, uint32_t>>{{1, 1}, {3, 3}, {4, 4}}));
    EXPECT_EQ(linked->GetLastAutoIncValue(), 40u);
}

TEST_F(TableStreams, AnEmptyCursorSavesTheHeaderAndDescriptorsAlone) {
    std::unique_ptr<TDataCursor> empty = Create("Empty", PeopleDesign());
    // Each descriptor: type, size (2), decimals, the name's length and characters.
    std::size_t descriptors = 0;
    for (std::string_view name : kColumns) descriptors += 5 + name.size();
    EXPECT_EQ(empty->SaveToStream(TStreamMode::Records, false).size(), 26 + descriptors);
}

TEST_F(TableStreams, AMalformedStreamIsRefusedWithItsFault) {
    const std::vector<uint8_t> saved = people_->SaveToStream(TStreamMode::Records, false);
    const std::size_t headerSize = 26 + 5 * 5 + std::string("CodeNameHiredRateNotes").size();
    // The last record, Dee's, ends with its memo: the flag, the length 6, "fourth".
    const std::size_t lastNotes = saved.size() - 11;
    const auto cut = [&](std::size_t size) {
        return std::vector<uint8_t>(saved.begin(), saved.begin() + size);
    };
    std::vector<uint8_t> foreign = saved;
    foreign[0] ^= 0xFF;
    std::vector<uint8_t> tooManyFields = cut(26);
    rtl::StoreLE<uint16_t>(&tooManyFields[24], 1025);
    // Code's descriptor: a type no value can be converted from, and an integer of two bytes.
    std::vector<uint8_t> unknownType = saved;
    unknownType[26] = 200;
    std::vector<uint8_t> shortInteger = saved;
    rtl::StoreLE<uint16_t>(&shortInteger[27], 2);
    // Records of no fields take no bytes: the byte after the header would never be read past.
    std::vector<uint8_t> noFields = cut(27);
    rtl::StoreLE<uint16_t>(&noFields[24], 0);

    struct TCase {
        const char* Label;
        std::vector<uint8_t> Stream;
        TLoadFailure Expected;
        std::size_t Loaded;
    };
    const TCase cases[] = {
        {"shorter than a signature",
         cut(10),
         {ZELTRA_LOADSTREAMERROR, "Invalid signature in stream data", ""},
         0},
        {"another signature", foreign, {ZELTRA_LOADSTREAMERROR, "Invalid signature in stream data", ""}, 0},
        {"no version",
         cut(20),
         {ZELTRA_LOADSTREAMERROR, "Invalid engine version number in stream data", ""},
         0},
        {"no field count", cut(25), {ZELTRA_LOADSTREAMERROR, "Invalid field count in stream data", ""}, 0},
        {"too many fields",
         tooManyFields,
         {ZELTRA_LOADSTREAMERROR, "Invalid field count in stream data", ""},
         0},
        {"records of no fields",
         noFields,
         {ZELTRA_LOADSTREAMERROR, "Invalid field count in stream data", ""},
         0},
        {"a type without values",
         unknownType,
         {ZELTRA_LOADSTREAMERROR, "Invalid field definitions in stream data", ""},
         0},
        {"a size its type does not have",
         shortInteger,
         {ZELTRA_LOADSTREAMERROR, "Invalid field definitions in stream data", ""},
         0},
        {"a descriptor cut short",
         cut(headerSize - 2),
         {ZELTRA_LOADSTREAMERROR, "Invalid field definitions in stream data", ""},
         0},
        {"ends where the last flag is due",
         cut(lastNotes),
         {ZELTRA_LOADSTREAMERROR, "Invalid NULL byte in stream data", "Notes"},
         3},
        {"a BLOB length cut short",
         cut(lastNotes + 3),
         {ZELTRA_LOADSTREAMERROR, "Invalid BLOB field size in stream data", "Notes"},
         3},
        {"a BLOB cut short",
         cut(saved.size() - 1),
         {ZELTRA_LOADSTREAMERROR, "Invalid BLOB data value in stream data", "Notes"},
         3},
        {"a value cut short",
         cut(lastNotes - 3),
         {ZELTRA_LOADSTREAMERROR, "Invalid data value in stream data", "Rate"},
         3},
    };
    int tables = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        std::unique_ptr<TDataCursor> target = Create("Target" + std::to_string(++tables), ReorderedDesign());
        const TLoadFailure failure =
            LoadFailureOf([&] { target->LoadFromStream(c.Stream, TStreamMode::Records, false, false); });
        EXPECT_EQ(failure.Code, c.Expected.Code);
        EXPECT_EQ(failure.Detail, c.Expected.Detail);
        EXPECT_EQ(failure.FieldName, c.Expected.FieldName);
        // The records loaded before the fault stay.
        EXPECT_EQ(cursortest::RowTexts(*target, {"Code"}).size(), c.Loaded);
    }
}

TEST_F(TableStreams, ValuesThatDoNotFitTheirFieldAreRefused) {
    const std::vector<uint8_t> saved = people_->SaveToStream(TStreamMode::Records, false);
    struct TCase {
        const char* Label;
        TTableDesign Design;
        TLoadFailure Expected;
    };
    TTableDesign numbers = PeopleDesign();
    numbers.Fields[1] = Field(2, "Name", fieldtype::Integer);
    TTableDesign noMemo = PeopleDesign();
    noMemo.Fields[4] = Field(5, "Notes", fieldtype::String, 20);
    TTableDesign noRate = PeopleDesign();
    noRate.Fields.pop_back();
    noRate.Fields[3] = Field(4, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo);
    const TCase cases[] = {
        {"text that is no integer",
         numbers,
         {ZELTRA_LOADSTREAMERROR, "Invalid data value in stream data", "Name"}},
        {"a memo into a string",
         noMemo,
         {ZELTRA_LOADSTREAMERROR, "Invalid data value in stream data", "Notes"}},
        {"a column the table lacks", noRate, {ZELTRA_OUTOFRANGE, "", "Rate"}},
    };
    int tables = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        std::unique_ptr<TDataCursor> target = Create("Target" + std::to_string(++tables), c.Design);
        const TLoadFailure failure =
            LoadFailureOf([&] { target->LoadFromStream(saved, TStreamMode::Records, false, false); });
        EXPECT_EQ(failure.Code, c.Expected.Code);
        EXPECT_EQ(failure.Detail, c.Expected.Detail);
        EXPECT_EQ(failure.FieldName, c.Expected.FieldName);
    }
}

}  // namespace
}  // namespace zeltra
