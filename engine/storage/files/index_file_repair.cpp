// Verification and repair of the index file header and its descriptors. Pages
// and keys are not read: once repair has found anything, the indexes are
// rebuilt from the records, which also renews the roots and the free pages.
// Repair sees its own earlier fixes: a renamed index is checked under its new
// name, a shortened field list is walked as it now stands.
#include <optional>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/char_classes.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/list_comparers.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/files/repair_messages.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {
namespace {

bool StartsAsIdentifier(const ShortString& name) {
    return !name.empty() && IsIdentStartChar(name[0]);
}

// Another secondary index (slots 1 to Last) carries the name, blanks around it and case aside.
bool NameUsedByOtherSlot(const std::array<TIndexDescriptor, kIndexSlotCount>& descs, int32_t slot,
                         int32_t last) {
    for (int32_t other = 1; other <= last; ++other) {
        if (other != slot && CompareNameKeys(descs[slot].Name().view(), descs[other].Name().view()) == 0)
            return true;
    }
    return false;
}

bool IsValidPrimaryDefinition(const TIndexDescriptor& desc) {
    return desc.Name().empty() && desc.Unique() && desc.KeyFieldNo(1) != 0;
}

bool IsValidTextIndexDefinition(const TIndexDescriptor& desc) {
    return CompareTextNoCase(desc.Name().view(), kTextIndexName) == 0 &&
           desc.KeyLength() == kTextIndexKeyLength && desc.Compression() == keycompression::Full &&
           desc.NoKeyStatistics();
}

bool IsTextField(const TIndexKeyField& field) {
    return field.FieldType == fieldtype::String ||
           (field.FieldType == fieldtype::Blob && field.SubType == fieldsubtype::Memo);
}

bool IsBuiltInField(int16_t fieldNo) {
    return fieldNo == kRecordIDFieldNo || fieldNo == kRecordHashFieldNo;
}

// Place k holds 0 while a later place still names a field.
bool IsGapInFieldList(const TIndexDescriptor& desc, int32_t k) {
    if (desc.KeyFieldNo(k) != 0) return false;
    for (int32_t later = k + 1; later <= kMaxIndexKeyFields; ++later) {
        if (desc.KeyFieldNo(later) != 0) return true;
    }
    return false;
}

// A field number that the list may hold at place k: not a gap, and a stored
// field of the table or, outside the full-text index, RecordID or RecordHash.
// The full-text index takes strings and memos, every other index anything but
// a BLOB: verification and repair judge by the one rule the reader opens by.
bool IsListedFieldValid(const TIndexDescriptor& desc, int32_t k, bool textIndex,
                        const IIndexFieldLookup& fields) {
    const int16_t fieldNo = desc.KeyFieldNo(k);
    if (fieldNo == 0) return !IsGapInFieldList(desc, k);
    if (IsBuiltInField(fieldNo)) return !textIndex;
    const std::optional<TIndexKeyField> field = fields.FindStoredField(fieldNo);
    if (!field) return false;
    return textIndex ? IsTextField(*field) : field->FieldType != fieldtype::Blob;
}

// Key compression is one of the four modes; pages of any other cannot be written.
bool HasKnownCompression(const TIndexDescriptor& desc) {
    return desc.Compression() <= keycompression::Full;
}

void RepairSecondaryName(std::array<TIndexDescriptor, kIndexSlotCount>& descs, int32_t slot, int32_t last,
                         TRepairLog& log) {
    TIndexDescriptor& desc = descs[slot];
    if (!StartsAsIdentifier(desc.Name()) && log.Report(TRepairFinding::IndexNameStart, {desc.Name()})) {
        desc.SetName("_" + desc.Name().str());
    }
    if (desc.Name().size() > kMaxIndexNameLength &&
        log.Report(TRepairFinding::IndexNameTooLong, {desc.Name()})) {
        desc.SetName(desc.Name().view());
    }
    if (NameUsedByOtherSlot(descs, slot, last) &&
        log.Report(TRepairFinding::DuplicateIndexName, {desc.Name()})) {
        desc.SetName("_" + desc.Name().str());
    }
}

void RepairPrimaryDefinition(TIndexDescriptor& desc, TRepairLog& log) {
    if (IsValidPrimaryDefinition(desc) || !log.Report(TRepairFinding::PrimaryIndexDefinition)) {
        return;
    }
    if (desc.KeyFieldNo(1) == 0) {
        desc = DefaultPrimaryIndexDesc();
        return;
    }
    desc.SetName({});
    desc.SetUnique(true);
}

void RepairTextDefinition(TIndexDescriptor& desc, TRepairLog& log) {
    if (IsValidTextIndexDefinition(desc) || !log.Report(TRepairFinding::IndexDefinition, {desc.Name()})) {
        return;
    }
    desc.SetName(kTextIndexName);
    desc.SetKeyLength(kTextIndexKeyLength);
    desc.SetCompression(keycompression::Full);
    desc.SetNoKeyStatistics(true);
}

void RepairCompression(TIndexDescriptor& desc, TRepairLog& log) {
    if (!HasKnownCompression(desc) && log.Report(TRepairFinding::IndexDefinition, {desc.Name()}))
        desc.SetCompression(keycompression::None);
}

void RepairFieldList(TIndexDescriptor& desc, bool textIndex, const IIndexFieldLookup& fields,
                     TRepairLog& log) {
    for (int32_t k = 1; k <= kMaxIndexKeyFields;) {
        if (!IsListedFieldValid(desc, k, textIndex, fields) &&
            log.Report(TRepairFinding::IndexFieldNumber, {std::to_string(desc.KeyFieldNo(k)), desc.Name()},
                       TRepairOutcome::FieldRemovedFromIndex)) {
            desc.RemoveKeyFieldNo(k);  // and the same place again
        } else {
            ++k;
        }
    }
}

void RepairFieldCount(TIndexDescriptor& desc, const TKeyFieldWalk& walk, TRepairLog& log) {
    if (desc.KeyFieldCount() != walk.FieldCount &&
        log.Report(TRepairFinding::KeyFieldCount, {std::to_string(desc.KeyFieldCount()), desc.Name()})) {
        desc.SetKeyFieldCount(static_cast<uint8_t>(walk.FieldCount));
    }
}

void RepairKeyLength(TIndexDescriptor& desc, const TKeyFieldWalk& walk, int32_t pageSize, TRepairLog& log) {
    if (!IsValidKeyLength(walk, desc.NoKeyStatistics(), pageSize)) {
        if (log.Report(TRepairFinding::KeySize, {std::to_string(walk.KeyLength), desc.Name()},
                       TRepairOutcome::IndexRemoved)) {
            desc.SetRemovalMark(true);
        }
    } else if (desc.KeyLength() != walk.KeyLength &&
               log.Report(TRepairFinding::KeySize, {std::to_string(desc.KeyLength()), desc.Name()})) {
        desc.SetKeyLength(static_cast<uint16_t>(walk.KeyLength));
    }
}

}  // namespace

