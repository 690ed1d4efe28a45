// Verification and repair of a data file's header and field definitions.
// Both first make every storage size and decimals copy follow its field's
// type again; the record size and the offsets must then follow from those.
#include <algorithm>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/char_classes.h"
#include "engine/foundation/text/text_helpers.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/record_layout.h"
#include "engine/storage/files/repair_messages.h"
#include "engine/storage/storage_cursor.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {
namespace {

constexpr std::size_t kMaxNameLength = TFieldDefinition::kMaxNameLength;

// Skips the definition itself, so both fields of a pair sharing a number are found. Only
// VerifyHeader asks this; repair simply renumbers each field by its position.
bool HasDuplicateNumber(const std::vector<TFieldDefinition>& defs, std::size_t index) {
    for (std::size_t other = 0; other < defs.size(); ++other)
        if (other != index && defs[other].FieldNumber() == defs[index].FieldNumber()) return true;
    return false;
}

// Another definition's name, trimmed, is this one's, whatever the case.
bool HasDuplicateName(const std::vector<TFieldDefinition>& defs, std::size_t index) {
    const ShortString name = defs[index].Name();
    for (std::size_t other = 0; other < defs.size(); ++other)
        if (other != index && rtl::AnsiSameText(TrimText(defs[other].Name()), name)) return true;
    return false;
}

// The test for an empty name must come first, because the next one reads the first character.
bool HasSoundName(const ShortString& name) {
    return !name.empty() && IsIdentStartChar(name[0]) && name.size() <= kMaxNameLength;
}

bool HasValidValueTexts(const TFieldDefinition& def) {
    return IsValidFieldValueText(def.DefaultValue(), def.FieldType()) &&
           IsValidFieldValueText(def.MinValue(), def.FieldType()) &&
           IsValidFieldValueText(def.MaxValue(), def.FieldType());
}

// Zero decimals pass for every type; anything else is accepted for BCD alone.
bool HasDecimalsOfItsType(const TFieldDefinition& def) {
    return def.Decimals() == 0 || def.FieldType() == fieldtype::BCD;
}

uint16_t CountBlobFields(const std::vector<TFieldDefinition>& defs) {
    return static_cast<uint16_t>(std::count_if(defs.begin(), defs.end(), [](const TFieldDefinition& def) {
        return def.FieldType() == fieldtype::Blob;
    }));
}

// Each fix is made only when Report answers true, so a pass that just verifies leaves the name
// alone. The duplicate test comes last because the earlier fixes can themselves create a
// duplicate: two blank names with stored number 7 both become Repaired_Fld7, and the second then
// turns into _7Repaired_Fld7.
void RepairFieldName(TRepairLog& log, std::vector<TFieldDefinition>& defs, std::size_t index) {
    TFieldDefinition& def = defs[index];
    // This is the number as stored, since RepairFieldDef corrects it only after the name. The cast
    // makes a damaged negative number print without a minus sign: -1 gives 65535.
    const std::string number = std::to_string(static_cast<uint16_t>(def.FieldNumber()));
    // A blank name is only reported as blank: it has no first character to judge.
    if (def.Name().empty()) {
        if (log.Report(TRepairFinding::BlankFieldName, {number})) def.SetName("Repaired_Fld" + number);
    } else if (!IsIdentStartChar(def.Name()[0])) {
        if (log.Report(TRepairFinding::FieldNameStart, {def.Name()})) def.SetName("_" + def.Name().str());
    }
    if (def.Name().size() > kMaxNameLength && log.Report(TRepairFinding::FieldNameTooLong, {def.Name()}))
        def.SetName(def.Name());  // cut to its first 60 characters
    // The field number first makes the name unique; the "_" before it keeps
    // the name one that verification accepts.
    if (HasDuplicateName(defs, index) && log.Report(TRepairFinding::DuplicateFieldName, {def.Name()}))
        def.SetName("_" + number + def.Name().str());
}

// There are three cases: a type without a declared size must hold 0, a size above the type's
// maximum is cut to it, and a missing size is reported but kept.
void RepairFieldLength(TRepairLog& log, TFieldDefinition& def) {
    const ShortString name = def.Name();
    const uint16_t maxSize = MaxDeclaredSize(def);
    if (!HasDeclaredSize(def)) {
        if (def.DeclaredSize() != 0 && log.Report(TRepairFinding::FieldLength, {name})) {
            def.SetDeclaredSize(0);
            // The storage size must follow at once: RepairFieldDef adds it to the running offset,
            // and a stale value would misplace all later fields.
            CalcFieldStorageSize(def);
        }
    } else if (def.DeclaredSize() > maxSize) {
        if (log.Report(TRepairFinding::FieldLengthOfSize, {name, std::to_string(def.DeclaredSize())})) {
            def.SetDeclaredSize(maxSize);
            CalcFieldStorageSize(def);
        }
    } else if (def.DeclaredSize() == 0) {
        log.Report(TRepairFinding::FieldLengthOfSize, {name, "0"}, TRepairOutcome::CannotBeFixed);
    }
}

// Each text is judged on its own against the field's type, so a bad default does not cost the
// field a valid minimum or maximum.
void RepairValueTexts(TRepairLog& log, TFieldDefinition& def) {
    const ShortString name = def.Name();
    if (!IsValidFieldValueText(def.DefaultValue(), def.FieldType()) &&
        log.Report(TRepairFinding::FieldDefault, {name}))
        def.SetDefaultValue("");
    if (!IsValidFieldValueText(def.MinValue(), def.FieldType()) &&
        log.Report(TRepairFinding::FieldMinimum, {name}))
        def.SetMinValue("");
    if (!IsValidFieldValueText(def.MaxValue(), def.FieldType()) &&
        log.Report(TRepairFinding::FieldMaximum, {name}))
        def.SetMaxValue("");
}

// Checks and fixes the definition at Index; Running is where its null byte belongs.
void RepairFieldDef(TRepairLog& log, std::vector<TFieldDefinition>& defs, std::size_t index,
                    int32_t& running) {
    RepairFieldName(log, defs, index);
    TFieldDefinition& def = defs[index];
    // Taken after the name repair, so the findings below report the field under its repaired name.
    const ShortString name = def.Name();
    if (def.FieldType() == fieldtype::None)
        log.Report(TRepairFinding::UnknownFieldType, {name}, TRepairOutcome::CannotBeFixed);
    RepairFieldLength(log, def);
    RepairValueTexts(log, def);
    if (!HasDecimalsOfItsType(def) && log.Report(TRepairFinding::FieldDecimals, {name})) {
        def.SetDecimals(0);
        // The decimals are held in a second copy, which has to change together with the declared
        // value.
        CopyFieldDecimals(def);
    }
    // An offset past what the record can hold cannot be given.
    if (def.Offset() != running &&
        log.Report(TRepairFinding::FieldOffset, {name}, FixedWhen(running <= TDataFile::kMaxRecordSize)))
        def.SetOffset(static_cast<uint16_t>(running));
    // One byte for the null flag plus the value. With a record header of H bytes and storage sizes
    // 4 and 20, the fields belong at H and H + 5, and the record ends at H + 26 before rounding.
    // This advances even when the offset could not be fixed, so later fields are still measured
    // from the right place.
    running += def.StorageSize() + 1;
    // Renumbering comes last because the name repair builds names from the stored number.
    const auto position = static_cast<int16_t>(index + 1);
    if (def.FieldNumber() != position && log.Report(TRepairFinding::FieldNumber, {name}))
        def.SetFieldNumber(position);
}

}  // namespace

