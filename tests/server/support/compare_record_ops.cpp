// The record, lock and BLOB operations of compare_session, on a working
// record image of the open cursor; each prints what it saw and, where the
// cursor moves, its position. Records print as digests of their bytes, so a
// digest equal in both runs means the same RecordID, hash, link and BLOB
// references.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/blobs/blob_field_image.h"
#include "server/support/compare_ops.h"
#include "support/helper_process.h"

namespace comparetest {
namespace {

using namespace zeltra;

// The working image lives among the marks under a name no mark takes.
constexpr const char* kImage = "@image";

std::vector<uint8_t>& Image(TCompareSession& state) {
    std::vector<uint8_t>& image = state.Marks[kImage];
    image.resize(state.Cursor->RecordSize());
    return image;
}

// A value the size of a field's stored form, from its text; empty for "-" (NULL).
std::vector<uint8_t> FieldBytes(const TFieldDefinition& def, const std::string& text) {
    if (text == "-") return {};
    std::vector<uint8_t> bytes(def.StorageSize() + 1u);
    if (def.FieldType() == fieldtype::String) {
        std::copy_n(text.begin(), std::min<std::size_t>(text.size(), def.StorageSize()), bytes.begin());
    } else {
        const int32_t value = std::stoi(text);
        std::memcpy(bytes.data(), &value, sizeof value);
    }
    return bytes;
}

// Bytes that differ along a value, so that a misplaced range shows.
std::vector<uint8_t> Pattern(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t n = 0; n < size; ++n) bytes[n] = static_cast<uint8_t>(n * 7 + n / 4093);
    return bytes;
}

// "name=value" of every field of the image; a BLOB field as its null flag.
std::string Fields(TDataCursor& c, std::vector<uint8_t>& image) {
    std::string seen;
    int16_t position = 0;
    for (const TFieldDefinition& def : c.FieldDefs()) {
        ++position;
        seen += " " + std::string(def.Name().view()) + "=";
        if (def.FieldType() == fieldtype::Blob) {
            seen += image[def.Offset()] == 0 ? "null" : "blob";
            continue;
        }
        bool isNull = false;
        std::vector<uint8_t> value(def.StorageSize() + 1u);
        c.GetFieldValue(position, image.data(), isNull, value.data());
        if (isNull)
            seen += "null";
        else if (def.FieldType() == fieldtype::String)
            seen += reinterpret_cast<const char*>(value.data());
        else
            seen += std::to_string(rtl::LoadLE<int32_t>(value.data()));
    }
    return seen;
}

// " name=size:digest" of every BLOB field of the image, "-" for NULL. A
// value the image holds open is read as it is, any other opened and freed.
std::string BlobValues(TDataCursor& c, std::vector<uint8_t>& image) {
    std::string seen;
    int16_t position = 0;
    for (const TFieldDefinition& def : c.FieldDefs()) {
        ++position;
        if (def.FieldType() != fieldtype::Blob) continue;
        seen += " " + std::string(def.Name().view()) + "=";
        if (image[def.Offset()] == 0) {
            seen += "-";
            continue;
        }
        const bool open = TBlobFieldView(image, def).HoldsHandle();
        const int32_t size = open ? c.GetBlobSize(position, image, false)
                                  : c.OpenBlob(position, image, {.UseTableDef = false});
        std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
        c.GetBlob(position, image, false, 0, bytes);
        if (!open) c.FreeBlob(position, image, false);
        seen += std::to_string(size) + ":" + Digest(bytes);
    }
    return seen;
}

// The values of a record block, one token per field: its text, "-" for
// NULL, a BLOB's size.
struct TBlockValues {
    std::vector<uint8_t> Values;
    std::vector<std::vector<uint8_t>> Data;
    TDataCursor::TFieldValuesBlock Block() const {
        TDataCursor::TFieldValuesBlock block{.Values = Values};
        for (const std::vector<uint8_t>& data : Data) block.Blobs.emplace_back(data);
        return block;
    }
};

TBlockValues ReadBlockValues(const TDataCursor& c, std::istringstream& args) {
    TBlockValues values;
    for (const TFieldDefinition& def : c.FieldDefs()) {
        std::string text;
        args >> text;
        if (def.FieldType() == fieldtype::Blob) {
            const std::size_t size = text == "-" ? 0 : std::stoul(text);
            std::array<uint8_t, TBlobFieldImage::kSize> slot{};
            slot[0] = text == "-" ? 0 : 1;
            rtl::StoreLE<uint32_t>(slot.data() + 1, static_cast<uint32_t>(size));
            values.Values.insert(values.Values.end(), slot.begin(), slot.end());
            values.Data.push_back(Pattern(size));
            continue;
        }
        std::vector<uint8_t> bytes = FieldBytes(def, text);
        values.Values.push_back(bytes.empty() ? 0 : 1);
        bytes.resize(def.StorageSize());
        values.Values.insert(values.Values.end(), bytes.begin(), bytes.end());
    }
    return values;
}

// The status byte and link word of a block's record.
std::string BlockRecord(const uint8_t* record) {
    return std::to_string(record[0]) + ":" + std::to_string(rtl::LoadLE<int32_t>(record + 1));
}

std::string WriteBlock(TCompareSession& state, const std::string& op, std::istringstream& args) {
    TDataCursor& c = *state.Cursor;
    std::vector<uint8_t>& image = Image(state);
    std::vector<uint8_t> bookmark(static_cast<std::size_t>(c.GetKeyLength()));
    if (op == "updateblock") {
        std::string mark;
        args >> mark;
        bookmark = state.Marks.at(mark);
        image = state.Marks.at(mark + ".image");
    } else {
        std::fill(image.begin(), image.end(), uint8_t{0});
    }
    const TBlockValues values = ReadBlockValues(c, args);
    int32_t count = 0;
    if (op == "addblock")
        c.AddRecordBlock(count, values.Block(), bookmark.data(), image.data());
    else
        c.UpdateRecordBlock(count, values.Block(), bookmark.data(), image.data());
    return op + " " + std::to_string(count) + " " + BlockRecord(image.data()) + " " + Hex(bookmark) + " | " +
           Position(c);
}

// Deletes the first Count records by their bookmarks, the one at Missing
// (unless -1) deleted alone before, so that its bookmark finds nothing.
std::string DeleteBlock(TCompareSession& state, std::istringstream& args) {
    TDataCursor& c = *state.Cursor;
    int32_t count = 0, missing = 0;
    args >> count >> missing;
    const std::size_t key = static_cast<std::size_t>(c.GetKeyLength());
    std::vector<uint8_t> records(static_cast<std::size_t>(count) * c.RecordSize());
    std::vector<uint8_t> bookmarks(static_cast<std::size_t>(count) * key);
    c.ReadFirstRecordBlock(count, records.data(), bookmarks.data());
    if (missing >= 0) {
        std::vector<uint8_t> gone(c.RecordSize());
        c.SetToBookmark(bookmarks.data() + static_cast<std::size_t>(missing) * key, false, false);
        c.GetCurrentRecord(gone.data(), false);
        c.DeleteRecord(gone.data(), true);
    }
    int32_t deleted = 0;
    c.DeleteRecordBlock(count, deleted, bookmarks.data(), records.data());
    std::string seen = "deleteblock " + std::to_string(count) + " " + std::to_string(deleted);
    for (int32_t n = 0; n < count; ++n)
        if (records[static_cast<std::size_t>(n) * c.RecordSize()] != 1 ||
            rtl::LoadLE<int32_t>(&records[static_cast<std::size_t>(n) * c.RecordSize() + 1]) != 0)
            seen += " " + std::to_string(n) + "=" +
                    BlockRecord(&records[static_cast<std::size_t>(n) * c.RecordSize()]);
    return seen + " | " + Position(c);
}

// Appends Count records named Prefix and a number, Days the number.
std::string AppendMany(TCompareSession& state, std::istringstream& args) {
    TDataCursor& c = *state.Cursor;
    std::string prefix;
    int32_t count = 0;
    args >> prefix >> count;
    std::vector<uint8_t>& image = Image(state);
    for (int32_t n = 1; n <= count; ++n) {
        c.InitRecord(image.data());
        const std::string digits = std::to_string(n);
        const std::string name =
            prefix + std::string(3 - std::min<std::size_t>(digits.size(), 3), '0') + digits;
        c.SetFieldValue(1, image.data(), false, false, FieldBytes(c.FieldDefs()[0], name).data());
        c.SetFieldValue(2, image.data(), false, false, FieldBytes(c.FieldDefs()[1], digits).data());
        c.AppendRecord(image.data(), {});
    }
    return "appendmany " + Position(c);
}

// BLOB operations on field 4 of the cursor's list in the working image.
std::string RunBlobOp(TCompareSession& state, const std::string& op, std::istringstream& args) {
    TDataCursor& c = *state.Cursor;
    std::vector<uint8_t>& image = Image(state);
    constexpr int16_t kField = 4;
    if (op == "blobopen") {
        std::string mode;
        args >> mode;
        const int32_t size =
            c.OpenBlob(kField, image,
                       {.Mode = mode == "w" ? TBlobMode::ReadWrite : TBlobMode::Read, .UseTableDef = false});
        return "blobopen " + std::to_string(size);
    }
    if (op == "blobput") {
        int32_t offset = 0, size = 0;
        args >> offset >> size;
        c.PutBlob(kField, image, false, offset, Pattern(static_cast<std::size_t>(size)));
        return "blobput " + std::to_string(c.GetBlobSize(kField, image, false));
    }
    if (op == "blobget") {
        int32_t offset = 0, length = 0;
        args >> offset >> length;
        std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
        const int32_t read = c.GetBlob(kField, image, false, offset, bytes);
        bytes.resize(static_cast<std::size_t>(read));
        // Equal to the pattern written at offset 0 when the value came back whole.
        const std::vector<uint8_t> expected = Pattern(static_cast<std::size_t>(offset + read));
        const bool asWritten = std::equal(bytes.begin(), bytes.end(), expected.begin() + offset);
        return "blobget " + std::to_string(read) + " " + Digest(bytes) + (asWritten ? " pattern" : "");
    }
    if (op == "blobtrunc") {
        int32_t length = 0;
        args >> length;
        c.TruncateBlob(kField, image, false, length);
        return "blobtrunc " + std::to_string(c.GetBlobSize(kField, image, false));
    }
    if (op == "blobfree") {
        c.FreeBlob(kField, image, false);
        return "blobfree";
    }
    return "";
}

// A second client of the same kind as this one, driven line by line.
std::unique_ptr<ostest::HelperProcess> other;

std::string Other(TCompareSession& state, std::istringstream& args) {
    if (!other) {
        const std::string mode = state.Root.empty() ? "--server=" + std::to_string(state.Session.RemotePort)
                                                    : "--local=" + state.Root;
        other = std::make_unique<ostest::HelperProcess>(state.HelperFolder + "/compare_session",
                                                        std::vector<std::string>{mode});
    }
    std::string line;
    std::getline(args >> std::ws, line);
    return "other " + other->Ask(line);
}

}  // namespace

