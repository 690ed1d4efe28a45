/*
 * Creates tables from text cells, runs statements and turns result rows back into text, so that
 * tests can state input and output alike as strings. MakeTable converts each cell to the field's
 * stored form, and ValueText does the reverse for ReadCells, on which ReadRows and Rows build. Run
 * and ExecuteWith execute statements and leave the plan or the result cursor in the fixture's
 * members. TPickFunction adds a custom SQL function to the engine for as long as the object lives.
 */
#include "sql/support/select_fixture.h"

#include <cstdio>
#include <cstring>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/value_text.h"
#include "platform/rtl/endian.h"

namespace zeltra::testing {

namespace {

bool IsDateTime(uint8_t type) {
    return type == fieldtype::Date || type == fieldtype::Time || type == fieldtype::Timestamp;
}

// Gives no value for NULL, and "?" for a type without a case here or a date that cannot be
// formatted, so that a comparison fails visibly.
std::optional<std::string> ValueText(TDataCursor& cursor, const TFieldDefinition& def, int16_t position,
                                     std::vector<uint8_t>& record, int floatDigits) {
    // The buffer is large enough for a date's text, which replaces the binary value in place. The
    // extra zero byte ends a string that fills its whole field.
    std::vector<uint8_t> value(std::max<std::size_t>(def.StorageSize() + 1u, kValueTextBufferSize), 0);
    bool isNull = true;
    cursor.GetFieldValue(position, record.data(), isNull, value.data());
    if (isNull) return std::nullopt;
    switch (def.FieldType()) {
        case fieldtype::String:
            return reinterpret_cast<const char*>(value.data());
        case fieldtype::SmallInt:
        case fieldtype::Boolean:
            return std::to_string(rtl::LoadLE<int16_t>(value.data()));
        case fieldtype::Word:
            return std::to_string(rtl::LoadLE<uint16_t>(value.data()));
        case fieldtype::Integer:
            return std::to_string(rtl::LoadLE<int32_t>(value.data()));
        case fieldtype::LargeInt:
            return std::to_string(rtl::LoadLE<int64_t>(value.data()));
        case fieldtype::Float: {
            char text[32];
            // The digits decide how much rounding is hidden: the sum of 0.1 and 0.2 reads 0.3 with
            // 6 digits and 0.30000000000000004 with 17.
            std::snprintf(text, sizeof text, "%.*g", floatDigits, rtl::LoadLE<double>(value.data()));
            return text;
        }
        case fieldtype::Blob: {
            // The size from OpenBlob sets the length of the string, so memo bytes of value zero
            // are kept too. The blob is freed again because ReadCells uses the same record buffer
            // for the next row.
            const int32_t size = cursor.OpenBlob(position, record, {.UseTableDef = false, .Temporary = true});
            std::string bytes(static_cast<std::size_t>(size), '\0');
            cursor.GetBlob(position, record, false, 0,
                           {reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()});
            cursor.FreeBlob(position, record, false);
            return bytes;
        }
        default:
            if (IsDateTime(def.FieldType()) &&
                DateTimeDataToTextFmt(value, def.FieldType(), "yyyy-mm-dd", "hh:mm:ss"))
                return reinterpret_cast<const char*>(value.data());
            return "?";
    }
}

// Writes as many bytes as the type holds, in little-endian order. A number out of range wraps:
// 70000 as a SmallInt is stored as 4464. Types not named are written as four bytes.
void StoreInteger(uint8_t type, int64_t number, uint8_t* value) {
    switch (type) {
        case fieldtype::SmallInt:
        case fieldtype::Boolean:
            return rtl::StoreLE<int16_t>(value, static_cast<int16_t>(number));
        case fieldtype::Word:
            return rtl::StoreLE<uint16_t>(value, static_cast<uint16_t>(number));
        case fieldtype::LargeInt:
            return rtl::StoreLE<int64_t>(value, number);
        default:
            return rtl::StoreLE<int32_t>(value, static_cast<int32_t>(number));
    }
}

}  // namespace

// Both hooks are set before LoadCustomFunctions, so that the engine finds the declaration when it
// loads. They belong to the engine and not to this object, so two of these should not be alive at
// once: the first destroyed clears the hooks for both.
TPickFunction::TPickFunction(std::function<void()> onCall) {
    GetDataEngine().SetFunctionListHook([](TCustomFunctionList& list, std::size_t) {
        auto pick = std::make_unique<TCustomFunctionDeclaration>();
        pick->Name = "Pick";
        pick->ResultType = fieldtype::Integer;
        pick->ArgumentCount = 1;
        pick->ArgumentTypes[0] = {fieldtype::Integer, 0};
        list.push_back(std::move(pick));
    });
    GetDataEngine().SetCustomFunctionHook([onCall = std::move(onCall)](const TCustomFunctionCall& call) {
        // The callback may be left empty, and calling an empty one would throw.
        if (onCall) onCall();
        // The argument's value follows one leading byte. Its four bytes are returned unchanged, so
        // Pick(5) gives 5.
        const uint8_t* value = &call.Record[call.Arguments[0].Offset() + 1u];
        return TCustomFunctionResult(std::vector<uint8_t>(value, value + sizeof(int32_t)));
    });
    GetDataEngine().LoadCustomFunctions();
}

TPickFunction::~TPickFunction() {
    GetDataEngine().SetFunctionListHook({});
    GetDataEngine().SetCustomFunctionHook({});
    GetDataEngine().FreeCustomFunctions();
}

// Cells match the columns by position, so a row must not have more cells than there are columns.
// When keyed is set, the first column becomes the primary index and its values have to be unique.
void SelectFixture::MakeTable(std::string_view name, const std::vector<TTestColumn>& columns,
                              const std::vector<TTextRow>& rows, bool keyed) {
    TTableDesign design;
    for (const TTestColumn& column : columns)
        design.Fields.push_back(cursortest::Field(static_cast<int16_t>(design.Fields.size() + 1), column.Name,
                                                  column.Type, column.Size, column.SubType));
    if (keyed) design.Indexes[kPrimaryIndexSlot] = cursortest::Index("", {1}, true);
    TDataCursor cursor(database_);
    cursor.SetTableName(rtl::ShortString(name));
    cursor.Exclusive = true;
    cursor.CreateTable(design, true);
    std::vector<uint8_t> image(cursor.RecordSize());
    for (const TTextRow& row : rows) {
        cursor.InitRecord(image.data());
        for (std::size_t i = 0; i < row.size(); ++i) {
            // A cell without a value, or one missing at the end of a short row, keeps what
            // InitRecord put there.
            if (!row[i]) continue;
            const auto fieldNo = static_cast<int16_t>(i + 1);
            const uint8_t type = columns[i].Type;
            if (type == fieldtype::Blob) {
                // A blob is written through its own calls on the record image, before the record
                // is appended, and needs no field value besides.
                cursor.OpenBlob(fieldNo, image, {.Mode = TBlobMode::ReadWrite});
                cursor.PutBlob(fieldNo, image, true, 0,
                               {reinterpret_cast<const uint8_t*>(row[i]->data()), row[i]->size()});
                continue;
            }
            // The conversions read the text and write the binary value in this same buffer, so it
            // has to hold the whole text and its closing zero. An Integer cell "42" starts as two
            // characters and ends as the bytes 2A 00 00 00; a string stays as it is.
            std::vector<uint8_t> value(kValueTextBufferSize, 0);
            std::memcpy(value.data(), row[i]->c_str(), row[i]->size());
            if (IsDateTime(type))
                TextToDateTimeDataFmt(value, type, "yyyy-mm-dd", "hh:mm:ss");
            else if (type == fieldtype::Float)
                TextToNumberDataFmt(value, type, 0, '.');
            else if (type != fieldtype::String)
                StoreInteger(type, std::stoll(*row[i]), value.data());
            cursor.SetTableFieldValue(fieldNo, image.data(), false, value.data());
        }
        cursor.AppendRecord(image.data(), {});
    }
    cursor.CloseCursor();
}

// The local result pointer is dropped, so callers get the cursor from the statement returned. The
// plan goes to lastPlan_.
TQueryStatement& SelectFixture::Run(std::string_view sql, bool requestLive, bool* complete, bool plan) {
    TQueryStatement& statement = NewStatement();
    statement.RequestLive = requestLive;
    statement.Prepare(sql, 1, 1);
    TDataCursor* result = nullptr;
    const bool done = statement.Execute(result, {}, plan, lastPlan_, false, false, false);
    if (complete != nullptr) *complete = done;
    return statement;
}

// Builds the parameter record by hand: each value takes a leading byte of 1 and four bytes. For 7
// and 9 the offsets are 0 and 5, the values start at 1 and 6, and the buffer has 10 bytes.
int32_t SelectFixture::ExecuteWith(TQueryStatement& statement, std::span<const int32_t> params,
                                   bool* complete, std::string* plan) {
    std::vector<TFieldDefinition> definitions;
    std::vector<uint8_t> buffer;
    for (int32_t value : params) {
        TFieldDefinition& definition = definitions.emplace_back();
        definition.SetFieldType(fieldtype::Integer);
        definition.SetStorageSize(sizeof value);
        // Taken before the buffer grows, so that the offset points at the leading byte.
        definition.SetOffset(static_cast<uint16_t>(buffer.size()));
        buffer.push_back(1);
        buffer.resize(buffer.size() + sizeof value);
        rtl::StoreLE<int32_t>(buffer.data() + buffer.size() - sizeof value, value);
    }
    // Execute needs a string for the plan even when none is asked for.
    std::string noPlan;
    const bool done = statement.Execute(lastResult_, {definitions, buffer, {}}, plan != nullptr,
                                        plan != nullptr ? *plan : noPlan, false, false, false);
    if (complete != nullptr) *complete = done;
    return statement.RowsAffected();
}

// For statements that return rows, since the result cursor is used without a check.
std::vector<std::string> SelectFixture::Rows(std::string_view sql, bool requestLive) {
    return ReadRows(*Run(sql, requestLive).GetResultCursor());
}

std::vector<std::string> SelectFixture::ColumnNames(TDataCursor& result) {
    std::vector<std::string> names;
    for (const TFieldDefinition& def : result.FieldDefs())
        if (!def.Hidden()) names.push_back(def.Name().str());
    return names;
}

// Starts at the first record wherever the cursor stood, and leaves it past the last.
std::vector<TTextRow> SelectFixture::ReadCells(TDataCursor& result, int floatDigits) {
    std::vector<TTextRow> rows;
    std::vector<uint8_t> record(result.RecordSize());
    result.SetToBegin();
    while (result.GetNextRecord(record.data()) == 0) {
        TTextRow& row = rows.emplace_back();
        const auto defs = result.FieldDefs();
        for (std::size_t i = 0; i < defs.size(); ++i) {
            // Hidden columns are skipped in the output but still count in the field position, so i
            // + 1 is used and not the number of cells so far.
            if (!defs[i].Hidden())
                row.push_back(ValueText(result, defs[i], static_cast<int16_t>(i + 1), record, floatDigits));
        }
    }
    return rows;
}

// A row of 1, NULL and 2.5 reads "1|NULL|2.5". A string holding the word NULL looks the same here;
// ReadCells keeps the two apart.
std::vector<std::string> SelectFixture::ReadRows(TDataCursor& result) {
    std::vector<std::string> rows;
    for (const TTextRow& cells : ReadCells(result, 6)) {
        std::string row;
        for (std::size_t i = 0; i < cells.size(); ++i) row += (i == 0 ? "" : "|") + cells[i].value_or("NULL");
        rows.push_back(row);
    }
    return rows;
}

}  // namespace zeltra::testing
