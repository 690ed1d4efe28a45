// Upgrading a table of an older format: its definitions, records and BLOB
// blocks are converted into a new table under a temporary name, a repair
// builds its indexes there, and its files then take the table's names
// together.
//
// Invariants:
// - the old files are only read until the new table is complete, indexes
//   and all; they then take the upgrade names and the new files the
//   table's own, all or none, so that the table's names never hold a table
//   whose indexes were not built, whenever the machine stops;
// - a failure before the move leaves the old files as they were and takes
//   the new ones away;
// - a record keeps its slot, status, free-record link and RecordID; its
//   RecordHash is the current engine's;
// - every BLOB value is written anew as a chain of full blocks of the new
//   block size, its first block carrying the stamp its record names.
#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/stepped_progress.h"
#include "engine/cursor/maintenance/table_rebuild.h"
#include "engine/cursor/maintenance/upgrade_messages.h"
#include "engine/foundation/core/run_then_finish.h"
#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/numeric.h"
#include "engine/storage/files/blob_file.h"
#include "engine/storage/files/record.h"
#include "engine/storage/files/repair_messages.h"
#include "engine/storage/legacy/old_blob_chains.h"
#include "engine/storage/legacy/old_table_format.h"
#include "engine/storage/legacy/old_table_reader.h"
#include "engine/storage/legacy/old_value_texts.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/tables/table_password.h"
#include "platform/rtl/ansi_case.h"
#include "platform/rtl/endian.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

// The record start every format shares: status, free-record link, RecordID.
constexpr std::size_t kRecordStartSize = 9;
constexpr std::size_t kBlobReferenceSize = 4;

bool IsAutoInc(const TFieldDefinition& def) {
    return def.FieldType() == fieldtype::Integer && def.SubType() == fieldsubtype::AutoInc;
}

// Reads the old files and writes what they hold into the new table.
class TTableConverter {
public:
    TTableConverter(TDataCursor& cursor, TOldTableReader& files, const oldformat::TDataHeaderValues& old)
        : cursor_(cursor), files_(files), old_(old), table_(cursor.TableName().str()) {}

    void WriteInto(const rtl::ShortString& tempName) {
        if (old_.Encrypted) RequireSessionPassword(cursor_.GetSession(), old_.Password, files_.Names());
        TTableDesign design = Design();
        TDataCursor target(cursor_.Database());
        target.SetTableName(tempName);
        target.SetDisplayName(cursor_.GetDisplayName());
        target.Exclusive = true;
        target.CreateTable(design, true);
        TCloseOnError close{target};
        cursor_.DoLogMessage(upgradetext::FieldDefinitionsDone(table_));
        TDataTable& table = *target.Table();
        table.WriteLock();
        try {
            if (table.HasBlobFields()) {
                oldBlobs_.emplace(files_, old_);
                blobs_ = &table.BlobFile();
            }
            WriteRecords(target);
            if (hasIndexFile_) cursor_.DoLogMessage(upgradetext::IndexDefinitionsDone(table_));
            if (blobs_ != nullptr) {
                cursor_.DoLogMessage(upgradetext::BlobHeaderDone(table_));
                cursor_.DoSteppedProgress(upgradetext::BlobBlocksStep(table_), 100);
                cursor_.DoLogMessage(upgradetext::BlobBlocksDone(blobs_->GetBlockCount(), table_));
            }
            table.WriteBuffers({});
        } catch (...) {
            table.WriteUnlock();
            throw;
        }
        table.WriteUnlock();
        target.CloseCursor();
    }

private:
    TTableDesign Design() {
        TTableDesign design;
        TTableOptions& options = design.Options;
        options.LocaleID = static_cast<int32_t>(old_.LocaleID());
        options.UserMajorVersion = old_.UserMajorVersion;
        options.UserMinorVersion = old_.UserMinorVersion;
        options.Encrypted = old_.Encrypted;
        options.Password = old_.Password;
        options.Description = old_.Description;
        options.IndexPageSize = 4096;
        options.BlobBlockSize = static_cast<int32_t>(std::clamp<int64_t>(
            RoundUpToMultiple(old_.BlobBlockSize, 8), TBlobFile::kMinBlockSize, INT32_MAX));
        options.LastAutoIncValue = static_cast<int32_t>(old_.LastRecordID);
        options.Overwrite = true;
        ConvertFieldDefinitions(design);
        ConvertIndexDefinitions(design);
        return design;
    }

