/*
 * Builds the two-field test table on disk and reads its rows back, with a table object that
 * answers password questions through a real engine session. A file is created with its header and
 * definitions first; rows are then put together as raw record images in cached buffers, and
 * flushing the buffers and rewriting the header ends the work. Writing and reading a row share the
 * same fixed offsets, so a change to the fields must reach both.
 */
#include "storage/support/data_file_fixture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/storage/tables/table_password.h"

namespace zeltra::fixtures {
namespace {

// The record header fills bytes 0 to 24. Name has its null byte at 25 and 11 bytes of text from 26
// to 36, so Days has its null byte at 37 and its value from 38.
constexpr uint16_t kNameOffset = 25;
constexpr uint16_t kDaysOffset = 37;

TErrorContext Names(const TTestTable& table) {
    return {.DatabaseName = table.DatabaseName(), .TableName = table.TableName()};
}

}  // namespace

TDataEngine& StartedEngine() {
    TDataEngine& engine = GetDataEngine();
    if (!engine.Started()) engine.Startup("zeltra.lck");
    return engine;
}

TTestTable::TTestTable() : session_(*GetDataEngine().CreateSession()) {}

TTestTable::~TTestTable() {
    GetDataEngine().FreeSession(&session_);
}

void TTestTable::CheckPassword(const TPasswordCheckValue& checkValue) {
    CheckTablePassword(session_, password_, checkValue, Names(*this));
}

TPasswordCheckValue TTestTable::MakeCheckValue(const rtl::ShortString& password) {
    session_.AddPassword(password);
    return MakeTablePasswordCheckValue(session_, password_, password, Names(*this));
}

TFieldDefinition FieldDef(int16_t number, std::string_view name, uint8_t type, uint16_t declaredSize,
                          uint16_t offset) {
    TFieldDefinition def;
    def.SetFieldNumber(number);
    def.SetName(name);
    def.SetFieldType(type);
    def.SetDeclaredSize(declaredSize);
    def.SetOffset(offset);
    // Works from the definition itself, so the type and declared size must be set by now.
    CalcFieldStorageSize(def);
    CopyFieldDecimals(def);
    return def;
}

std::vector<TFieldDefinition> LeaveFields() {
    return {FieldDef(1, "Name", fieldtype::String, 10, kNameOffset),
            FieldDef(2, "Days", fieldtype::Integer, 0, kDaysOffset)};
}

void CreateLeaveFile(TDataFile& file, const std::string& path, const TDataHeaderInfo& info) {
    file.EngineFile().Name = path;
    file.CreateFile();
    file.SetHeaderInfo(info);
    file.SetFieldDefs(LeaveFields());
    file.WriteHeader(true);
    file.WriteFieldDefs();
    file.ResetCache();
}

void CreateLeaveWithRows(TDataFile& file, const std::string& path, const TDataHeaderInfo& info) {
    CreateLeaveFile(file, path, info);
    AppendLeaveRow(file, "Smith", 3);
    AppendLeaveRow(file, "Jones", 10);
    AppendLeaveRow(file, "Brown", -2);
    file.FlushBuffers(false);
    // Comes after the appends, each of which raised the record count.
    file.WriteHeader(false);
    file.CloseFile();
}

void OpenDataFile(TDataFile& file, const std::string& path) {
    file.EngineFile().Name = path;
    file.OpenFile();
}

int32_t AppendLeaveRow(TDataFile& file, std::string_view name, int32_t days) {
    TRecord* record = nullptr;
    file.TakeFreeRecord(nullptr, record);
    // The zero fill also ends a short name, which ReadLeaveRow relies on. The caller keeps the
    // name to 10 characters, since nothing here cuts it.
    std::vector<uint8_t> image(file.GetRecordSize(), 0);
    image[kNameOffset] = 1;
    std::copy(name.begin(), name.end(), image.begin() + kNameOffset + 1);
    image[kDaysOffset] = 1;
    rtl::StoreLE<int32_t>(&image[kDaysOffset + 1], days);
    record->SetData(image.data());
    // Set after SetData, which brings in an image whose header is all zeros; the hash follows, as
    // it is calculated from the filled record.
    record->SetRecordID(file.NextRecordID());
    record->SetRecordHash(file.CalcRecordHash({record->Data(), static_cast<std::size_t>(record->Size())}));
    file.IncRecordCount();
    const int32_t recordNo = record->UnitNumber();
    file.ReleaseRecordBuffer(record);
    return recordNo;
}

std::string ReadLeaveRow(TDataFile& file, int32_t recordNo) {
    TRecord* record = nullptr;
    file.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record);
    std::string row = "deleted";
    if (!record->IsDeleted()) {
        // The length is capped at 37 - 25 - 1 = 11 bytes, so a name without a closing zero cannot
        // run into Days.
        const auto* name = reinterpret_cast<const char*>(record->Data() + kNameOffset + 1);
        row = std::to_string(record->GetRecordID()) + " " +
              std::string(name, strnlen(name, kDaysOffset - kNameOffset - 1)) + " " +
              std::to_string(rtl::LoadLE<int32_t>(record->Data() + kDaysOffset + 1));
    }
    file.ReleaseRecordBuffer(record);
    return row;
}

}  // namespace zeltra::fixtures