void TIndexFile::VerifyHeader() const {
    auto require = [this](bool sound) {
        if (!sound) Raise(ZELTRA_HEADERCORRUPT);
    };
    auto requireFieldList = [&](const TIndexDescriptor& desc, bool textIndex) {
        for (int32_t k = 1; k <= kMaxIndexKeyFields; ++k) {
            require(IsListedFieldValid(desc, k, textIndex, table_));
            // A valid empty place has only empty places after it, each as valid:
            // going on would look for a gap after every one of them, at every open.
            if (desc.KeyFieldNo(k) == 0) break;
        }
    };
    auto requireRoots = [&](int32_t slot) {
        require(IsValidPage(header_.Root(slot)) && IsValidPage(header_.DataRoot(slot)));
    };

    require(IsValidPage(header_.FreePageHead()));
    const int32_t last = LastSecondarySlot();
    for (int32_t slot = 0; slot <= last; ++slot) {
        const TIndexDescriptor& desc = descs_[slot];
        if (slot == kPrimaryIndexSlot) {
            require(IsValidPrimaryDefinition(desc));
        } else {
            require(StartsAsIdentifier(desc.Name()) && desc.Name().size() <= kMaxIndexNameLength &&
                    !NameUsedByOtherSlot(descs_, slot, last));
        }
        require(desc.KeyFieldCount() >= 1 && desc.KeyFieldCount() <= kMaxIndexKeyFields &&
                HasKnownCompression(desc));
        requireFieldList(desc, false);
        require(IsValidKeyLength(WalkKeyFields(desc, table_), desc.NoKeyStatistics(), GetUnitSize()));
        requireRoots(slot);
    }
    const TIndexDescriptor& text = descs_[kTextIndexSlot];
    require(text.KeyFieldCount() <= kMaxIndexKeyFields && IsValidTextIndexDefinition(text));
    requireFieldList(text, true);
    requireRoots(kTextIndexSlot);
}

bool TIndexFile::RepairHeader(const TStorageCursor& cursor, bool verifyOnly) {
    TRepairLog log(cursor, verifyOnly);
    RestampDescriptors();
    if (!IsValidPage(header_.FreePageHead())) {
        // The rebuild that follows any finding renews the chain.
        log.Report(TRepairFinding::FreeIndexPage);
    }
    auto repairRoots = [&](int32_t slot) {
        const ShortString name = descs_[slot].Name();
        if (!IsValidPage(header_.Root(slot))) log.Report(TRepairFinding::RootPage, {name});
        if (!IsValidPage(header_.DataRoot(slot))) log.Report(TRepairFinding::DataRootPage, {name});
    };

    const int32_t last = LastSecondarySlot();
    for (int32_t slot = 0; slot <= last; ++slot) {
        TIndexDescriptor& desc = descs_[slot];
        if (!verifyOnly) desc.SetRemovalMark(false);
        if (slot == kPrimaryIndexSlot) {
            RepairPrimaryDefinition(desc, log);
        } else {
            RepairSecondaryName(descs_, slot, last, log);
        }
        RepairCompression(desc, log);
        RepairFieldList(desc, false, table_, log);
        const TKeyFieldWalk walk = WalkKeyFields(desc, table_);
        RepairKeyLength(desc, walk, GetUnitSize(), log);
        RepairFieldCount(desc, walk, log);
        repairRoots(slot);
    }
    TIndexDescriptor& text = descs_[kTextIndexSlot];
    RepairTextDefinition(text, log);
    RepairFieldList(text, true, table_, log);
    RepairFieldCount(text, WalkKeyFields(text, table_), log);
    repairRoots(kTextIndexSlot);

    if (!verifyOnly) {
        for (int32_t slot = last; slot >= 0; --slot) {
            if (!descs_[slot].RemovalMark()) continue;
            descs_[slot].SetRemovalMark(false);
            DeleteIndexDesc(slot, true);
        }
        header_.SetVersion(kCurrentTableVersion);
        headerChanged_ = true;
        descsChanged_ = true;
    }
    return log.Clean();
}

}  // namespace zeltra
