// Table definitions through table creation: every limit and its error code,
// the key lengths the checks compute, what the checks complete in place, and
// nothing made when a check fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/storage/files/record.h"
#include "engine/storage/tables/data_table.h"
#include "foundation/support/raised_error.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::Field;
using cursortest::Index;

// Name, Days, a memo, three strings of 500 characters and an amount.
TTableDesign BaseDesign() {
    TTableDesign design;
    // Field numbers run 1 to 7 in step with position, so a case that edits Fields[1] changes field
    // 2, Days. The three long strings belong to no index here; they are raw material for the cases
    // that need long keys.
    design.Fields = {Field(1, "Name", fieldtype::String, 20),
                     Field(2, "Days", fieldtype::Integer),
                     Field(3, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo),
                     Field(4, "Code", fieldtype::String, 500),
                     Field(5, "Ref", fieldtype::String, 500),
                     Field(6, "Extra", fieldtype::String, 500),
                     Field(7, "Amount", fieldtype::BCD)};
    // The primary key is Name alone, and its computed length is 22: 20 characters, a terminator
    // and a null flag byte. Many cases below check that 22 to show their change left the primary
    // key as it was.
    design.Indexes[kPrimaryIndexSlot] = Index("", {1}, true);
    return design;
}

// The count is raised before it is used as a subscript, because slot 0 holds the primary index.
// With a count of 0 the first secondary index lands in slot 1, which is why the cases look for
// their key length there.
void AddSecondary(TTableDesign& design, const TIndexDescriptor& desc) {
    design.Indexes[++design.IndexCount] = desc;
}

// The numbered names (ByDays1, ByDays2 and so on) keep the indexes distinct; a repeated name would
// raise ZELTRA_INDEXEXISTS before a limit on their number could be seen.
void AddIntegerIndexes(TTableDesign& design, int32_t count) {
    for (int32_t i = 1; i <= count; ++i) AddSecondary(design, Index("ByDays" + std::to_string(i), {2}));
}

// One change to a fresh BaseDesign and what creating the table must then give: an error code, or
// with code 0 the computed key length of one index slot.
struct TDefinitionCase {
    // Also becomes the name of the generated test, so two cases must still differ once their
    // punctuation has been replaced by underscores.
    const char* Name;
    std::function<void(TTableDesign&)> Change;
    uint16_t Code;      // 0: the table is made
    // Has an effect only when Code is 0, as a refused design has no key length worth reading. The
    // default of -1 skips the check.
    int32_t Slot = -1;  // the index whose computed key length is checked
    uint16_t KeyLength = 0;
};

