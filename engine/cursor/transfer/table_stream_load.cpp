// Loading a table stream (table_stream_format.h) into a cursor's table: its
// columns are found among the table's fields by name, in any order and
// covering any of them, and values of another type or size are converted.
//
// The stream is outside input: every piece is checked against what is left
// before it is read, and a stream that ends short or holds a value that
// does not fit its field is refused with 11312 naming what was wrong; the
// records loaded before stay. A record's values are all read (and
// converted) before the record is written, so a change can be tried again
// without reading the stream again.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/transfer/field_text.h"
#include "engine/cursor/transfer/table_stream_format.h"
#include "engine/foundation/core/engine_hooks.h"
#include "engine/foundation/core/run_then_finish.h"
#include "engine/foundation/values/field_types.h"
#include "engine/foundation/values/value_conversion.h"
#include "engine/storage/files/record.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/progress_report.h"
#include "platform/rtl/endian.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

constexpr std::string_view kInvalidSignature = "Invalid signature in stream data";
constexpr std::string_view kInvalidVersion = "Invalid engine version number in stream data";
constexpr std::string_view kInvalidFieldCount = "Invalid field count in stream data";
constexpr std::string_view kInvalidFieldDefs = "Invalid field definitions in stream data";
constexpr std::string_view kInvalidRecordHeader = "Invalid record header in stream data";
constexpr std::string_view kInvalidNullByte = "Invalid NULL byte in stream data";
constexpr std::string_view kInvalidDataValue = "Invalid data value in stream data";
constexpr std::string_view kInvalidBlobSize = "Invalid BLOB field size in stream data";
constexpr std::string_view kInvalidBlobValue = "Invalid BLOB data value in stream data";

// One column of the stream and the table's field that takes its values.
struct TStreamColumn {
    uint8_t Type = 0;
    uint16_t Size = 0;
    uint8_t Decimals = 0;
    const TFieldDefinition* Field = nullptr;
    int16_t Position = 0;
};

struct TStreamValue {
    const TStreamColumn* Column = nullptr;
    bool IsNull = true;
    // The field's stored value, or a BLOB's bytes.
    std::vector<uint8_t> Bytes;
};

struct TStreamRecordHeader {
    int32_t RecordNo = 0;
    uint32_t RecordID = 0;
    std::optional<TMD5Digest> RecordHash;
    uint8_t Status = 0;
};

// A column of a type the engine stores, in the size that type has: any
// other would be taken as bytes of a value it is not.
bool KnownValueLayout(const TStreamColumn& column) {
    const uint8_t type = column.Type;
    if (type == fieldtype::String || type == fieldtype::Bytes || type == fieldtype::VarBytes) return true;
    const uint16_t size = FixedStorageSize(type);
    return size != 0 && column.Size == size;
}

class TStreamReader {
public:
    explicit TStreamReader(std::span<const uint8_t> data) : data_(data) {}
    // The next Count bytes; nullopt, with nothing consumed, when fewer are left.
    std::optional<std::span<const uint8_t>> Take(std::size_t count) {
        if (count > data_.size() - consumed_) return std::nullopt;
        const std::span<const uint8_t> bytes = data_.subspan(consumed_, count);
        consumed_ += count;
        return bytes;
    }
    bool AtEnd() const { return consumed_ == data_.size(); }
    std::size_t Consumed() const { return consumed_; }

private:
    std::span<const uint8_t> data_;
    std::size_t consumed_ = 0;
};

// A change stream names records by their slot: the cursor walks the slots
// themselves, without its index and filters, which come back afterwards.
class TPhysicalOrderScope {
public:
    explicit TPhysicalOrderScope(TDataCursor& cursor) : cursor_(cursor), index_(cursor.ActiveIndex()) {
        for (const auto& filter : cursor.Filters())
            if (filter->Active()) activeFilters_.push_back(filter.get());
        if (!activeFilters_.empty()) cursor.DeactivateFilter(nullptr);
        cursor.SwitchIndex(kPhysicalOrder);
    }
    ~TPhysicalOrderScope() {
        if (restored_) return;
        try {
            Restore();
        } catch (const std::exception&) {
        }
    }
    TPhysicalOrderScope(const TPhysicalOrderScope&) = delete;
    TPhysicalOrderScope& operator=(const TPhysicalOrderScope&) = delete;

