/*
 * Makes small tables and fills them for cursor tests, then reads back what a cursor, a table or a
 * folder holds. Rows of Leave go in below the cursor's own append: the image is laid out by hand,
 * put in a free slot and entered in the indexes, and the buffers are written before the write lock
 * goes. The engine is one per process, while each TDatabase has its own session, closed with it.
 * The reading helpers return plain strings and lists that a test can compare.
 */
#include "cursor/support/cursor_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/storage/files/record.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/endian.h"

namespace zeltra::cursortest {

TDataEngine& StartedEngine() {
    TDataEngine& engine = GetDataEngine();
    // Later calls find the engine running and only return it, so helpers and tests can call this
    // in any order.
    if (!engine.Started()) engine.Startup("zeltra.lck");
    return engine;
}

TFieldDefinition Field(int16_t number, std::string_view name, uint8_t type, uint16_t size, uint8_t subType) {
    TFieldDefinition def;
    def.SetFieldNumber(number);
    def.SetName(name);
    def.SetFieldType(type);
    def.SetSubType(subType);
    def.SetDeclaredSize(size);
    return def;
}

TIndexDescriptor Index(std::string_view name, std::initializer_list<int16_t> fields, bool unique) {
    TIndexDescriptor desc;
    desc.SetName(name);
    desc.SetUnique(unique);
    // Key positions count from 1: for the fields {3, 1}, position 1 gets field 3 and position 2
    // gets field 1.
    int32_t k = 1;
    for (int16_t field : fields) desc.SetKeyFieldNo(k++, field);
    return desc;
}

TTableDesign LeaveDesign() {
    TTableDesign design;
    design.Fields = {Field(1, "Name", fieldtype::String, 20), Field(2, "Days", fieldtype::Integer)};
    design.Indexes[kPrimaryIndexSlot] = Index("", {1}, true);
    return design;
}

// The session is declared before the directory in the class and so is set first, which opening the
// directory through it relies on.
TDatabase::TDatabase(const std::string& folder)
    : session_(*StartedEngine().CreateSession()),
      database_(session_.OpenDataDirectory("Holvane", folder + "/", false, false)) {}

TDatabase::~TDatabase() {
    // The directory is closed while its session still exists; freeing the session comes last.
    session_.CloseDataDirectory(&database_);
    GetDataEngine().FreeSession(&session_);
}

std::unique_ptr<TDataCursor> TDatabase::NewCursor(std::string_view table, bool exclusive) const {
    auto cursor = std::make_unique<TDataCursor>(database_);
    cursor->SetTableName(table);
    cursor->Exclusive = exclusive;
    return cursor;
}

void CreateLeave(TDatabase& database, std::initializer_list<std::pair<const char*, int32_t>> rows) {
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave", true);
    TTableDesign design = LeaveDesign();
    cursor->CreateTable(design, true);
    for (const auto& [name, days] : rows) PostLeaveRow(*cursor, name, days);
}

namespace {

// One Leave row and its key in every index of the table; the write lock is held.
void AppendLeaveRow(TDataCursor& cursor, std::string_view name, int32_t days) {
    TDataTable& table = *cursor.Table();
    TDataFile& file = table.DataFile();
    const TFieldDefinition& nameField = cursor.FieldDefs()[0];
    const TFieldDefinition& daysField = cursor.FieldDefs()[1];
    TRecord* record = nullptr;
    file.TakeFreeRecord(nullptr, record);
    // The zeroed image gives the name its terminator and leaves no bytes of the slot's former
    // record behind.
    std::vector<uint8_t> image(file.GetRecordSize(), 0);
    // The byte before a field's value is its null flag: 1 says a value is there, and the value
    // starts one byte further on.
    image[nameField.Offset()] = 1;
    // The length is not checked here, so the name must fit the Name field.
    std::memcpy(&image[nameField.Offset() + 1], name.data(), name.size());
    image[daysField.Offset()] = 1;
    rtl::StoreLE<int32_t>(&image[daysField.Offset() + 1], days);
    // The keys are built from this image: a non-unique key ends in the RecordID.
    rtl::StoreLE<uint32_t>(&image[TRecord::kRecordIDOffset], file.NextRecordID());
    record->SetData(image.data());
    // The hash is taken once the record holds the finished image, RecordID included; a later
    // change to the image would need a new one.
    record->SetRecordHash(file.CalcRecordHash({record->Data(), static_cast<std::size_t>(record->Size())}));
    file.IncRecordCount();
    // The slot number is read while the record buffer is still held; the index entries below need
    // it after the release.
    const int32_t recordNo = record->UnitNumber();
    file.ReleaseRecordBuffer(record);
    const int32_t lastIndex = table.IndexFile().GetSecondaryIndexCount();
    for (int32_t indexNo = kPrimaryIndexSlot; indexNo <= lastIndex; ++indexNo) {
        // The scope switches the cursor to the layout of this index for one pass, so BuildKey and
        // InsertKey both work on the same index.
        TStorageCursor::TKeyLayoutScope scope(cursor, static_cast<uint8_t>(indexNo));
        TKeyBuffer key{};
        cursor.BuildKey(image.data(), key.data());
        cursor.InsertKey(key.data(), recordNo);
    }
}

}  // namespace

void PostLeaveRow(TDataCursor& cursor, std::string_view name, int32_t days) {
    // The row number is ignored: the one row asked for is this pair.
    PostLeaveRows(cursor, 1, [&](int32_t) { return std::pair{std::string(name), days}; });
}

void PostLeaveRows(TDataCursor& cursor, int32_t count,
                   const std::function<std::pair<std::string, int32_t>(int32_t)>& row) {
    TDataTable& table = *cursor.Table();
    // The lock covers the rows, their keys and the writing of the buffers, so that no other writer
    // comes between a record and its index entries. An exception releases the lock and goes on to
    // the caller; rows appended before it are not taken back here.
    table.WriteLock();
    try {
        for (int32_t n = 1; n <= count; ++n) {
            // The pair is kept in a local for the whole pass because AppendLeaveRow takes only a
            // view of the name.
            const auto [name, days] = row(n);
            AppendLeaveRow(cursor, name, days);
        }
        table.WriteBuffers({});
    } catch (...) {
        table.WriteUnlock();
        throw;
    }
    table.WriteUnlock();
}

std::vector<uint8_t> LeaveRecord(TDataCursor& cursor, std::string_view name, int32_t days) {
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.InitRecord(record.data());
    // Twenty characters and a closing zero: a name of 25 characters is cut to its first 20, and
    // the last byte stays zero.
    std::array<char, 21> text{};
    std::copy_n(name.begin(), std::min(name.size(), text.size() - 1), text.begin());
    cursor.SetFieldValue(1, record.data(), false, false, reinterpret_cast<const uint8_t*>(text.data()));
    cursor.SetFieldValue(2, record.data(), false, false, reinterpret_cast<const uint8_t*>(&days));
    return record;
}

std::string DefinitionDigest(const TDataCursor& cursor) {
    TDataTable& table = *cursor.Table();
    const TDataFile& data = table.DataFile();
    TMD5Context context;
    MD5Init(context);
    // The separators keep neighbouring numbers apart: versions 1 and 23 give "1.23", versions 12
    // and 3 give "12.3".
    const std::string header =
        std::to_string(data.GetLocaleID()) + " " + std::to_string(data.GetUserMajorVersion()) + "." +
        std::to_string(data.GetUserMinorVersion()) + " " + data.GetDescription().str() + " " +
        std::to_string(data.GetIndexPageSize()) + " " + std::to_string(data.GetBlobBlockSize()) + " " +
        std::to_string(data.GetRecordSize());
    MD5Update(context, header.data(), header.size());
    // Taken by value, as the entries that exist only in memory are cleared before hashing and the
    // table's own definitions must keep them.
    for (TFieldDefinition def : data.FieldDefs()) {
        def.ClearInMemoryEntries();
        MD5Update(context, def.bytes.data(), def.bytes.size());
    }
    const TIndexFile& index = table.IndexFile();
    // Goes through every slot, used or not, so an index that moved to another slot changes the
    // digest too.
    for (int32_t slot = 0; slot < kIndexSlotCount; ++slot) {
        const TIndexDescriptor& desc = index.GetIndexDesc(slot);
        MD5Update(context, desc.bytes.data(), desc.bytes.size());
    }
    TMD5Digest digest{};
    MD5Final(digest, context);
    std::string hex;
    for (uint8_t byte : digest) {
        static constexpr char kDigits[] = "0123456789abcdef";
        // The high half of the byte comes first: 0xA7 adds "a", then "7".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

std::string CurrentName(const TDataCursor& cursor) {
    const TFieldDefinition& nameField = cursor.FieldDefs()[0];
    const auto* text = reinterpret_cast<const char*>(cursor.RecordBuffer().data() + nameField.Offset() + 1);
    // The search for the end stops at the field's storage size, so a name that fills the field
    // does not run into the next one.
    return std::string(text, strnlen(text, nameField.StorageSize()));
}

std::string BlobValue(TDataCursor& cursor, int32_t recordNo, int16_t fieldNo) {
    std::vector<uint8_t> image;
    cursor.ReadRecordImage(recordNo, image);
    rtl::StoreLE<int32_t>(&image[1], recordNo);
    // OpenBlob returns the length, which sizes the string that GetBlob then fills from offset 0.
    // The three calls share one image and field number, and FreeBlob ends what OpenBlob began.
    std::string value(static_cast<std::size_t>(cursor.OpenBlob(fieldNo, image, {.Temporary = true})), '\0');
    cursor.GetBlob(fieldNo, image, true, 0, {reinterpret_cast<uint8_t*>(value.data()), value.size()});
    cursor.FreeBlob(fieldNo, image, true);
    return value;
}

std::vector<std::string> TemporaryTableFiles(const std::string& folder) {
    // The underscores on both sides keep process 812 from matching the files of 1812 or 8120.
    const std::string ofThisProcess = "_" + std::to_string(::getpid()) + "_";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("Q") && name.find(ofThisProcess) != std::string::npos) files.push_back(name);
    }
    return files;
}

std::vector<std::string> BuildFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("Q") || name.ends_with(".bld")) found.push_back(name);
    }
    // A directory is listed in no fixed order; sorting lets tests compare the list as a whole.
    std::sort(found.begin(), found.end());
    return found;
}

uint64_t FileIdentity(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace zeltra::cursortest
