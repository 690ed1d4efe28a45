// The values an insert gives a record: its RecordID, its auto-increment
// values and its hash.
//
// Both counters count 1, 2, ... up to the largest signed 32-bit value, which
// is followed by 1, and after a write the table's counter becomes the larger
// of itself and the values written. So while a counter has not reached the
// largest value, no live record holds a value above it and the next value is
// free. Once it has (it then stays there), values come round again and each
// one is first looked up: in a unique index on that field alone when there
// is one, else among the records; values in use are skipped, and the table
// is full when none of the record count + 1 values tried is free.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/byte_helpers.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

int32_t CounterValue(uint32_t stored) {
    // A stored value beyond the largest signed one is damage: it counts as the largest.
    return static_cast<int32_t>(std::min<uint32_t>(stored, INT32_MAX));
}

bool IsAutoIncField(const TFieldDefinition& def) {
    return def.FieldType() == fieldtype::Integer && def.SubType() == fieldsubtype::AutoInc &&
           !def.Calculated();
}

// The 32-bit identity value a record holds in a field: RecordID or an auto-increment field.
int32_t IdentityOf(const uint8_t* record, const TFieldDefinition* def) {
    if (def == nullptr) return rtl::LoadLE<int32_t>(record + 5);
    if (record[def->Offset()] == 0) return 0;
    return rtl::LoadLE<int32_t>(record + def->Offset() + 1);
}

}  // namespace

std::vector<int16_t> TDataCursor::NullAutoIncFields(const uint8_t* record) const {
    std::vector<int16_t> fields;
    for (const TFieldDefinition& def : table_->DataFile().FieldDefs()) {
        if (IsAutoIncField(def) && record[def.Offset()] == 0) fields.push_back(def.FieldNumber());
    }
    return fields;
}

void TDataCursor::AssignAutoIncValues(uint8_t* record) {
    const std::vector<int16_t> fields = NullAutoIncFields(record);
    if (fields.empty()) return;
    const uint32_t value =
        NextFreeIdentity(TIdentity::AutoInc, table_->DataFile().GetLastAutoIncValue(), record);
    uint8_t bytes[4];
    rtl::StoreLE<int32_t>(bytes, static_cast<int32_t>(value));
    for (int16_t fieldNo : fields) SetTableFieldValue(fieldNo, record, false, bytes);
}

void TDataCursor::NoteAutoIncValues(const uint8_t* record) {
    TDataFile& file = table_->DataFile();
    int32_t last = CounterValue(file.GetLastAutoIncValue());
    for (const TFieldDefinition& def : file.FieldDefs()) {
        if (!IsAutoIncField(def) || record[def.Offset()] == 0) continue;
        const int32_t value = IdentityOf(record, &def);
        last = std::max(last, value);
        GetSession().LastIdentityValue = value;
    }
    file.SetLastAutoIncValue(static_cast<uint32_t>(last));
}

void TDataCursor::AssignRecordID(uint8_t* record) {
    if (KeepRecordIDs) return;
    const uint32_t value =
        NextFreeIdentity(TIdentity::RecordID, table_->DataFile().GetLastRecordID(), record);
    rtl::StoreLE<uint32_t>(record + 5, value);
}

void TDataCursor::NoteRecordID(const uint8_t* record) {
    TDataFile& file = table_->DataFile();
    const int32_t last = std::max(CounterValue(file.GetLastRecordID()), IdentityOf(record, nullptr));
    file.SetLastRecordID(static_cast<uint32_t>(last));
}

uint32_t TDataCursor::NextFreeIdentity(TIdentity kind, uint32_t last, const uint8_t* record) {
    const int32_t counter = CounterValue(last);
    if (counter != INT32_MAX) return static_cast<uint32_t>(IncCounter(counter));
    uint32_t& hint = identityHints_[static_cast<std::size_t>(kind)];
    int32_t candidate = IncCounter(CounterValue(hint));
    const int64_t tries = int64_t{GetTableRecordCount()} + 1;
    for (int64_t tried = 0; tried < tries; ++tried, candidate = IncCounter(candidate)) {
        if (!IdentityInUse(kind, static_cast<uint32_t>(candidate), record)) {
            hint = static_cast<uint32_t>(candidate);
            return hint;
        }
    }
    RaiseTableError(ZELTRA_TABLEFULL);
}

bool TDataCursor::IdentityInUse(TIdentity kind, uint32_t value, const uint8_t* record) {
    std::vector<const TFieldDefinition*> fields;
    if (kind == TIdentity::RecordID) {
        fields.push_back(nullptr);
    } else {
        for (int16_t fieldNo : NullAutoIncFields(record)) fields.push_back(GetTableFieldDef(fieldNo));
    }
    TIndexFile& index = table_->IndexFile();
    std::vector<uint8_t> probe(RecordSize(), 0);
    for (const TFieldDefinition* def : fields) {
        const int16_t fieldNo = def == nullptr ? kRecordIDFieldNo : def->FieldNumber();
        if (def == nullptr) {
            rtl::StoreLE<uint32_t>(probe.data() + 5, value);
        } else {
            probe[def->Offset()] = 1;
            rtl::StoreLE<uint32_t>(probe.data() + def->Offset() + 1, value);
        }
        // A unique index on the field alone answers at once.
        bool answered = false;
        for (int32_t slot = 0; slot <= index.GetSecondaryIndexCount() && !answered; ++slot) {
            const TIndexDescriptor& desc = index.GetIndexDesc(slot);
            if (!desc.Unique() || desc.KeyFieldCount() != 1 || desc.KeyFieldNo(1) != fieldNo) continue;
            TKeyLayoutScope layout(*this, static_cast<uint8_t>(slot));
            TKeyBuffer key;
            BuildKey(probe.data(), key.data());
            if (KeyExistsExact(key.data())) return true;
            answered = true;
        }
        if (answered) continue;
        TDataFile& file = table_->DataFile();
        for (int32_t recordNo = 1; recordNo <= file.GetUnitCount(); ++recordNo) {
            TRecord* slotRecord = nullptr;
            if (!file.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, slotRecord)) continue;
            const bool inUse = !slotRecord->IsDeleted() &&
                               IdentityOf(slotRecord->Data(), def) == static_cast<int32_t>(value);
            file.ReleaseRecordBuffer(slotRecord);
            if (inUse) return true;
        }
    }
    return false;
}

}  // namespace zeltra
