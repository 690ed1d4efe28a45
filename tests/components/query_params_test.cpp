// Query parameters: the script scanner that finds markers and splits
// statements, the shared value of one name used twice, the type rules of
// values, and the engine form of parameters byte by byte, with its refusals
// made before anything is written and its way back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/support/component_fixture.h"
#include "engine/components/query_params.h"
#include "engine/foundation/values/field_type_codes.h"
#include "platform/rtl/bcd_conversion.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

using componenttest::MessageOf;
using dataset::Variant;

// Entries are taken from the base collection rather than with params[i], because params[i] gives
// the one shared object for a repeated name. Read this way, each marker shows the name it was
// written with, in order of appearance.
std::vector<std::string> Names(const TZELTRAParams& params) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < params.Count(); ++i)
        names.push_back(static_cast<const TZELTRAParam*>(params.TCollection::Items(i))->Name());
    return names;
}

// One script, the text its first statement must become with markers turned into question marks,
// and the marker names in order, repeats included.
struct ScanCase {
    const char* sql;
    const char* text;
    std::vector<std::string> names;
};

TEST(SqlScriptScanner, MarkersStandOnlyOutsideStringsNamesAndComments) {
    // A doubled quote does not end a string, so the :a after 'it''s stays text. Quoted and
    // bracketed marker names may hold blanks, and "" inside one stands for a single quote mark. A
    // lone colon becomes a question mark but adds no name, so the two can differ in number. The
    // semicolon that ends a statement is dropped, while blanks and comments up to the next
    // statement stay with the one before: the update keeps "  -- tail\r\n  ". Semicolons inside
    // strings, brackets or comments end nothing.
    const ScanCase cases[] = {
        {"select ':a', \":b\", [:c] from t", "select ':a', \":b\", [:c] from t", {}},
        {"select 'it''s :a' from t where x = :x", "select 'it''s :a' from t where x = ?", {"x"}},
        {"select a -- :d\r\nfrom t /* :e ; */ where b = :f",
         "select a -- :d\r\nfrom t /* :e ; */ where b = ?",
         {"f"}},
        {"where a = :\"a b\" and b = :[c d]", "where a = ? and b = ?", {"a b", "c d"}},
        {"where a = :\"say \"\"hi\"\"\"", "where a = ?", {"say \"hi\""}},
        {"set Days = -:EmpID", "set Days = -?", {"EmpID"}},
        {"where a = :x or b = :x", "where a = ? or b = ?", {"x", "x"}},
        {"where a = : and b = :$n@1!", "where a = ? and b = ?", {"$n@1!"}},
        {"update t set a=1;  -- tail\r\n  select 2", "update t set a=1  -- tail\r\n  ", {}},
        {"select ';' from [a;b]; x", "select ';' from [a;b] ", {}},
    };
    // A new position for each case makes the scan start at the beginning, so only the first
    // statement of a script is compared.
    for (const ScanCase& c : cases) {
        TZELTRAParams params;
        TScanPosition position;
        EXPECT_EQ(params.ParseSQL(c.sql, position, true), c.text) << c.sql;
        EXPECT_EQ(Names(params), c.names) << c.sql;
    }
}

// One position object goes through all the calls, and each call resumes where the last one
// stopped. The script must therefore stay the same between calls, and the expected rows must stand
// in script order.
TEST(SqlScriptScanner, StatementsReportTheLineAndColumnTheyStartAt) {
    const std::string script = "select 1;\r\n\r\n      select 2;  select 3;\nselect\n4";
    TZELTRAParams params;
    TScanPosition position;
    struct Expected {
        const char* text;
        int32_t line, column;
    };
    // The third line has six blanks, so "select 2" starts at column 7. Its nine characters with
    // the semicolon end at column 15 and two blanks follow, which puts "select 3" at column 18. A
    // statement's start is its first word, as the blanks before it belong to the text of the
    // statement before.
    const Expected expected[] = {
        {"select 1\r\n\r\n      ", 1, 1}, {"select 2  ", 3, 7}, {"select 3\n", 3, 18}, {"select\n4", 4, 1}};
    for (const Expected& e : expected) {
        EXPECT_EQ(params.ParseSQL(script, position, false), e.text);
        EXPECT_EQ(position.StartLine, e.line) << e.text;
        EXPECT_EQ(position.StartColumn, e.column) << e.text;
    }
    EXPECT_EQ(position.Position, static_cast<int32_t>(script.size()) + 1);
    EXPECT_EQ(position.Line, 5);
    EXPECT_EQ(position.Column, 2);
}