    void ConvertFieldDefinitions(TTableDesign& design) {
        rtl::TFormatSettings settings;
        const auto localeID = static_cast<int32_t>(old_.LocaleID());
        TDataEngine::GetLocaleFormatSettings(TDataEngine::IsValidLocaleID(localeID) ? localeID : 0, settings);
        const std::size_t size = oldformat::FieldDefinitionSize(old_.Version);
        std::vector<uint8_t> bytes(size);
        TSteppedProgress progress(cursor_, upgradetext::FieldDefinitionsStep(table_));
        for (uint16_t i = 0; i < old_.FieldCount; ++i) {
            files_.ReadWhole(TOldTableReader::kData, old_.FieldDefinitionsOffset() + int64_t{i} * size, bytes,
                             ZELTRA_HEADERCORRUPT);
            Unscramble(bytes);
            oldformat::TFieldValues field = oldformat::ReadFieldDefinition(old_.Version, bytes);
            TFieldDefinition& def = field.Def;
            const rtl::ShortString name = def.Name();
            if (IsReservedFieldName(name.view())) {
                def.SetName("_" + name.str());
                cursor_.DoLogMessage(upgradetext::ReservedFieldName(name.view()));
            }
            if (!oldformat::HasCanonicalTexts(old_.Version)) ToCanonicalValueTexts(def, settings);
            design.Fields.push_back(def);
            fields_.push_back(field);
            progress.Record(i + 1, old_.FieldCount);
        }
        progress.Finish();
    }

    void ConvertIndexDefinitions(TTableDesign& design) {
        design.Indexes[kTextIndexSlot] = DefaultTextIndexDesc();
        hasIndexFile_ = files_.Exists(TOldTableReader::kIndex);
        if (!hasIndexFile_) return;
        files_.Open(TOldTableReader::kIndex);
        std::vector<uint8_t> bytes(oldformat::IndexHeaderSize(old_.Version));
        files_.ReadWhole(TOldTableReader::kIndex, 0, bytes, ZELTRA_INDEXCORRUPT);
        Unscramble(bytes);
        const std::optional<oldformat::TIndexHeaderValues> header =
            oldformat::ReadIndexHeader(old_.Version, bytes);
        if (!header) files_.Raise(ZELTRA_INDEXCORRUPT);
        design.IndexCount = header->SecondaryIndexCount;
        TSteppedProgress progress(cursor_, upgradetext::IndexDefinitionsStep(table_));
        const auto count = static_cast<int32_t>(header->Indexes.size());
        for (int32_t slot = 0; slot < count; ++slot) {
            design.Indexes[slot] = header->Indexes[slot];
            progress.Record(slot + 1, count);
        }
        if (header->DefaultPrimary) design.Indexes[kPrimaryIndexSlot] = DefaultPrimaryIndexDesc();
        TIndexDescriptor& text = design.Indexes[kTextIndexSlot];
        for (std::size_t k = 0; k < header->TextFields.size(); ++k)
            text.SetKeyFieldNo(static_cast<int32_t>(k + 1), header->TextFields[k]);
        if (header->FirstParamPage != 0) TakeTextIndexParams(header->FirstParamPage, design.Options);
        progress.Finish();
    }

    void TakeTextIndexParams(int32_t firstPage, TTableOptions& options) {
        const int64_t pageSize = oldformat::kTextParamPageSize;
        const int64_t pages = files_.Size(TOldTableReader::kIndex) / pageSize;
        std::vector<std::vector<uint8_t>> payloads;
        std::set<int32_t> met;
        std::vector<uint8_t> page(static_cast<std::size_t>(pageSize));
        for (int32_t pageNo = firstPage; pageNo != 0;) {
            // The header takes the place of page 0; a link out of the file or back into the chain is damage.
            if (pageNo < 1 || pageNo >= pages || !met.insert(pageNo).second)
                files_.Raise(ZELTRA_INDEXCORRUPT);
            files_.ReadWhole(TOldTableReader::kIndex, pageNo * pageSize, page, ZELTRA_INDEXCORRUPT);
            Unscramble(page);
            payloads.emplace_back(page.begin() + oldformat::kParamPageHeaderSize, page.end());
            pageNo = rtl::LoadLE<int32_t>(&page[oldformat::kParamPageNextOffset]);
        }
        const std::optional<oldformat::TTextIndexParamValues> params =
            oldformat::ReadTextIndexParams(payloads);
        if (!params) files_.Raise(ZELTRA_INDEXCORRUPT);
        options.TextIndexStopWords = params->StopWords;
        options.TextIndexSpaceChars = params->SpaceChars;
        options.TextIndexIncludeChars = params->IncludeChars;
    }