// Key lengths here add up per field as value bytes plus one null flag byte, and a non-unique index
// carries 4 bytes more. An integer key is 4 + 1 = 5, so the non-unique ByDays gives 9, while a
// unique string key of 20 stays at 22.
const TDefinitionCase kCases[] = {
    {"as given", [](TTableDesign&) {}, 0, 0, 22},
    {"non-unique integer key", [](TTableDesign& d) { AddSecondary(d, Index("ByDays", {2})); }, 0, 1, 9},
    {"three strings of 500 on 8192-byte pages",
     [](TTableDesign& d) {
         // Each string of 500 takes 500 + 1 + 1 = 502 bytes, so the key is 3 * 502 = 1506. The
         // next case builds the same key without the larger page size and is refused, so it is the
         // page size that decides.
         d.Options.IndexPageSize = 8192;
         AddSecondary(d, Index("ByCode", {4, 5, 6}, true));
     },
     0, 1, 1506},
    {"three strings of 500 on 4096-byte pages",
     [](TTableDesign& d) {
         AddSecondary(d, Index("ByCode", {4, 5, 6}, true));
     },
     ZELTRA_INVALIDKEY},
    {"a key over 4106 bytes even on 16384-byte pages",
     [](TTableDesign& d) {
         d.Options.IndexPageSize = 16384;
         // Eight strings of 512, the longest length accepted, make a key of 8 * 514 = 4112 bytes,
         // just past 4106. The fields are added first because the base design has no field numbers
         // above 7.
         for (int16_t n = 8; n <= 15; ++n)
             d.Fields.push_back(Field(n, "S" + std::to_string(n), fieldtype::String, 512));
         AddSecondary(d, Index("Wide", {8, 9, 10, 11, 12, 13, 14, 15}, true));
     },
     ZELTRA_INVALIDKEY},
    {"default primary index", [](TTableDesign& d) { d.Indexes[kPrimaryIndexSlot] = {}; }, 0, 0, 5},
    {"RecordID and RecordHash as key fields",
     [](TTableDesign& d) {
         // RecordID adds 4 + 1 bytes and RecordHash, a 16-byte MD5 digest, adds 16 + 1, which
         // makes 22. The index is unique, so nothing more is added.
         AddSecondary(d, Index("ById", {kRecordIDFieldNo, kRecordHashFieldNo}, true));
     },
     0, 1, 22},
    {"30 secondary indexes", [](TTableDesign& d) { AddIntegerIndexes(d, 30); }, 0, 30, 9},
    {"31 secondary indexes", [](TTableDesign& d) { AddIntegerIndexes(d, 31); }, ZELTRA_INDEXLIMIT},
    {"no fields", [](TTableDesign& d) { d.Fields.clear(); }, ZELTRA_FLDLIMIT},
    {"1024 fields",
     [](TTableDesign& d) {
         // Adds 1017 fields to the 7 of the base design, exactly 1024. The next case goes one
         // number further and is refused.
         for (int16_t n = 8; n <= 1024; ++n)
             d.Fields.push_back(Field(n, "F" + std::to_string(n), fieldtype::Integer));
     },
     0, 0, 22},
    {"1025 fields",
     [](TTableDesign& d) {
         for (int16_t n = 8; n <= 1025; ++n)
             d.Fields.push_back(Field(n, "F" + std::to_string(n), fieldtype::Integer));
     },
     ZELTRA_FLDLIMIT},
    {"records past 65534 bytes",
     [](TTableDesign& d) {
         // Adds 128 strings of 512 at 514 bytes each, 65792 bytes by themselves and so past the
         // limit. The field count stays at 135, well under 1024, so the record size is what fails.
         for (int16_t n = 8; n <= 135; ++n)
             d.Fields.push_back(Field(n, "S" + std::to_string(n), fieldtype::String, 512));
     },
     ZELTRA_RECTOOBIG},
    {"page size 1020 rounds to 1024", [](TTableDesign& d) { d.Options.IndexPageSize = 1020; }, 0, 0, 22},
    {"page size 16385", [](TTableDesign& d) { d.Options.IndexPageSize = 16385; }, ZELTRA_INDEXLIMIT},
    {"BLOB blocks of 65537", [](TTableDesign& d) { d.Options.BlobBlockSize = 65537; }, ZELTRA_BLOBLIMIT},
    {"encrypted without a password", [](TTableDesign& d) { d.Options.Encrypted = true; },
     ZELTRA_INVALIDPASSWORD},
    {"a password of blanks",
     [](TTableDesign& d) {
         // Blanks count as no password: the code is the same as in the case before, where
         // encryption is asked for and the password is left unset.
         d.Options.Encrypted = true;
         d.Options.Password = "   ";
     },
     ZELTRA_INVALIDPASSWORD},
    {"a password of 129 characters",
     [](TTableDesign& d) {
         d.Options.Encrypted = true;
         d.Options.Password = std::string(129, 'p');
     },
     ZELTRA_INVALIDPASSWORD},
    {"a locale not installed", [](TTableDesign& d) { d.Options.LocaleID = 0x7ABC; }, ZELTRA_CANNOTLOADLDDRV},
    {"RecordID as a field name", [](TTableDesign& d) { d.Fields[1].SetName("recordid"); },
     ZELTRA_INVALIDFIELDNAME},
    {"a name starting with a digit", [](TTableDesign& d) { d.Fields[1].SetName("1Days"); },
     ZELTRA_INVALIDFIELDNAME},
    {"a name of blanks", [](TTableDesign& d) { d.Fields[1].SetName("   "); }, ZELTRA_INVALIDFIELDNAME},
    {"a name twice, in another case", [](TTableDesign& d) { d.Fields[1].SetName(" NAME"); },
     ZELTRA_INVALIDFIELDNAME},
    {"a field number twice", [](TTableDesign& d) { d.Fields[1].SetFieldNumber(1); }, ZELTRA_INVALIDFLDTYPE},
    {"field type 0", [](TTableDesign& d) { d.Fields[1].SetFieldType(0); }, ZELTRA_INVALIDFLDTYPE},
    {"a code of no type", [](TTableDesign& d) { d.Fields[1].SetFieldType(13); }, ZELTRA_INVALIDFLDTYPE},
    {"a string of 512", [](TTableDesign& d) { d.Fields[0].SetDeclaredSize(512); }, 0, 0, 514},
    {"a string of 513", [](TTableDesign& d) { d.Fields[0].SetDeclaredSize(513); }, ZELTRA_INVALIDFLDTYPE},
    {"a string of 0", [](TTableDesign& d) { d.Fields[0].SetDeclaredSize(0); }, ZELTRA_INVALIDFLDTYPE},
    {"a wide string of 257",
     [](TTableDesign& d) {
         // The length limit depends on the subtype: 257 is refused for wide characters, though a
         // plain string is accepted up to 512.
         d.Fields[0].SetSubType(fieldsubtype::WideChar);
         d.Fields[0].SetDeclaredSize(257);
     },
     ZELTRA_INVALIDFLDTYPE},
    {"an integer default that is no number", [](TTableDesign& d) { d.Fields[1].SetDefaultValue("ten"); },
     ZELTRA_INVALIDVCHKSTRUCT},
    {"a date minimum CURRENT_DATE",
     [](TTableDesign& d) {
         // The minimum is a keyword and not a date literal, and the check must accept it for a
         // date field. Field 8 is in no index, so the primary key stays at 22.
         d.Fields.push_back(Field(8, "Start", fieldtype::Date));
         d.Fields.back().SetMinValue("CURRENT_DATE");
     },
     0, 0, 22},
    {"compression 9 on a memo", [](TTableDesign& d) { d.Fields[2].SetCompressionLevel(9); }, 0, 0, 22},
    {"compression 10 on a memo", [](TTableDesign& d) { d.Fields[2].SetCompressionLevel(10); },
     ZELTRA_INVALIDFLDTYPE},
    {"compression on a string", [](TTableDesign& d) { d.Fields[0].SetCompressionLevel(1); },
     ZELTRA_INVALIDFLDTYPE},
    {"a computed field", [](TTableDesign& d) { d.Fields[1].SetCalculated(true); }, ZELTRA_INVALIDFLDTYPE},
    {"an index without a name", [](TTableDesign& d) { AddSecondary(d, Index("", {2})); },
     ZELTRA_INVALIDINDEXNAME},
    {"an index name starting with a digit", [](TTableDesign& d) { AddSecondary(d, Index("2Days", {2})); },
     ZELTRA_INVALIDINDEXNAME},
    {"an index name twice",
     [](TTableDesign& d) {
         // The second name differs by a leading blank and by case, so index names must be compared
         // trimmed and without regard to case, as field names are.
         AddSecondary(d, Index("ByDays", {2}));
         AddSecondary(d, Index(" bydays", {1}));
     },
     ZELTRA_INDEXEXISTS},
    {"key fields 2, 0, 1",
     [](TTableDesign& d) {
         // A 0 ends the list of key fields, so a field number after it makes the descriptor
         // invalid. The next case has its 0 at the end and is accepted.
         AddSecondary(d, Index("Gap", {2, 0, 1}));
     },
     ZELTRA_INVALIDIDXDESC},
    {"key fields 2, 1, 0",
     [](TTableDesign& d) {
         // The trailing 0 adds nothing to the key: Days 5, Name 22 and the 4 bytes of a non-unique
         // index make 31.
         AddSecondary(d, Index("NoGap", {2, 1, 0}));
     },
     0, 1, 31},
    {"a key field no field has", [](TTableDesign& d) { AddSecondary(d, Index("Lost", {9})); },
     ZELTRA_INVALIDIDXDESC},
    {"a primary key field no field has", [](TTableDesign& d) { d.Indexes[0] = Index("", {9}, true); },
     ZELTRA_INVALIDIDXDESC},
    {"a key field number below RecordHash's", [](TTableDesign& d) { AddSecondary(d, Index("Minus", {-3})); },
     ZELTRA_INVALIDIDXDESC},
    {"a primary key field number below RecordHash's",
     [](TTableDesign& d) {
         // The bad number stands behind a valid one, so the check has to look past the first key
         // field.
         d.Indexes[0] = Index("", {1, -7}, true);
     },
     ZELTRA_INVALIDIDXDESC},
    {"a BLOB key field", [](TTableDesign& d) { AddSecondary(d, Index("ByNotes", {3})); },
     ZELTRA_SEARCHCOLREQD},
    {"full text over a string and a memo",
     [](TTableDesign& d) {
         // A memo is refused as an ordinary key field but accepted in the full text slot, whose
         // key length is a constant and does not depend on the fields listed.
         d.Indexes[kTextIndexSlot] = Index("", {1, 3});
     },
     0, kTextIndexSlot, kTextIndexKeyLength},
    {"full text over an integer", [](TTableDesign& d) { d.Indexes[kTextIndexSlot] = Index("", {2}); },
     ZELTRA_SEARCHCOLREQD},
    {"full text over RecordID",
     [](TTableDesign& d) { d.Indexes[kTextIndexSlot] = Index("", {kRecordIDFieldNo}); },
     ZELTRA_INVALIDIDXDESC},
};