// Counts from the file's real length rather than the header's counters, which lets both callers
// test those counters against it. The record size must be above 0.
TUnitSlots TDataFile::CountRecordSlots(int32_t recordSize) {
    return CountUnitSlots(tableFile_.GetSize(), GetDataOffset(), recordSize);
}

// Stops at the first inconsistency and repairs nothing in the file, but storage sizes and decimals
// copies in memory are recomputed before anything is compared.
void TDataFile::VerifyHeader() {
    RecomputeFieldStorage();
    const auto localeID = static_cast<int32_t>(header_.LocaleID());
    // Locale 0 is accepted without looking it up.
    if (localeID != 0 && !TDataEngine::IsValidLocaleID(localeID)) RaiseError(ZELTRA_CANNOTLOADLDDRV);
    if (fieldDefs_.size() != header_.FieldCount()) RaiseError(ZELTRA_HEADERCORRUPT);
    // Kept in 32 bits so that an oversized layout cannot wrap into a plausible record size: 70000
    // would become 4464 in 16 bits.
    int32_t running = TRecord::kHeaderSize;
    for (std::size_t i = 0; i < fieldDefs_.size(); ++i) {
        const TFieldDefinition& def = fieldDefs_[i];
        const bool sound = HasSoundName(def.Name()) && !HasDuplicateNumber(fieldDefs_, i) &&
                           !HasDuplicateName(fieldDefs_, i) && def.FieldType() != fieldtype::None &&
                           def.DeclaredSize() <= MaxDeclaredSize(def) && HasValidValueTexts(def) &&
                           HasDecimalsOfItsType(def) && def.Offset() == running &&
                           def.FieldNumber() == static_cast<int32_t>(i + 1);
        if (!sound) RaiseError(ZELTRA_HEADERCORRUPT);
        running += def.StorageSize() + 1;
    }
    if (header_.RecordSize() != RoundRecordSize(running)) RaiseError(ZELTRA_HEADERCORRUPT);
    // Counting waits until the header's record size has matched the one derived from the
    // definitions, which rules out a size of 0.
    const TUnitSlots slots = CountRecordSlots(header_.RecordSize());
    // 0 stands for an empty chain. In a file with 10 slots the head may be 0 to 10, and the next
    // record number must be 11.
    const int32_t head = header_.FreeRecordHead();
    if (!slots.ReachesData || !slots.Aligned || header_.NextRecordNo() != slots.Count + 1 || head < 0 ||
        head > slots.Count || header_.BlobFieldCount() != CountBlobFields(fieldDefs_))
        RaiseError(ZELTRA_HEADERCORRUPT);
}