    void WriteRecords(TDataCursor& target) {
        TDataFile& data = target.Table()->DataFile();
        const int32_t count = old_.NextRecordNo - 1;
        if (count < 0 || old_.RecordSize < kRecordStartSize) files_.Raise(ZELTRA_HEADERCORRUPT);
        std::span<const TFieldDefinition> defs = target.FieldDefs();
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i].OldOffset + OldValueSize(defs[i]) > old_.RecordSize)
                files_.Raise(ZELTRA_HEADERCORRUPT);
        }
        std::vector<uint8_t> oldImage(old_.RecordSize);
        std::vector<uint8_t> image(data.GetRecordSize());
        uint32_t active = 0;
        TSteppedProgress progress(cursor_, upgradetext::RecordsStep(table_));
        for (int32_t recordNo = 1; recordNo <= count; ++recordNo) {
            files_.ReadWhole(TOldTableReader::kData,
                             old_.RecordsOffset() + int64_t{recordNo - 1} * old_.RecordSize, oldImage,
                             ZELTRA_FILECORRUPT);
            Unscramble(oldImage);
            std::fill(image.begin(), image.end(), uint8_t{0});
            std::copy_n(oldImage.begin(), kRecordStartSize, image.begin());
            int32_t blobPosition = 0;
            for (std::size_t i = 0; i < fields_.size(); ++i)
                ConvertValue(defs[i], fields_[i], recordNo, TRecord::IsDeletedStatus(oldImage[0]),
                             blobPosition, &oldImage[fields_[i].OldOffset], &image[defs[i].Offset()]);
            const TMD5Digest hash = data.CalcRecordHash(image);
            std::copy(hash.begin(), hash.end(), image.begin() + TRecord::kRecordHashOffset);
            TRecord* record = nullptr;
            data.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record);
            record->SetData(image.data());
            data.ReleaseRecordBuffer(record);
            if (!TRecord::IsDeletedStatus(image[0])) ++active;
            progress.Record(recordNo, count);
        }
        data.SetFreeRecordHead(old_.FreeRecordHead);
        data.SetLastRecordID(old_.LastRecordID);
        data.SetLastAutoIncValue(old_.LastRecordID);
        data.SetRecordCount(active);
        data.SetLastBlobStamp(oldformat::StoresBlobStamps(old_.Version)
                                  ? old_.LastBlobStamp
                                  : uint32_t{old_.BlobFieldCount} * static_cast<uint32_t>(count));
        progress.Finish();
        cursor_.DoLogMessage(upgradetext::RecordsDone(count, table_));
    }

    // The bytes the field takes in the old record from its old offset.
    std::size_t OldValueSize(const TFieldDefinition& def) const {
        if (IsAutoInc(def)) return sizeof(int32_t);
        if (def.FieldType() == fieldtype::BCD && oldformat::StoresLegacyDecimals(old_.Version))
            return 1 + sizeof(int64_t);
        if (def.FieldType() == fieldtype::Blob && !oldformat::StoresBlobStamps(old_.Version))
            return 1 + kBlobReferenceSize;
        return 1u + def.StorageSize();
    }

    void ConvertValue(const TFieldDefinition& def, const oldformat::TFieldValues& field, int32_t recordNo,
                      bool deleted, int32_t& blobPosition, const uint8_t* from, uint8_t* to) {
        if (IsAutoInc(def)) {
            to[0] = 1;
            std::copy_n(from, sizeof(int32_t), to + 1);
            return;
        }
        to[0] = from[0];
        if (def.FieldType() == fieldtype::BCD && oldformat::StoresLegacyDecimals(old_.Version)) {
            if (from[0] != 0) ConvertDecimal(field.ValueDecimals, rtl::LoadLE<int64_t>(from + 1), to + 1);
            return;
        }
        if (def.FieldType() != fieldtype::Blob) {
            std::copy_n(from + 1, def.StorageSize(), to + 1);
            return;
        }
        ++blobPosition;
        const uint32_t stamp = oldformat::StoresBlobStamps(old_.Version)
                                   ? rtl::LoadLE<uint32_t>(from + 1 + kBlobReferenceSize)
                                   : static_cast<uint32_t>(recordNo - 1) * old_.BlobFieldCount +
                                         static_cast<uint32_t>(blobPosition);
        int32_t blockNo = 0;
        const int32_t reference = rtl::LoadLE<int32_t>(from + 1);
        // Only 0 means no chain: a reference before the first block is damage, not an empty value.
        if (from[0] != 0 && reference != 0) {
            // Copied value by value: blocks of the new size are filled anew, as a chain must be.
            const std::optional<std::vector<uint8_t>> value =
                oldBlobs_->ReadValue(oldBlobs_->BlockOfReference(reference));
            if (value) {
                blockNo = blobs_->AppendChain(*value, stamp);
            } else if (deleted) {
                // What a deleted record's lost chain held is gone.
                to[0] = 0;
            } else {
                files_.Raise(ZELTRA_MEMOCORRUPT);
            }
        }
        rtl::StoreLE<int32_t>(to + 1, blockNo);
        rtl::StoreLE<uint32_t>(to + 1 + kBlobReferenceSize, stamp);
    }

    // The old decimal form read exactly and stored with the field's decimals:
    // 7.50 stays 7.50.
    void ConvertDecimal(uint8_t decimals, int64_t stored, uint8_t* to) const {
        try {
            CurrencyToStoredBcd(decimals, to, LegacyDecimalToCurrency(stored));
        } catch (const rtl::EConvertError&) {
            files_.Raise(ZELTRA_FILECORRUPT);
        }
    }

    void Unscramble(std::span<uint8_t> bytes) const {
        if (old_.Encrypted) oldformat::Scramble(bytes, oldformat::kContentSeed);
    }

    TDataCursor& cursor_;
    TOldTableReader& files_;
    const oldformat::TDataHeaderValues& old_;
    const std::string table_;
    std::vector<oldformat::TFieldValues> fields_;
    bool hasIndexFile_ = false;
    // With BLOB fields: the old values, and the new file they go to.
    std::optional<TOldBlobChains> oldBlobs_;
    TBlobFile* blobs_ = nullptr;
};