// Names match without regard to case, so :a and :A are one parameter. Count still gives 2, one for
// each marker, while both indexes lead to the same object: the 7 written through index 1 is read
// through index 0.
TEST(QueryParams, OneNameTwiceSharesOneValue) {
    TZELTRAParams params;
    TScanPosition position;
    params.ParseSQL("select * from t where a = :a or b = :A", position, true);
    ASSERT_EQ(params.Count(), 2);
    params[1].SetAsInteger(7);
    EXPECT_EQ(params[0].AsInteger(), 7);
    EXPECT_EQ(&params[0], &params[1]);
    EXPECT_EQ(params.FindParam("A"), params.FindParam("a"));
    EXPECT_EQ(MessageOf([&] { params.ParamByName("b"); }), "Parameter 'b' not found");

    // In the engine form both markers carry the value.
    TParamBlock block = params.BuildParamDefs();
    ASSERT_EQ(block.Definitions.size(), 2u);
    // Each marker has its own definition and slot, so the shared value is written twice. A slot is
    // a presence byte at the definition's offset, followed by the value in little-endian order.
    for (const TFieldDefinition& def : block.Definitions) {
        EXPECT_EQ(block.Buffer[def.Offset()], 1);
        EXPECT_EQ(rtl::LoadLE<int32_t>(&block.Buffer[def.Offset() + 1u]), 7);
    }
}

TEST(QueryParams, ATypeComesFromTheValueOnlyWhenThereIsNone) {
    struct Case {
        Variant value;
        dataset::TFieldType type;
    };
    // The types do not follow width alone: uint8_t widens to ftSmallint, but int8_t has no type of
    // its own and stays ftUnknown. Currency becomes ftBCD, not ftCurrency.
    const Case cases[] = {
        {Variant(int16_t{1}), dataset::ftSmallint}, {Variant(uint8_t{1}), dataset::ftSmallint},
        {Variant(1), dataset::ftInteger},           {Variant(uint32_t{1}), dataset::ftInteger},
        {Variant(1.5f), dataset::ftFloat},          {Variant(1.5), dataset::ftFloat},
        {Variant(rtl::Currency{}), dataset::ftBCD}, {Variant::FromDate(45000), dataset::ftDateTime},
        {Variant("x"), dataset::ftString},          {Variant(true), dataset::ftBoolean},
        {Variant(uint16_t{1}), dataset::ftWord},    {Variant(int64_t{1}), dataset::ftLargeint},
        {Variant(int8_t{1}), dataset::ftUnknown},   {Variant::Null(), dataset::ftUnknown},
    };
    for (const Case& c : cases) {
        TZELTRAParams params;
        TZELTRAParam& param = *params.Add();
        param.SetValue(c.value);
        EXPECT_EQ(param.DataType(), c.type) << c.value.TypeName();
        // Bound tells that a value was given, even a null one or one that yields no type, so it
        // can't stand in for a null check.
        EXPECT_TRUE(param.Bound());
    }

    TZELTRAParams params;
    TZELTRAParam& param = *params.Add();
    param.SetName("p");
    param.SetValue(Variant("x"));
    // A null has no type to offer, so the ftString taken from "x" must survive it.
    param.SetValue(Variant::Null());
    EXPECT_EQ(param.DataType(), dataset::ftString);
    EXPECT_TRUE(param.IsNull());
    EXPECT_TRUE(param.Bound());

    // The type set after the value clears it; the value set after the type stays.
    param.SetValue(Variant(5));
    param.SetDataType(dataset::ftInteger);
    EXPECT_TRUE(param.IsNull());
    // The first parameter's slot starts at offset 0, so byte 0 of the buffer is its presence byte:
    // 0 for null, 1 for a value.
    EXPECT_EQ(params.BuildParamDefs().Buffer[0], 0);
    param.SetValue(Variant(5));
    EXPECT_EQ(params.BuildParamDefs().Buffer[0], 1);

    param.SetAsBoolean(true);
    EXPECT_EQ(param.AsString(), "True");
    // A cleared parameter reads as 0 or as empty text instead of raising, so only IsNull tells it
    // from a real zero.
    param.Clear();
    EXPECT_EQ(param.AsInteger(), 0);
    EXPECT_EQ(param.AsString(), "");
}