class TableDefinition : public ::testing::TestWithParam<TDefinitionCase> {};

// Each case gets its own folder and database, so a table made by one cannot be found by the next.
// The existence check ties both outcomes together: the table is there exactly when no error was
// expected.
TEST_P(TableDefinition, CreationRaisesTheCaseCodeOrComputesTheKeyLength) {
    const TDefinitionCase& c = GetParam();
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave", true);
    TTableDesign design = BaseDesign();
    c.Change(design);
    // RaisedBy gives code 0 when nothing is raised, so one comparison serves both the accepted and
    // the refused designs. Passing false leaves the cursor closed after a successful creation,
    // which the next line relies on.
    EXPECT_EQ(RaisedBy([&] { cursor->CreateTable(design, false); }).Code, c.Code);
    EXPECT_FALSE(cursor->Active());
    EXPECT_EQ(database.Database().TableExists("Leave", false, false), c.Code == 0);
    if (c.Code == 0 && c.Slot >= 0) {
        // CreateTable writes the computed lengths into the design it was handed, so they can be
        // read here without opening the table.
        EXPECT_EQ(design.Indexes[c.Slot].KeyLength(), c.KeyLength);
    }
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so the case labels
// are rewritten. "key fields 2, 0, 1" becomes "key_fields_2__0__1".
INSTANTIATE_TEST_SUITE_P(Cases, TableDefinition, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.Name;
    for (char& ch : name) {
        // The cast matters because passing a negative char to isalnum is undefined behavior.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
});

TEST(TableDefinitionChecks, CompleteTheRecordsInPlace) {
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave", true);
    TTableDesign design = BaseDesign();
    // These edits give the check something to put right: a name with blanks around it, a size on
    // an integer, decimals on a float, and a name on the full text index. The decimals on the BCD
    // field are legitimate and must survive.
    design.Fields[0].SetName("  Name ");
    design.Fields[1].SetDeclaredSize(30);
    design.Fields.push_back(Field(8, "Rate", fieldtype::Float));
    design.Fields[7].SetDecimals(3);
    design.Fields[6].SetDecimals(2);
    design.Indexes[kTextIndexSlot].SetName("anything");
    // Run directly and not through CreateTable, so what follows is the work of the check alone on
    // the caller's own design.
    cursor->CheckTableDefinition(design, false);
    EXPECT_EQ(design.Fields[0].Name().str(), "Name");
    EXPECT_EQ(design.Fields[1].DeclaredSize(), 0);
    EXPECT_EQ(design.Fields[7].Decimals(), 0);
    EXPECT_EQ(design.Fields[6].Decimals(), 2);
    EXPECT_EQ(design.Fields[6].DecimalsCopy(), 2);
    // Each value after the record header and the null byte of the one before.
    EXPECT_EQ(design.Fields[0].Offset(), 25);
    // An offset points at a field's null flag byte, with the value behind it. Name starts at 25
    // and takes 1 + 21 bytes, so Days starts at 47; Days takes 1 + 4, so Notes starts at 52.
    EXPECT_EQ(design.Fields[1].Offset(), 25 + 21 + 1);
    EXPECT_EQ(design.Fields[2].Offset(), 47 + 4 + 1);
    EXPECT_EQ(design.Indexes[kPrimaryIndexSlot].KeyFieldCount(), 1);
    // The full text index has a fixed name, and whatever the caller set is replaced without an
    // error.
    EXPECT_EQ(design.Indexes[kTextIndexSlot].Name().str(), "Sys Text");
}

// The check does no rounding itself. A page size of 1020 is refused here, while the same value
// passes through CreateTable, which rounds it to 1024 first.
TEST(TableDefinitionChecks, PageAndBlockSizesAreCheckedAsGiven) {
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave", true);
    TTableDesign design = BaseDesign();
    design.Options.BlobBlockSize = 60;
    EXPECT_EQ(RaisedBy([&] { cursor->CheckTableDefinition(design, false); }).Code, ZELTRA_BLOBLIMIT);
    // The block size has to be made valid before the page size is tested, or the BLOB error could
    // be raised again and hide the page size error.
    design.Options.BlobBlockSize = 512;
    design.Options.IndexPageSize = 1020;
    EXPECT_EQ(RaisedBy([&] { cursor->CheckTableDefinition(design, false); }).Code, ZELTRA_INDEXLIMIT);
}

TEST(TableDefinitionChecks, DefaultPageSizeFollowsTheLargestKey) {
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave", true);
    struct TPageCase {
        std::initializer_list<int16_t> Key;
        bool Unique;
        int32_t PageSize;
    };
    // Name 21 + 1, a string of 500 is 502 bytes with its null flag.
    for (const TPageCase& c : {TPageCase{{1}, true, 4096}, TPageCase{{4}, true, 8192},
                               TPageCase{{4, 1}, false, 16384}, TPageCase{{4}, false, 8192}}) {
        // A fresh design each time leaves the key under test in slot 1 with just the 22-byte
        // primary key beside it, so no longer key from an earlier round can influence the result.
        TTableDesign design = BaseDesign();
        AddSecondary(design, Index("Key", c.Key, c.Unique));
        // The keys are 22, 502, 528 and 506 bytes long, in the order listed. The third is 502 + 22
        // + 4 and needs 16384, while 506 still fits 8192, so the step between those sizes lies
        // above 506 and no higher than 528.
        EXPECT_EQ(cursor->GetDefaultIndexPageSize(design.Fields, design.IndexCount, design.Indexes),
                  c.PageSize);
    }
    // A field number below -2 names no field: the design error, never a definition read through nothing.
    TTableDesign design = BaseDesign();
    AddSecondary(design, Index("Minus", {-3}));
    EXPECT_EQ(RaisedBy([&] {
                  cursor->GetDefaultIndexPageSize(design.Fields, design.IndexCount, design.Indexes);
              }).Code,
              ZELTRA_INVALIDIDXDESC);
}

TEST(TableCreation, RefusesWhatTheCursorCannotDo) {
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    // Without the second argument the cursor is not exclusive, and creation is refused for that
    // before anything else is at fault.
    std::unique_ptr<TDataCursor> shared = database.NewCursor("Leave");
    TTableDesign design = BaseDesign();
    EXPECT_EQ(RaisedBy([&] { shared->CreateTable(design, false); }).Code, ZELTRA_NEEDEXCLACCESS);
    // Exclusive access is granted first so that the read-only setting is the remaining reason to
    // refuse.
    shared->Exclusive = true;
    shared->ReadOnly = true;
    EXPECT_EQ(RaisedBy([&] { shared->CreateTable(design, false); }).Code, ZELTRA_OSEACCES);

    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave", true);
    // Passing true keeps the new table open in this cursor, which the next two refusals need.
    cursor->CreateTable(design, true);
    EXPECT_TRUE(cursor->Active());
    EXPECT_EQ(RaisedBy([&] { cursor->CreateTable(design, false); }).Code, ZELTRA_TABLEOPEN);
    EXPECT_EQ(RaisedBy([&] { cursor->SetTableName("Other"); }).Code, ZELTRA_TABLEOPEN);
    // Closing gets past the "table open" refusal, so the next attempt reaches the check for an
    // existing table.
    cursor->CloseCursor();

    const TRaised exists = RaisedBy([&] { cursor->CreateTable(design, false); });
    EXPECT_EQ(exists.Code, ZELTRA_TABLEEXISTS);
    EXPECT_NE(exists.Message.find("Leave"), std::string::npos);
    design.Options.Overwrite = true;
    // Drops Amount, which no index uses, so the design stays valid. The field count of 6 then
    // shows that the old table of 7 fields was really replaced.
    design.Fields.pop_back();
    cursor->CreateTable(design, true);
    EXPECT_EQ(cursor->FieldCount(), 6);
}

TEST(TableCreation, StoresTheFullTextParametersItWasGiven) {
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    std::unique_ptr<TDataCursor> creator = database.NewCursor("Leave", true);
    std::unique_ptr<TDataCursor> reader = database.NewCursor("Leave");
    TTableDesign design = BaseDesign();
    creator->CreateTable(design, false);
    reader->OpenCursor();
    // The design said nothing about stop words, so these 22 are the defaults; the character sets
    // read next are kept for comparison with the second table.
    EXPECT_EQ(reader->GetTextIndexStopWords().Count(), 22);
    const TCharSet defaultSpaces = reader->GetTextIndexSpaceChars();
    const TCharSet defaultIncludes = reader->GetTextIndexIncludeChars();
    // The reader must let go of the table before the creator, which works exclusively, can replace
    // it.
    reader->CloseCursor();

    design.Options.Overwrite = true;
    // An empty list is a choice and differs from leaving the option unset: it must be stored as no
    // stop words, not turned back into the 22 defaults.
    design.Options.TextIndexStopWords = std::vector<std::string>{};
    design.Options.TextIndexIncludeChars = TextToCharSet("-'");
    creator->CreateTable(design, true);
    EXPECT_EQ(creator->GetTextIndexStopWords().Count(), 0);
    creator->CloseCursor();
    reader->OpenCursor();
    EXPECT_EQ(reader->GetTextIndexStopWords().Count(), 0);
    // The space characters were not given, so they must still be the defaults although the include
    // characters beside them changed.
    EXPECT_EQ(reader->GetTextIndexSpaceChars(), defaultSpaces);
    EXPECT_NE(reader->GetTextIndexIncludeChars(), defaultIncludes);
    // The text comes back in character code order, not in the order given: the apostrophe is 39
    // and the hyphen 45, so "-'" returns as "'-".
    EXPECT_EQ(CharSetToText(reader->GetTextIndexIncludeChars()), "'-");
}

TEST(TableCreation, StoresFieldsNumberedByTheirPlaceAndIndexesFollow) {
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    std::unique_ptr<TDataCursor> creator = database.NewCursor("Leave", true);
    TTableDesign design;
    // The numbers 10 and 20 are valid but do not match the positions. Storing must turn them into
    // 1 and 2 and carry the index descriptors along, so the primary key on 20 becomes a key on
    // field 2.
    design.Fields = {Field(10, "Name", fieldtype::String, 20), Field(20, "Days", fieldtype::Integer)};
    design.Indexes[kPrimaryIndexSlot] = Index("", {20}, true);
    design.Indexes[kTextIndexSlot] = Index("", {10});
    creator->CreateTable(design, false);

    // Verification at open wants each field numbered by its place.
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave");
    cursor->OpenCursor();
    EXPECT_EQ(cursor->FieldDefs()[0].FieldNumber(), 1);
    EXPECT_EQ(cursor->FieldDefs()[1].FieldNumber(), 2);
    // Had the key kept the number 20, or been mapped by position in the key, it would not lead to
    // Days.
    EXPECT_EQ(cursor->KeyLayout().Fields[0].Def->Name().str(), "Days");
    EXPECT_TRUE(cursor->IsTextIndexedField(1));
    EXPECT_FALSE(cursor->IsTextIndexedField(2));
}

TEST(ResultFieldLists, ComputedFieldsTakePlacesAfterTheStoredRecord) {
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    cursortest::CreateLeave(database, {{"Smith", 3}});
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave");
    // Set before opening in each test here that goes on to replace the field list of a cursor.
    cursor->ResultCursor = true;
    cursor->OpenCursor();
    const uint16_t stored = cursor->RecordSize();
    EXPECT_EQ(cursor->FieldDefs()[0].QualifiedName().str(), "");
    EXPECT_EQ(cursor->FieldDefs()[0].OriginFieldNumber(), 1);

    // A copy is needed because the list is edited and handed back to the cursor that owns the
    // original.
    std::vector<TFieldDefinition> defs(cursor->FieldDefs().begin(), cursor->FieldDefs().end());
    defs.push_back(Field(3, "Twice", fieldtype::Integer));
    defs.back().SetCalculated(true);
    defs.push_back(Field(4, "Label", fieldtype::String, 10));
    defs.back().SetCalculated(true);
    std::vector<TFieldDefinition> bad = defs;
    // Gives Label the name of the computed field before it. The refusal must leave the cursor's
    // own list alone, which the field count of 2 confirms.
    bad[3].SetName("Twice");
    EXPECT_EQ(RaisedBy([&] { cursor->SetFieldDefs(bad); }).Code, ZELTRA_INVALIDFIELDNAME);
    EXPECT_EQ(cursor->FieldCount(), 2);

    cursor->SetFieldDefs(defs);
    EXPECT_TRUE(cursor->HasComputedFields());
    EXPECT_EQ(cursor->FieldDefs()[2].Offset(), stored);
    // Twice takes 4 + 1 bytes right after the stored record, so Label starts 5 further on. Label
    // takes 10 + 1 + 1 = 12, which makes the whole record 17 bytes longer than the stored one.
    EXPECT_EQ(cursor->FieldDefs()[3].Offset(), stored + 5);
    EXPECT_EQ(cursor->RecordSize(), stored + 5 + 12);
    // Preparing the list again must not add the 17 bytes of the computed fields a second time.
    cursor->PrepareFieldDefs();
    EXPECT_EQ(cursor->RecordSize(), stored + 5 + 12);
    EXPECT_EQ(cursor->FieldDefs()[3].QualifiedName().str(), "Leave.Label");
    EXPECT_EQ(cursor->FieldDefs()[0].OriginDatabase().str(), database.Database().Directory().str());
}

TEST(RecordHash, CoversTheWholeImageOfAPlainTableAndNoHiddenResultColumn) {
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    cursortest::CreateLeave(database, {});
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave");
    cursor->OpenCursor();
    const TFieldDefinition days = cursor->FieldDefs()[1];
    std::vector<uint8_t> image(cursor->RecordSize(), 0);
    // The byte at the offset is the field's null flag and the value starts one byte later, so the
    // change below alters the value of Days and leaves its flag alone.
    image[days.Offset()] = 1;
    const TMD5Digest plain = cursor->CalcRecordHash(image);
    EXPECT_EQ(plain, cursor->Table()->DataFile().CalcRecordHash(image));
    image[days.Offset() + 1] = 7;
    EXPECT_NE(cursor->CalcRecordHash(image), plain);
    cursor->CloseCursor();

    cursor->ResultCursor = true;
    cursor->OpenCursor();
    std::vector<TFieldDefinition> defs(cursor->FieldDefs().begin(), cursor->FieldDefs().end());
    // Days still holds 7 in the image when the first hash with the hidden column is taken;
    // changing it to 9 must then make no difference.
    defs[1].SetHidden(true);
    cursor->SetFieldDefs(defs);
    const TMD5Digest withHidden = cursor->CalcRecordHash(image);
    image[days.Offset() + 1] = 9;
    EXPECT_EQ(cursor->CalcRecordHash(image), withHidden);
    // The counterpart to the hidden column: a change in a visible one must still show, otherwise a
    // hash that ignored its input would pass.
    image[cursor->FieldDefs()[0].Offset() + 1] = 'A';
    EXPECT_NE(cursor->CalcRecordHash(image), withHidden);
}

// A cursor works out where its hashed fields end at its first hash and not
// again while its field list stays; each change of the list (a hidden
// column, a computed one placed after the record, the table's own list
// again on a new open) is hashed by the list it became.
TEST(RecordHash, WorksOutWhereTheHashedFieldsEndOnceForEachFieldList) {
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    cursortest::CreateLeave(database, {});
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave");
    cursor->ResultCursor = true;
    cursor->OpenCursor();
    const std::size_t size = cursor->Table()->DataFile().GetRecordSize();
    // The 16 spare bytes leave room for the computed integer added later, which is placed behind
    // the stored record and needs 5.
    std::vector<uint8_t> image(cursor->RecordSize() + 16, 0);
    std::vector<uint8_t> scratch(size);
    // Computes the expected hash straight from a field list, without the cursor and whatever it
    // remembers. The image is captured by reference, so each call sees its current bytes.
    const auto hashedAs = [&](std::span<const TFieldDefinition> fields) {
        return RecordImageHash(image, size, fields, true, scratch);
    };
    const std::vector<TFieldDefinition> table(cursor->FieldDefs().begin(), cursor->FieldDefs().end());
    // The counter is compared with this starting value, so the test does not depend on what
    // opening the cursor may have added to it.
    const uint32_t before = cursor->HashLayoutsFound();
    for (uint8_t name = 'A'; name < 'E'; ++name) {
        image[table[0].Offset()] = 1;
        image[table[0].Offset() + 1] = name;
        EXPECT_EQ(cursor->CalcRecordHash(image), hashedAs(table));
    }
    // Four different images were hashed under one field list, and the layout was worked out once.
    EXPECT_EQ(cursor->HashLayoutsFound(), before + 1);

    std::vector<TFieldDefinition> hidden = table;
    hidden[1].SetHidden(true);
    cursor->SetFieldDefs(hidden);
    image[table[1].Offset()] = 1;
    image[table[1].Offset() + 1] = 7;
    // Makes sure the two lists really give different hashes for this image; without that, a cursor
    // still using the old layout would pass the next line.
    EXPECT_NE(hashedAs(hidden), hashedAs(table));
    EXPECT_EQ(cursor->CalcRecordHash(image), hashedAs(hidden));
    EXPECT_EQ(cursor->CalcRecordHash(image), hashedAs(hidden));
    EXPECT_EQ(cursor->HashLayoutsFound(), before + 2);

    std::vector<TFieldDefinition> computed = table;
    computed.push_back(Field(3, "Twice", fieldtype::Integer));
    computed.back().SetCalculated(true);
    cursor->SetFieldDefs(computed);
    // Read back from the cursor because SetFieldDefs is what assigns the computed field its
    // offset.
    std::vector<TFieldDefinition> placed(cursor->FieldDefs().begin(), cursor->FieldDefs().end());
    image[placed[2].Offset()] = 1;
    image[placed[2].Offset() + 1] = 9;
    EXPECT_EQ(cursor->CalcRecordHash(image), hashedAs(placed));
    // The bytes written into Twice lie beyond the stored record, so the hash equals that of the
    // table's own list.
    EXPECT_EQ(cursor->CalcRecordHash(image), hashedAs(table));
    EXPECT_EQ(cursor->HashLayoutsFound(), before + 3);

    // Going back to a list used earlier counts as a change too. This hash and the one after
    // reopening each work out the layout again, which takes the count from 3 to 5.
    cursor->SetFieldDefs(hidden);
    EXPECT_EQ(cursor->CalcRecordHash(image), hashedAs(hidden));
    cursor->CloseCursor();
    cursor->OpenCursor();
    EXPECT_EQ(cursor->CalcRecordHash(image), hashedAs(table));
    EXPECT_EQ(cursor->HashLayoutsFound(), before + 5);
}

}  // namespace
}  // namespace zeltra