// Builds the indexes of the converted table while it stands under its
// temporary name; the repair reports through the upgrading cursor under the
// table's name. The copies a repair keeps of the files it changes go: they
// are of a table that was never in use.
void BuildIndexes(TDataCursor& cursor, const rtl::ShortString& tempName, bool remoteSteppedProgress,
                  bool remoteLog) {
    TDataCursor repairer(cursor.Database());
    repairer.SetTableName(tempName);
    repairer.SetDisplayName(cursor.GetDisplayName());
    repairer.Exclusive = true;
    repairer.SetLogMessageCallback(cursor.LogMessageCallback());
    repairer.SetSteppedProgressCallback(cursor.SteppedProgressCallback());
    RunThenFinish([&] { repairer.RepairTable(false, true, remoteSteppedProgress, remoteLog, true, false); },
                  [&] { cursor.Database().DeleteTableBackup(tempName); });
}

}  // namespace

void TDataCursor::UpgradeTable(bool remoteSteppedProgress, bool remoteLog) {
    CommitPendingTransaction();
    CheckClosed();
    CheckExclusive();
    CheckWritable();
    if (IsRemote()) return RemoteUpgradeTable(remoteSteppedProgress, remoteLog);
    const std::string name = tableName_.str();
    // Made once the table needs it: an upgrade with nothing to do writes no note beside it.
    std::optional<TTemporaryTable> temporary;
    {
        TOldTableReader files(database_, tableName_,
                              {.DatabaseName = GetDatabaseName(), .TableName = GetDisplayName()}, true);
        files.Open(TOldTableReader::kData);
        std::array<uint8_t, oldformat::kDataHeaderSize> header{};
        files.ReadWhole(TOldTableReader::kData, 0, header, ZELTRA_HEADERCORRUPT);
        if (header[oldformat::kVersionOffset] == kCurrentTableVersion) {
            DoLogMessage(upgradetext::AlreadyCurrent(name));
            return;
        }
        if (!TDataEngine::IsKnownTableVersion(header[oldformat::kVersionOffset])) {
            DoLogMessage(upgradetext::AlreadyNewer(name));
            return;
        }
        DoLogMessage(upgradetext::Started(name, NowText()));
        const oldformat::TDataHeaderValues old = oldformat::ReadDataHeader(header);
        temporary.emplace(database_, database_, tableName_);
        TTableConverter(*this, files, old).WriteInto(temporary->Name());
        files.CloseAll();
    }
    BuildIndexes(*this, temporary->Name(), remoteSteppedProgress, remoteLog);
    temporary->ReplaceTable(TOldFiles::UpgradeFiles);
    DoLogMessage(upgradetext::Completed(name, NowText()));
    SetSteppedProgressCallback({});
    SetLogMessageCallback({});
}

}  // namespace zeltra