    void Restore() {
        restored_ = true;
        cursor_.SwitchIndex(index_);
        for (TFilter* filter : activeFilters_) cursor_.ActivateFilter(filter);
    }

private:
    TDataCursor& cursor_;
    uint8_t index_;
    std::vector<TFilter*> activeFilters_;
    bool restored_ = false;
};

class TStreamLoad {
public:
    TStreamLoad(TDataCursor& cursor, std::span<const uint8_t> data, TStreamMode mode)
        : cursor_(cursor), in_(data), size_(data.size()), mode_(mode), record_(cursor.RecordSize()) {}

    void Run(TProgressReport& progress) {
        ReadHeader();
        sameLayout_ = SameLayout();
        std::optional<TPhysicalOrderScope> physical;
        if (mode_ == TStreamMode::ChangedRecords) physical.emplace(cursor_);
        while (!in_.AtEnd()) {
            TStreamRecordHeader header;
            if (mode_ != TStreamMode::Records) header = ReadRecordHeader();
            const bool deleted = header.Status == kStreamRecordDeleted;
            const std::vector<TStreamValue> values = ReadValues(!deleted);
            if (mode_ == TStreamMode::ChangedRecords)
                ApplyChange(header, values);
            else if (!deleted)
                Append(header, values);
            cursor_.FreeRecordBlobs(record_, false);
            progress.Record(static_cast<int32_t>(in_.Consumed() * 100 / size_), 100);
        }
        if (physical) physical->Restore();
    }

private:
    [[noreturn]] void Raise(std::string_view detail, std::string_view fieldName = {}) const {
        GetDataEngine().RaiseError(ZELTRA_LOADSTREAMERROR, {.TableName = cursor_.GetDisplayName(),
                                                            .FieldName = rtl::ShortString(fieldName),
                                                            .Detail = rtl::ShortString(detail)});
    }

    std::span<const uint8_t> Take(std::size_t count, std::string_view detail,
                                  std::string_view fieldName = {}) {
        const std::optional<std::span<const uint8_t>> bytes = in_.Take(count);
        if (!bytes) Raise(detail, fieldName);
        return *bytes;
    }

    void ReadHeader() {
        const std::optional<std::span<const uint8_t>> digest = in_.Take(sizeof(TMD5Digest));
        TMD5Digest signature{};
        if (digest) std::copy(digest->begin(), digest->end(), signature.begin());
        if (!digest || !GetDataEngine().AcceptsSignatureDigest(signature)) Raise(kInvalidSignature);
        version_ = rtl::LoadLE<int64_t>(Take(8, kInvalidVersion).data());
        const uint16_t count = rtl::LoadLE<uint16_t>(Take(2, kInvalidFieldCount).data());
        if (count > kMaxTransferFields) Raise(kInvalidFieldCount);
        // A record of no fields takes no bytes: what follows such a header
        // would append empty records without end.
        if (count == 0 && mode_ == TStreamMode::Records && !in_.AtEnd()) Raise(kInvalidFieldCount);
        const bool wordSizes = version_ >= kStreamWordSizeVersion;
        for (uint16_t n = 0; n < count; ++n) {
            TStreamColumn column;
            column.Type = Take(1, kInvalidFieldDefs)[0];
            const std::span<const uint8_t> size = Take(wordSizes ? 2 : 1, kInvalidFieldDefs);
            column.Size = wordSizes ? rtl::LoadLE<uint16_t>(size.data()) : size[0];
            column.Decimals = Take(1, kInvalidFieldDefs)[0];
            if (!KnownValueLayout(column)) Raise(kInvalidFieldDefs);
            const std::span<const uint8_t> name = Take(Take(1, kInvalidFieldDefs)[0], kInvalidFieldDefs);
            column.Field = &cursor_.FindFieldDef({reinterpret_cast<const char*>(name.data()), name.size()});
            column.Position = FieldPosition(cursor_, *column.Field);
            columns_.push_back(column);
        }
    }