// The one parameter's definition and the bytes of its value.
struct OneSlot {
    TParamBlock block;
    const TFieldDefinition& Def() const { return block.Definitions.at(0); }
    uint8_t Presence() const { return block.Buffer.at(0); }
    // Everything after the presence byte counts as the value, which holds only while the block has
    // a single parameter.
    std::vector<uint8_t> Value() const { return {block.Buffer.begin() + 1, block.Buffer.end()}; }
};

// The block is returned by value and used after the parameters are gone, so a test can look at it
// without keeping them alive.
OneSlot Build(const std::function<void(TZELTRAParam&)>& set) {
    TZELTRAParams params;
    TZELTRAParam& param = *params.Add();
    param.SetName("P");
    set(param);
    return {params.BuildParamDefs()};
}

// The width of the result is the width of T, so callers name the type outright: LE<int16_t>(1)
// gives the two bytes 1, 0 that a boolean takes.
template <typename T>
std::vector<uint8_t> LE(T value) {
    std::vector<uint8_t> bytes(sizeof(T));
    rtl::StoreLE<T>(bytes.data(), value);
    return bytes;
}

TEST(ParamBlock, EachTypeHasItsSizeAndRecordForm) {
    // The moment has both a day and a time of day, so the date and time cases show that each
    // stores its own half and drops the other.
    const rtl::TDateTime moment = rtl::EncodeDate(2024, 1, 31) + rtl::EncodeTime(12, 30, 0, 0);
    const rtl::TTimeStamp stamp = rtl::DateTimeToTimeStamp(moment);
    struct Case {
        const char* what;
        std::function<void(TZELTRAParam&)> set;
        uint8_t type, subType;
        std::vector<uint8_t> value;
    };
    // A raw currency of 12345 is 1.2345, since the raw number counts ten-thousandths; it goes as a
    // double marked by the money subtype. The text "ab " loses its trailing blank, but its slot
    // keeps the full length plus a closing zero, hence a, b, 0, 0. Bytes go as they are, with no
    // closing zero.
    const Case cases[] = {
        {"smallint", [](TZELTRAParam& p) { p.SetAsSmallInt(-2); }, fieldtype::SmallInt, 0, LE<int16_t>(-2)},
        {"word", [](TZELTRAParam& p) { p.SetAsWord(65535); }, fieldtype::Word, 0, LE<uint16_t>(65535)},
        {"boolean", [](TZELTRAParam& p) { p.SetAsBoolean(true); }, fieldtype::Boolean, 0, LE<int16_t>(1)},
        {"integer", [](TZELTRAParam& p) { p.SetAsInteger(70000); }, fieldtype::Integer, 0,
         LE<int32_t>(70000)},
        {"largeint", [](TZELTRAParam& p) { p.SetAsLargeInt(1LL << 40); }, fieldtype::LargeInt, 0,
         LE<int64_t>(1LL << 40)},
        {"float", [](TZELTRAParam& p) { p.SetAsFloat(2.5); }, fieldtype::Float, 0, LE<double>(2.5)},
        {"currency", [](TZELTRAParam& p) { p.SetAsCurrency(rtl::Currency::FromRaw(12345)); },
         fieldtype::Float, fieldsubtype::Money, LE<double>(1.2345)},
        {"date", [&](TZELTRAParam& p) { p.SetAsDate(moment); }, fieldtype::Date, 0, LE<int32_t>(stamp.Date)},
        {"time", [&](TZELTRAParam& p) { p.SetAsTime(moment); }, fieldtype::Time, 0, LE<int32_t>(stamp.Time)},
        {"datetime", [&](TZELTRAParam& p) { p.SetAsDateTime(moment); }, fieldtype::Timestamp, 0,
         LE<double>(rtl::TimeStampToMSecs(stamp))},
        {"string", [](TZELTRAParam& p) { p.SetAsString("ab "); }, fieldtype::String, 0, {'a', 'b', 0, 0}},
        {"bytes",
         [](TZELTRAParam& p) {
             // The type must come before the value, because setting a type clears the value
             // already there.
             p.SetDataType(dataset::ftBytes);
             p.SetValue(Variant::Bytes({1, 2, 3}));
         },
         fieldtype::Bytes,
         0,
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        const OneSlot slot = Build(c.set);
        EXPECT_EQ(slot.Def().FieldType(), c.type) << c.what;
        EXPECT_EQ(slot.Def().SubType(), c.subType) << c.what;
        // The storage size leaves out the presence byte, so it equals the value's length and not
        // the length of the slot.
        EXPECT_EQ(slot.Def().StorageSize(), c.value.size()) << c.what;
        EXPECT_EQ(slot.Def().FieldNumber(), 1) << c.what;
        EXPECT_EQ(slot.Def().Name().str(), "P") << c.what;
        EXPECT_EQ(slot.Presence(), 1) << c.what;
        EXPECT_EQ(slot.Value(), c.value) << c.what;
    }

    // The raw -98765 is -9.8765, so four decimals are recorded. The size is 34 bytes whatever the
    // number's length.
    const OneSlot bcd = Build([](TZELTRAParam& p) { p.SetAsBCD(rtl::Currency::FromRaw(-98765)); });
    EXPECT_EQ(bcd.Def().FieldType(), fieldtype::BCD);
    EXPECT_EQ(bcd.Def().StorageSize(), 34);
    EXPECT_EQ(bcd.Def().DecimalsCopy(), 4);
    EXPECT_EQ(bcd.Def().Decimals(), 4);
    std::vector<uint8_t> expected(34);
    rtl::CurrencyToStoredBcd(4, expected.data(), rtl::Currency::FromRaw(-98765));
    EXPECT_EQ(bcd.Value(), expected);
}

TEST(ParamBlock, BlankTextIsNullUnlessFixedAndLongTextGoesAsAMemo) {
    const OneSlot blank = Build([](TZELTRAParam& p) { p.SetAsString("   "); });
    EXPECT_EQ(blank.Presence(), 0);
    // The slot is sized from the text as given, three blanks and a closing zero, even though the
    // value goes as null.
    EXPECT_EQ(blank.Def().StorageSize(), 4);

    const OneSlot fixed = Build([](TZELTRAParam& p) {
        p.SetDataType(dataset::ftFixedChar);
        p.SetValue(Variant("   "));
    });
    EXPECT_EQ(fixed.Presence(), 1);
    EXPECT_EQ(fixed.Def().SubType(), fieldsubtype::FixedChar);
    EXPECT_EQ(fixed.Value(), (std::vector<uint8_t>{' ', ' ', ' ', 0}));

    // 512 characters is the longest text that stays inline; with its closing zero it takes 513
    // bytes. One character more turns it into a memo.
    const OneSlot inline512 = Build([](TZELTRAParam& p) { p.SetAsString(std::string(512, 'x')); });
    EXPECT_EQ(inline512.Def().FieldType(), fieldtype::String);
    EXPECT_EQ(inline512.Def().StorageSize(), 513);

    const OneSlot memo = Build([](TZELTRAParam& p) { p.SetAsString(std::string(513, 'y')); });
    EXPECT_EQ(memo.Def().FieldType(), fieldtype::Blob);
    EXPECT_EQ(memo.Def().SubType(), fieldsubtype::Memo);
    EXPECT_EQ(memo.Def().StorageSize(), 8);
    EXPECT_EQ(memo.Presence(), 1);
    // A length and a handle into the block's copies, never an address.
    EXPECT_EQ(memo.Value(), (std::vector<uint8_t>{0x01, 0x02, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(memo.block.BlobValues.size(), 1u);
    EXPECT_EQ(memo.block.BlobValues[0], std::vector<uint8_t>(513, 'y'));

    // A null blob still takes an entry in BlobValues, so handles are counted over null blobs too.
    const OneSlot nullBlob = Build([](TZELTRAParam& p) { p.SetDataType(dataset::ftBlob); });
    EXPECT_EQ(nullBlob.Presence(), 0);
    EXPECT_EQ(nullBlob.block.BlobValues.size(), 1u);
}

TEST(ParamBlock, RefusalsComeBeforeAnythingIsWritten) {
    // Gives the message of the refusal, or empty text when the block is built, so an empty
    // expectation below means success.
    const auto failure = [](const std::function<void(TZELTRAParams&)>& fill) {
        TZELTRAParams params;
        fill(params);
        return MessageOf([&] { params.BuildParamDefs(); });
    };
    EXPECT_EQ(failure([](TZELTRAParams& p) { p.Add()->SetName("Untyped"); }),
              "No parameter type for parameter 'Untyped'");
    EXPECT_EQ(failure([](TZELTRAParams& p) {
                  TZELTRAParam& param = *p.Add();
                  param.SetName("C");
                  param.SetDataType(dataset::ftCursor);
              }),
              "Field 'C' is of an unsupported type");
    EXPECT_EQ(failure([](TZELTRAParams& p) {
                  // At five bytes a slot, 1024 integers need only 5120 bytes, so it is the count
                  // that refuses them and not the buffer limit.
                  for (int i = 0; i < 1024; ++i) p.Add()->SetAsInteger(i);
              }),
              "A statement takes at most 1023 parameters, not 1024");
    // 127 texts of 512 characters fill 65,278 bytes; one more does not fit 16-bit offsets.
    EXPECT_EQ(failure([](TZELTRAParams& p) {
                  for (int i = 0; i < 127; ++i) p.Add()->SetAsString(std::string(512, 'z'));
              }),
              "");
    // Each text takes 514 bytes: presence byte, 512 characters and closing zero. 128 of them make
    // 65792, the number in the message.
    EXPECT_EQ(failure([](TZELTRAParams& p) {
                  for (int i = 0; i < 128; ++i) p.Add()->SetAsString(std::string(512, 'z'));
              }),
              "The parameter values of a statement take 65792 bytes, at most 65535 are allowed");
    EXPECT_EQ(failure([](TZELTRAParams& p) {
                  // The largest count still allowed, to pin the limit from its other side.
                  for (int i = 0; i < 1023; ++i) p.Add()->SetAsInteger(i);
              }),
              "");
}

// The parameters cover inline values, both ways into a memo, a blank text and a typed null. Their
// order matters: the checks at the end find C and D by index and expect S to come first.
TEST(ParamBlock, LoadFromParamDefsGivesBackWhatWasBuilt) {
    TZELTRAParams params;
    const auto add = [&](const char* name) -> TZELTRAParam& {
        TZELTRAParam& param = *params.Add();
        param.SetName(name);
        return param;
    };
    const rtl::TDateTime day = rtl::EncodeDate(2024, 2, 29);
    add("S").SetAsSmallInt(-3);
    add("W").SetAsWord(40000);
    add("I").SetAsInteger(-70000);
    add("B").SetAsBoolean(true);
    add("F").SetAsFloat(0.25);
    add("C").SetAsCurrency(rtl::Currency::FromRaw(15000));
    add("D").SetAsBCD(rtl::Currency::FromRaw(-12345));
    add("Day").SetAsDate(day);
    add("At").SetAsTime(rtl::EncodeTime(8, 15, 0, 0));
    add("When").SetAsDateTime(day + rtl::EncodeTime(23, 59, 59, 999));
    add("L").SetAsLargeInt(-(1LL << 50));
    add("Text").SetAsString("Smith");
    add("Long").SetAsString(std::string(600, 'q'));
    add("Memo").SetAsMemo("notes");
    add("Blank").SetAsString(" ");
    add("Null").SetDataType(dataset::ftInteger);

    TParamBlock block = params.BuildParamDefs();
    TZELTRAParams loaded;
    // The loader gets a blob's bytes by handle. The span points into the block, so the block must
    // stay alive and unchanged during the load.
    loaded.LoadFromParamDefs(block.Definitions, block.Buffer, [&](uint32_t handle) {
        return std::span<const uint8_t>(block.BlobValues.at(handle));
    });
    ASSERT_EQ(loaded.Count(), params.Count());
    for (int32_t i = 0; i < params.Count(); ++i) {
        const TZELTRAParam& built = params[i];
        const TZELTRAParam& back = loaded[i];
        EXPECT_EQ(back.Name(), built.Name());
        // A blank text is not null in the parameters it was built from but comes back as null, so
        // it is the one entry where the two sides may differ.
        const bool blank = built.Name() == "Blank";
        EXPECT_EQ(back.IsNull(), built.IsNull() || blank) << built.Name();
        if (built.IsNull() || blank) continue;
        // A text too long to go inline comes back as the memo it went as.
        EXPECT_EQ(back.DataType(), built.Name() == "Long" ? dataset::ftMemo : built.DataType())
            << built.Name();
        EXPECT_EQ(back.AsString(), built.AsString()) << built.Name();
    }
    // C travelled as a double and D as BCD; both must return to the exact raw amount, 1.5 and
    // -1.2345, beyond what the text comparison shows.
    EXPECT_EQ(loaded[5].AsCurrency(), rtl::Currency::FromRaw(15000));
    EXPECT_EQ(loaded[6].AsCurrency(), rtl::Currency::FromRaw(-12345));

    // A slot outside its buffer is refused, not read.
    block.Definitions[0].SetOffset(static_cast<uint16_t>(block.Buffer.size()));
    EXPECT_EQ(MessageOf([&] { loaded.LoadFromParamDefs(block.Definitions, block.Buffer, {}); }),
              "Parameter 'S' lies outside its value buffer");
}

}  // namespace
}  // namespace zeltra
