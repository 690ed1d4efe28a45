// Every field type through the dataset and back: a value written with the
// bare cursor is read through its field (accessor and Value), written back
// through the field, and after the table is reopened from disk the cursor
// reads the same bytes. The native forms of the fields are the engine's, so
// nothing may change on the way.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "components/support/dataset_table.h"
#include "cursor/support/cursor_fixture.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/bcd_conversion.h"
#include "platform/rtl/date_time.h"

namespace zeltra {
namespace {

using cursortest::Field;
using dataset::TField;
namespace ft = fieldtype;
namespace fs = fieldsubtype;

// The bytes are the value's in-memory image, in the machine's own byte order, so T has to be
// trivially copyable. Callers name T where the width matters: Native<int16_t>(-12345) gives the
// two bytes of a small integer, while a plain literal would give four.
template <typename T>
std::vector<uint8_t> Native(T value) {
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Appends the zero that ends a stored string, so Text("Holvane") is 8 bytes long. That zero counts
// against the buffer the value is later copied into.
std::vector<uint8_t> Text(std::string_view text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// The value goes through the run-time library's own conversion into a 34-byte buffer, so the test
// doesn't spell out the packed layout. The decimals have to match those RoundTripFields gives the
// field: 2 for field 14 and 4 for field 15.
std::vector<uint8_t> Bcd(int64_t units, uint8_t decimals) {
    std::vector<uint8_t> bytes(34);
    rtl::CurrencyToStoredBcd(decimals, bytes.data(), rtl::Currency::FromUnits(units));
    return bytes;
}

// Takes the date part of the timestamp as a 32-bit number, which Native then turns into the four
// bytes the date cases store.
int32_t DayNumber(int year, int month, int day) {
    return rtl::DateTimeToTimeStamp(rtl::EncodeDate(year, month, day)).Date;
}

// Joins date and time into one millisecond count. Native deduces its type from what
// TimeStampToMSecs returns, so the width of the stored value follows that function.
std::vector<uint8_t> StampOf(rtl::TDateTime value) {
    return Native(rtl::TimeStampToMSecs(rtl::DateTimeToTimeStamp(value)));
}

// Field 1 is the key; the others one of each type.
std::vector<TFieldDefinition> RoundTripFields() {
    // Field numbers run from 1 without a gap and equal the position plus one. The rest of the test
    // relies on this when it indexes with field - 1, so a new field goes at the end, and the count
    // of 23 and the NULL loop have to follow.
    std::vector<TFieldDefinition> fields = {
        Field(1, "ID", ft::Integer),
        Field(2, "Str", ft::String, 20),
        Field(3, "Fixed", ft::String, 10, fs::FixedChar),
        Field(4, "Wide", ft::String, 10, fs::WideChar),
        Field(5, "Guid", ft::String, 38, fs::GUID),
        Field(6, "Small", ft::SmallInt),
        Field(7, "Int", ft::Integer),
        Field(8, "Wrd", ft::Word),
        Field(9, "Auto", ft::Integer, 0, fs::AutoInc),
        Field(10, "Large", ft::LargeInt),
        Field(11, "Bool", ft::Boolean),
        Field(12, "Flt", ft::Float),
        Field(13, "Money", ft::Float, 0, fs::Money),
        Field(14, "Bcd2", ft::BCD),
        Field(15, "Bcd4", ft::BCD),
        Field(16, "Day", ft::Date),
        Field(17, "Clock", ft::Time),
        Field(18, "Stamp", ft::Timestamp),
        Field(19, "Raw", ft::Bytes, 8),
        Field(20, "VarRaw", ft::VarBytes, 10),
        Field(21, "Blob", ft::Blob),
        Field(22, "Memo", ft::Blob, 0, fs::Memo),
        Field(23, "Pic", ft::Blob, 0, fs::Graphic),
    };
    // Index 13 is field 14 and index 14 is field 15. The decimals set here must agree with those
    // passed to Bcd in the cases.
    fields[13].SetDecimals(2);
    fields[14].SetDecimals(4);
    return fields;
}

// One value for one field. The stored bytes and the check state the same value twice, once in
// native form and once as the accessor should show it, so that an error in both directions of a
// conversion can't cancel out.
struct Case {
    const char* what;
    // The field number, counted from 1; it is also the selector between the BLOB path and the
    // plain path.
    int16_t field;
    // The value as the cursor takes it; empty is NULL (BLOBs: the value's bytes).
    std::vector<uint8_t> stored;
    // Runs on the open dataset before the value is written back. It may be left empty, and is then
    // skipped.
    std::function<void(const TField&)> check;
};

// The helpers work below the dataset, on bare cursors. Each call opens its own cursor and drops it
// on return, so no record image or position is carried from the write to a later read.
class DatasetRoundTrip : public componenttest::DatasetTest {
protected:
    // The table name has to be set before the cursor is opened. The caller owns the cursor, which
    // is built on the fixture's database and so must go before it.
    std::unique_ptr<TDataCursor> OpenCursor(const std::string& table) {
        auto cursor = std::make_unique<TDataCursor>(*database_->CoreDatabase());
        cursor->SetTableName(table);
        cursor->OpenCursor();
        return cursor;
    }
    // Field numbers start at 1 but the definitions are indexed from 0, hence the subtraction.
    static bool IsBlob(const TDataCursor& cursor, int16_t field) {
        return cursor.FieldDefs()[static_cast<std::size_t>(field - 1)].FieldType() == ft::Blob;
    }
    // Fills one record image with the key and a single field, then appends it. The other fields
    // stay as InitRecord left them, so InitRecord has to come before the first SetFieldValue.
    void WriteRow(const std::string& table, const Case& c) {
        auto cursor = OpenCursor(table);
        std::vector<uint8_t> image(cursor->RecordSize());
        cursor->InitRecord(image.data());
        // The key can be the same each time because each case gets a table of its own with one
        // row.
        const int32_t id = 1;
        cursor->SetFieldValue(1, image.data(), false, false, reinterpret_cast<const uint8_t*>(&id));
        // A BLOB is opened on the record image and its bytes put there, instead of going through
        // SetFieldValue. An empty value takes this path too and puts zero bytes.
        if (IsBlob(*cursor, c.field)) {
            cursor->OpenBlob(c.field, image, {.Mode = TBlobMode::ReadWrite});
            cursor->PutBlob(c.field, image, true, 0, c.stored);
        } else if (!c.stored.empty()) {
            // SetFieldValue gets a pointer without a length and reads as much as the field needs.
            // The zeroed 1024 bytes keep a short value, such as the 8 bytes of "Holvane" for a
            // 20-character field, from being read past its end.
            std::vector<uint8_t> value(1024, 0);
            std::copy(c.stored.begin(), c.stored.end(), value.begin());
            cursor->SetFieldValue(c.field, image.data(), false, false, value.data());
        }
        // Only now does the image become a row; the BLOB was put into the same image beforehand
        // and belongs to it.
        cursor->AppendRecord(image.data(), {});
    }
    // The field's bytes in the table's only row, "NULL" when it has none.
    std::vector<uint8_t> StoredBytes(const std::string& table, int16_t field) {
        // A fresh cursor reads what the table holds, not what an earlier cursor or the dataset
        // still has in its buffers.
        auto cursor = OpenCursor(table);
        std::vector<uint8_t> image(cursor->RecordSize());
        // The cursor is placed before the first row, so the following GetNextRecord fetches the
        // only one; 0 is its success result.
        cursor->SetToBegin();
        EXPECT_EQ(cursor->GetNextRecord(image.data()), 0);
        if (IsBlob(*cursor, field)) {
            // OpenBlob returns the BLOB's length, which sizes the buffer GetBlob then fills. The
            // bytes are copied out before FreeBlob lets the BLOB go. An empty BLOB comes back as
            // an empty vector and not as the NULL marker.
            std::vector<uint8_t> value(static_cast<std::size_t>(
                cursor->OpenBlob(field, image, {.Mode = TBlobMode::Read, .Temporary = true})));
            cursor->GetBlob(field, image, true, 0, value);
            cursor->FreeBlob(field, image, true);
            return value;
        }
        bool isNull = true;
        std::vector<uint8_t> value(1024, 0);
        cursor->GetFieldValue(field, image.data(), isNull, value.data());
        // The marker is four ordinary bytes, so a field holding exactly these four would look
        // NULL. None of the cases stores them.
        if (isNull) return {'N', 'U', 'L', 'L'};
        // Cuts the buffer to the field's full storage, not to the value's length, so the bytes
        // behind a short string's ending zero are compared as well.
        value.resize(cursor->FieldDefs()[static_cast<std::size_t>(field - 1)].StorageSize());
        return value;
    }
};

// Each case runs in its own table: write with the cursor, note the stored bytes, check and rewrite
// through the field, then read the bytes again. The comparison is against the bytes first read
// back, not against the case's literal, because storage may be longer than the value.
TEST_F(DatasetRoundTrip, EveryFieldTypeCrossesTheDatasetAndBackUnchanged) {
    using rtl::EncodeDate;
    using rtl::EncodeTime;
    // 102400 bytes. The memo check captures this string by reference, so it has to live as long as
    // the cases.
    const std::string hundredKilobytes(100 * 1024, 'm');
    // Many values sit at an edge: 65535 is the largest word, and 86399999 is the last millisecond
    // of a day (82800000 + 3540000 + 59000 + 999). The variable bytes begin with their length in
    // two bytes, 3 and 0, which AsString leaves out. The BLOB is compared with a string of
    // explicit length 4, since its first byte is zero and would end a plain literal.
    const Case cases[] = {
        {"string", 2, Text("Holvane"), [](const TField& f) { EXPECT_EQ(f.AsString(), "Holvane"); }},
        {"fixed char", 3, Text("AB        "),
         [](const TField& f) { EXPECT_EQ(f.AsString().substr(0, 2), "AB"); }},
        {"wide string", 4, {'H', 0, 'i', 0, 0, 0}, [](const TField& f) { EXPECT_FALSE(f.IsNull()); }},
        {"GUID", 5, Text("{12345678-1234-1234-1234-123456789ABC}"),
         [](const TField& f) { EXPECT_EQ(f.AsString(), "{12345678-1234-1234-1234-123456789ABC}"); }},
        {"small integer", 6, Native<int16_t>(-12345),
         [](const TField& f) { EXPECT_EQ(f.AsInteger(), -12345); }},
        {"integer", 7, Native<int32_t>(-2000000000),
         [](const TField& f) { EXPECT_EQ(f.AsInteger(), -2000000000); }},
        {"word", 8, Native<uint16_t>(65535), [](const TField& f) { EXPECT_EQ(f.AsInteger(), 65535); }},
        {"auto-increment", 9, Native<int32_t>(77), [](const TField& f) { EXPECT_GT(f.AsInteger(), 0); }},
        {"large integer", 10, Native<int64_t>(-9000000000000000000),
         [](const TField& f) { EXPECT_EQ(f.AsLargeInt(), -9000000000000000000); }},
        {"Boolean", 11, Native<int16_t>(1), [](const TField& f) { EXPECT_TRUE(f.AsBoolean()); }},
        {"float", 12, Native(-1.5e300), [](const TField& f) { EXPECT_EQ(f.AsFloat(), -1.5e300); }},
        {"money", 13, Native(1234.56), [](const TField& f) { EXPECT_EQ(f.AsFloat(), 1234.56); }},
        {"BCD, 2 decimals, negative", 14, Bcd(-12345600, 2),
         [](const TField& f) { EXPECT_EQ(f.AsCurrency(), rtl::Currency::FromUnits(-12345600)); }},
        {"BCD, 4 decimals", 15, Bcd(12345678, 4),
         [](const TField& f) { EXPECT_EQ(f.AsCurrency(), rtl::Currency::FromUnits(12345678)); }},
        {"date 0001-01-01", 16, Native(DayNumber(1, 1, 1)),
         [](const TField& f) { EXPECT_EQ(f.AsDateTime(), EncodeDate(1, 1, 1)); }},
        {"date 1899-12-29", 16, Native(DayNumber(1899, 12, 29)),
         [](const TField& f) { EXPECT_EQ(f.AsDateTime(), EncodeDate(1899, 12, 29)); }},
        {"date 2024-02-29", 16, Native(DayNumber(2024, 2, 29)),
         [](const TField& f) { EXPECT_EQ(f.AsDateTime(), EncodeDate(2024, 2, 29)); }},
        {"date 9999-12-31", 16, Native(DayNumber(9999, 12, 31)),
         [](const TField& f) { EXPECT_EQ(f.AsDateTime(), EncodeDate(9999, 12, 31)); }},
        {"time midnight", 17, Native<int32_t>(0), [](const TField& f) { EXPECT_EQ(f.AsDateTime(), 0.0); }},
        {"time 23:59:59.999", 17, Native<int32_t>(86399999),
         [](const TField& f) { EXPECT_NEAR(f.AsDateTime(), EncodeTime(23, 59, 59, 999), 1e-9); }},
        {"timestamp with milliseconds", 18, StampOf(EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 678)),
         [](const TField& f) {
             // One millisecond is about 1.16e-8 of a day, so this tolerance absorbs floating-point
             // rounding but still fails on a value that is one millisecond off.
             EXPECT_NEAR(f.AsDateTime(), EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 678), 1e-8);
         }},
        {"timestamp before 1899", 18, StampOf(EncodeDate(1850, 6, 1) + EncodeTime(6, 0, 0, 1)),
         [](const TField& f) { EXPECT_LT(f.AsDateTime(), 0.0); }},
        {"bytes",
         19,
         {1, 2, 3, 4, 5, 6, 7, 8},
         [](const TField& f) { EXPECT_EQ(f.AsString(), "\1\2\3\4\5\6\7\10"); }},
        {"variable bytes",
         20,
         {3, 0, 'a', 'b', 'c'},
         [](const TField& f) { EXPECT_EQ(f.AsString(), "abc"); }},
        {"BLOB",
         21,
         {0, 1, 2, 255},
         [](const TField& f) { EXPECT_EQ(f.AsString(), std::string("\0\1\2\377", 4)); }},
        {"memo, empty", 22, {}, [](const TField& f) { EXPECT_EQ(f.AsString(), ""); }},
        {"memo, 100 KB", 22, std::vector<uint8_t>(hundredKilobytes.begin(), hundredKilobytes.end()),
         [&](const TField& f) { EXPECT_EQ(f.AsString(), hundredKilobytes); }},
        {"graphic", 23, {'G', 'I', 'F', '8'}, [](const TField& f) { EXPECT_EQ(f.AsString(), "GIF8"); }},
    };
    // Gives each run its own table name, RoundTrip1, RoundTrip2 and so on, across both the cases
    // and the NULL loop.
    int tableNo = 0;
    // An ASSERT inside this lambda leaves only the lambda, so the next case still runs. For the
    // same reason the lambda must return nothing.
    auto roundTrip = [&](const Case& c) {
        SCOPED_TRACE(c.what);
        const std::string table = "RoundTrip" + std::to_string(++tableNo);
        componenttest::CreateTable(*database_, table, RoundTripFields());
        WriteRow(table, c);
        const std::vector<uint8_t> before = StoredBytes(table, c.field);
        const bool isNull = before == std::vector<uint8_t>{'N', 'U', 'L', 'L'};
        // Only a plain field with no stored bytes reads as NULL. Fields 21 to 23 are BLOBs, where
        // no bytes means an empty value, so the empty memo is expected not to be NULL.
        EXPECT_EQ(isNull, c.stored.empty() && c.field < 21);
        {
            // The block ends the dataset's life before the bytes are read again, so the last
            // comparison sees the table and not an open dataset.
            componenttest::TTestTable dataSet(*database_, table);
            dataSet.Open();
            ASSERT_EQ(dataSet.Fields().Count(), 23);
            TField& field = *dataSet.Fields().Fields(c.field - 1);
            EXPECT_EQ(field.FieldName(),
                      RoundTripFields()[static_cast<std::size_t>(c.field - 1)].Name().str());
            if (c.check) c.check(field);
            // The value is taken before Edit, while the dataset is still browsing the stored row,
            // and then set unchanged.
            const dataset::Variant value = field.Value();
            dataSet.Edit();
            // A read-only field can't be set. The row is still edited and posted, so its bytes
            // must survive that as well.
            if (!field.ReadOnly()) field.SetValue(value);
            dataSet.Post();
            dataSet.FlushBuffers();
        }
        // Equal bytes here mean that neither reading through the field nor writing back altered
        // the stored form.
        EXPECT_EQ(StoredBytes(table, c.field), before);
    };
    for (const Case& c : cases) roundTrip(c);
    // And each field NULL.
    for (int16_t field = 2; field <= 23; ++field) {
        if (field == 9) continue;  // an auto-increment field always gets a value
        // BLOB fields pass by being BLOBs, since an empty BLOB need not report itself as NULL. For
        // them the byte comparison in roundTrip is what counts.
        roundTrip({"NULL", field, {}, [](const TField& f) { EXPECT_TRUE(f.IsNull() || f.IsBlob()); }});
    }
}

}  // namespace
}  // namespace zeltra