// Works from the definitions outward: their sizes give the record size, that gives the slot count,
// and the slot count decides the record counters. Checking the counters earlier would measure them
// with a damaged size.
bool TDataFile::RepairHeader(TStorageCursor& cursor, bool verifyOnly) {
    RecomputeFieldStorage();
    TRepairLog log(cursor, verifyOnly);
    int32_t running = TRecord::kHeaderSize;
    for (std::size_t i = 0; i < fieldDefs_.size(); ++i) RepairFieldDef(log, fieldDefs_, i, running);

    // The file is measured in records of the size the definitions give, the
    // one repair stores: when verifying only, too.
    const int32_t recordSize = RoundRecordSize(running);
    // A larger record size cannot be stored in the header, so the slot checks, and with them any
    // truncation, are skipped.
    const bool recordFits = recordSize <= kMaxRecordSize;
    if (header_.RecordSize() != recordSize) {
        log.Report(TRepairFinding::RecordLength, {}, FixedWhen(recordFits));
        // The records are read in that size also when verifying only, which
        // writes no header: a damaged size (0 among them) never measures them.
        if (recordFits) header_.SetRecordSize(static_cast<uint16_t>(recordSize));
    }
    if (recordFits) {
        const TUnitSlots slots = CountRecordSlots(recordSize);
        // With two fields the data starts at 2048; if records take 128 bytes and the file is 3378
        // bytes long, 10 whole slots fit and the file is cut to 3328. Report's answer keeps a
        // verifying pass from cutting anything.
        if (!slots.Aligned && log.Report(TRepairFinding::RecordsNotAligned)) {
            File().Truncate(GetDataOffset() + slots.Count * recordSize);
            if (table_.ForceBufferFlush()) File().FlushToDisk();
        }
        if (header_.NextRecordNo() != slots.Count + 1 && log.Report(TRepairFinding::RecordCount))
            header_.SetNextRecordNo(static_cast<int32_t>(slots.Count + 1));
        // Checked although a repair clears the head further down anyway, so that a damaged head
        // still appears among the findings.
        const int32_t head = header_.FreeRecordHead();
        if ((head < 0 || head > slots.Count) && log.Report(TRepairFinding::FreeRecordHead))
            header_.SetFreeRecordHead(0);
    }
    const uint16_t blobFields = CountBlobFields(fieldDefs_);
    if (header_.BlobFieldCount() != blobFields && log.Report(TRepairFinding::BlobFieldCount))
        header_.SetBlobFieldCount(blobFields);

    // A repair marks header and definitions as changed even when nothing was found, so the next
    // WriteHeader and WriteFieldDefs store them both.
    if (!verifyOnly) {
        header_.SetVersion(kCurrentTableVersion);
        // The cursor's pass over the records builds the chain again.
        header_.SetFreeRecordHead(0);
        headerChanged_ = true;
        fieldDefsChanged_ = true;
    }
    // Needed after verifying too, since storage sizes and the record size may have changed in
    // memory. It drops the earlier layout verdict and gives cursors a new stamp to notice.
    LayoutChanged();
    // Tells whether anything was found, not whether it was fixed: a fully successful repair of a
    // damaged table still answers False.
    return log.Clean();
}

}  // namespace zeltra