    // Whether the stream's columns are the table's stored fields in their
    // order, types and sizes: only then is a record's RecordHash in the
    // stream the hash of its copy here.
    bool SameLayout() const {
        const std::span<const TFieldDefinition> fields = cursor_.FieldDefs();
        if (columns_.size() != fields.size()) return false;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const TStreamColumn& column = columns_[i];
            if (column.Field != &fields[i] || fields[i].Calculated() ||
                column.Type != fields[i].FieldType() || column.Size != fields[i].StorageSize())
                return false;
        }
        return true;
    }

    TStreamRecordHeader ReadRecordHeader() {
        TStreamRecordHeader header;
        header.RecordNo = rtl::LoadLE<int32_t>(Take(4, kInvalidRecordHeader).data());
        header.RecordID = rtl::LoadLE<uint32_t>(Take(4, kInvalidRecordHeader).data());
        if (version_ >= kStreamRecordHashVersion) {
            const std::span<const uint8_t> hash = Take(sizeof(TMD5Digest), kInvalidRecordHeader);
            header.RecordHash.emplace();
            std::copy(hash.begin(), hash.end(), header.RecordHash->begin());
        }
        header.Status = Take(1, kInvalidRecordHeader)[0];
        return header;
    }

    // The values of one record; a record that is not stored has its values read past.
    std::vector<TStreamValue> ReadValues(bool store) {
        std::vector<TStreamValue> values;
        for (const TStreamColumn& column : columns_) {
            const TFieldDefinition& field = *column.Field;
            const rtl::ShortString name = field.Name();
            if (Take(1, kInvalidNullByte, name)[0] != kStreamValueFollows) {
                values.push_back({.Column = &column});
                continue;
            }
            const bool blobField = field.FieldType() == fieldtype::Blob;
            if (blobField != (column.Type == fieldtype::Blob)) Raise(kInvalidDataValue, name);
            if (blobField) {
                const int32_t length = rtl::LoadLE<int32_t>(Take(4, kInvalidBlobSize, name).data());
                if (length < 0) Raise(kInvalidBlobSize, name);
                const std::span<const uint8_t> bytes =
                    Take(static_cast<std::size_t>(length), kInvalidBlobValue, name);
                values.push_back({.Column = &column, .IsNull = false, .Bytes = {bytes.begin(), bytes.end()}});
                continue;
            }
            const std::span<const uint8_t> bytes = Take(column.Size, kInvalidDataValue, name);
            if (!store) continue;
            // Room for the stream's value, the field's, and any text between them.
            std::vector<uint8_t> value(
                std::max<std::size_t>({kMaxValueTextLength + 1u, column.Size, field.StorageSize()}) + 1, 0);
            std::copy(bytes.begin(), bytes.end(), value.begin());
            const bool same = column.Type == field.FieldType() && column.Size == field.StorageSize();
            if (!same && !ConvertFieldData(column.Type, column.Size, column.Decimals, field.FieldType(),
                                           field.StorageSize(), field.Decimals(), value))
                Raise(kInvalidDataValue, name);
            values.push_back({.Column = &column, .IsNull = false, .Bytes = std::move(value)});
        }
        return values;
    }

    void StoreValues(const std::vector<TStreamValue>& values) {
        for (const TStreamValue& value : values) {
            const int16_t position = value.Column->Position;
            if (value.IsNull) {
                cursor_.SetFieldValue(position, record_.data(), false, false, nullptr);
            } else if (value.Column->Field->FieldType() == fieldtype::Blob) {
                cursor_.OpenBlob(position, record_, {.Mode = TBlobMode::ReadWrite, .UseTableDef = false});
                cursor_.TruncateBlob(position, record_, false, 0);
                cursor_.PutBlob(position, record_, false, 0, value.Bytes);
            } else {
                cursor_.SetFieldValue(position, record_.data(), false, false, value.Bytes.data());
            }
        }
    }

    void Append(const TStreamRecordHeader& header, const std::vector<TStreamValue>& values) {
        cursor_.InitRecord(record_.data());
        StoreValues(values);
        const bool withIdentity = mode_ != TStreamMode::Records;
        if (withIdentity) {
            rtl::StoreLE<int32_t>(&record_[1], header.RecordNo);
            rtl::StoreLE<uint32_t>(&record_[TRecord::kRecordIDOffset], header.RecordID);
            if (header.RecordHash)
                std::copy(header.RecordHash->begin(), header.RecordHash->end(),
                          &record_[TRecord::kRecordHashOffset]);
        }
        // Only new records go without their place in the cursor's view: a
        // change stream may name the record it appends by its slot later on.
        cursor_.AppendRecord(record_.data(), {.Reposition = withIdentity,
                                              .SetHash = !withIdentity || !header.RecordHash || !sameLayout_,
                                              .KeepLink = withIdentity});
    }

    // By the slot itself: a position in physical order counts only the
    // records there, so it stops matching the slot once one before it is gone.
    void PositionOn(int32_t recordNo) {
        std::array<uint8_t, sizeof(int32_t)> bookmark{};
        rtl::StoreLE<int32_t>(bookmark.data(), recordNo);
        if (!cursor_.SetToBookmark(bookmark.data(), false, false) || cursor_.GetCurrentRecordNo() != recordNo)
            cursor_.RaiseTableError(ZELTRA_KEYORRECDELETED);
    }

    void Change(TStreamRecordKind kind, const TStreamRecordHeader& header,
                const std::vector<TStreamValue>& values, std::vector<uint8_t>& before) {
        if (kind == TStreamRecordKind::Append) return Append(header, values);
        PositionOn(header.RecordNo);
        cursor_.GetCurrentRecord(record_.data(), false);
        before = record_;
        if (kind == TStreamRecordKind::Delete) return cursor_.DeleteRecord(record_.data(), false);
        cursor_.GetCurrentRecord(record_.data(), true);
        // The record keeps its own identity: only appends take the stream's.
        StoreValues(values);
        cursor_.ModifyRecord(record_.data(), {.Reposition = false});
    }

    void ApplyChange(const TStreamRecordHeader& header, const std::vector<TStreamValue>& values) {
        const bool deleted = header.Status == kStreamRecordDeleted;
        if (header.RecordNo == 0 && deleted) return;
        const TStreamRecordKind kind = header.RecordNo == 0 ? TStreamRecordKind::Append
                                       : deleted            ? TStreamRecordKind::Delete
                                                            : TStreamRecordKind::Modify;
        for (bool retrying = false;; retrying = true) {
            std::vector<uint8_t> before;
            try {
                Change(kind, header, values, before);
                return;
            } catch (const std::exception& error) {
                if (kind == TStreamRecordKind::Modify) cursor_.CancelRecord();
                cursor_.FreeRecordBlobs(record_, false);
                const TRecordErrorCallback& callback = cursor_.RecordErrorCallback();
                if (!callback) throw;
                uint8_t action = RECORDACTION_FAIL;
                callback(header.RecordNo, record_.data(), action, retrying, kind, error,
                         before.empty() ? nullptr : before.data());
                if (action == RECORDACTION_FAIL) throw;
                if (action == RECORDACTION_ABORT) throw rtl::EAbort("Operation aborted");
                if (action != RECORDACTION_RETRY) return;
            }
        }
    }

    TDataCursor& cursor_;
    TStreamReader in_;
    std::size_t size_;
    TStreamMode mode_;
    int64_t version_ = 0;
    std::vector<TStreamColumn> columns_;
    bool sameLayout_ = false;
    std::vector<uint8_t> record_;
};

}  // namespace

void TDataCursor::LoadFromStream(std::span<const uint8_t> data, TStreamMode mode, bool remoteProgress,
                                 bool remoteRecordError) {
    CheckOpen();
    if (IsRemote()) return RemoteLoadFromStream(data, mode, remoteProgress, remoteRecordError);
    TProgressReport progress(ProgressCallback(), GetProgressPercentStep());
    if (data.empty()) {
        progress.Finish();
        return;
    }
    KeepRecordIDs = mode != TStreamMode::Records;
    RunThenFinish([&] { TStreamLoad(*this, data, mode).Run(progress); },
                  [&] {
                      KeepRecordIDs = false;
                      // An exact copy is resynchronised by whoever asked for it.
                      if (mode != TStreamMode::RecordsWithIdentity) ResyncCursor();
                  });
    progress.Finish();
}

}  // namespace zeltra