std::string RunRecordOp(TCompareSession& state, const std::string& op, std::istringstream& args) {
    if (op == "other") return Other(state, args);
    if (op == "retries") {
        int32_t count = 0, wait = 0;
        args >> count >> wait;
        state.Session.SetLockRetryCount(static_cast<uint8_t>(count));
        state.Session.SetLockWaitTime(wait);
        return "ok";
    }
    if (state.Cursor == nullptr) return "";
    TDataCursor& c = *state.Cursor;
    if (op == "blobs") return "blobs" + BlobValues(c, Image(state));
    if (op.starts_with("blob")) return RunBlobOp(state, op, args);
    if (op == "addblock" || op == "updateblock") return WriteBlock(state, op, args);
    if (op == "deleteblock") return DeleteBlock(state, args);
    if (op == "appendmany") return AppendMany(state, args);
    std::vector<uint8_t>& image = Image(state);
    if (op == "init") {
        c.InitRecord(image.data());
        return "init" + Fields(c, image);
    }
    if (op == "set") {
        std::string name, text;
        args >> name >> text;
        int16_t position = 0;
        for (const TFieldDefinition& def : c.FieldDefs()) {
            ++position;
            if (def.Name().view() != name) continue;
            const std::vector<uint8_t> bytes = FieldBytes(def, text);
            c.SetFieldValue(position, image.data(), false, false, bytes.empty() ? nullptr : bytes.data());
        }
        return "set" + Fields(c, image);
    }
    if (op == "current" || op == "edit") {
        // An edit of the record as it is now.
        if (op == "edit") c.GetCurrentRecord(image.data(), false);
        const uint16_t result = c.GetCurrentRecord(image.data(), op == "edit");
        return op + " " + std::to_string(result) + " " + Digest(image) + Fields(c, image) + " | " +
               Position(c);
    }
    if (op == "clone") {
        // The working image untouched when there is nothing to clone.
        const uint16_t result = c.CloneCurrentRecord(image.data());
        if (result != 0) return "clone " + std::to_string(result);
        return "clone 0" + Fields(c, image) + " |" + BlobValues(c, image);
    }
    if (op == "lock") {
        // An edit begun, told in a line short enough for another process's answer.
        c.GetCurrentRecord(image.data(), false);
        return "lock " + std::to_string(c.GetCurrentRecord(image.data(), true));
    }
    if (op == "keep") {
        // The working image and the position, for an update block later.
        std::string name;
        args >> name;
        state.Marks[name] = c.GetBookmark();
        state.Marks[name + ".image"] = image;
        return "keep " + Hex(state.Marks[name]);
    }
    if (op == "append") c.AppendRecord(image.data(), {});
    if (op == "post") c.ModifyRecord(image.data(), {});
    if (op == "delete") c.DeleteRecord(image.data(), true);
    if (op == "cancel") c.CancelRecord();
    if (op == "flush") c.FlushBuffers({.Force = true});
    if (op == "append" || op == "post" || op == "delete" || op == "cancel" || op == "flush")
        return op + " " + Position(c);
    if (op == "locktable") c.LockTable();
    if (op == "unlocktable") c.UnlockTable();
    if (op == "locktable" || op == "unlocktable") return op + " " + Position(c);
    if (op == "unlock") {
        int32_t recordNo = 0;
        args >> recordNo;
        c.UnlockRecord(recordNo);
        return "unlock";
    }
    if (op == "semaphore") {
        std::string what;
        int32_t slot = 0;
        args >> what >> slot;
        return "semaphore " +
               std::to_string(what == "lock" ? c.LockSemaphore(slot) : c.UnlockSemaphore(slot));
    }
    return "";
}

}  // namespace comparetest
