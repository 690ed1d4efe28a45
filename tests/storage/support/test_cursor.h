#pragma once
// A cursor for storage tests: it keeps the lines verification and repair log
// to it, and answers the table files' questions as an unlocked cursor reading
// one unit at a time. Fixtures over real tables derive from it and answer
// what their tests need.
#include <string>
#include <vector>

#include "engine/storage/storage_cursor.h"

namespace zeltra::fixtures {

class TTestCursor : public TStorageCursor {
public:
    TTestCursor();
    bool ReadLockTable() override { return false; }
    int32_t GetRecordReadAhead(int32_t, TReadDirection) override { return 1; }
    // A log-only cursor has no table: asking for its files is a fault of the test.
    TDataFile& TableDataFile() override;
    TBlobFile& TableBlobFile() override;
    std::span<const TFieldDefinition> CursorFieldDefs() override { return {}; }
    void CheckForChangeDetection() override {}
    void ReadUnlockTable() override {}
    // Tables of tests are used exclusively and are writable.
    void CommitPendingTransaction() override {}
    void CheckOpen() const override {}
    void CheckExclusive() override {}
    void CheckWritable() override {}
    // Index backups, discarded buffers and purged records need a table: a fault of a log-only test.
    void CopyIndexFileTo() override;
    void RestoreIndexBackup(bool skipRestore) override;
    void DiscardBuffers(bool rereadHeaders, bool rereadIndexDescs) override;
    void PurgeRecord(int32_t recordNo, std::span<const uint8_t> record) override;
    // A test cursor has no server.
    void RequestIndexSwitch(uint8_t indexNo, const ShortString& name) override;
    void RequestTextIndexParams(TTextIndexParams& params) override;
    void RequestIndexAdd(const TIndexDescriptor& desc, bool primary,
                         const std::function<void()>& mirror) override;
    void RequestIndexDelete(const ShortString* name, const std::function<void()>& mirror) override;
    void RequestOpenBlob(int16_t fieldNo, std::span<uint8_t> record, const TBlobOpenOptions& options,
                         TBlobBuffer& buffer) override;
    void RequestFreeBlob(int16_t fieldNo, std::span<const uint8_t> record, bool useTableDef) override;
    void RequestFreeAllBlobs(TBlobsToFree which) override;
    int32_t GetProgressPercentStep() const override { return 10; }
    const TFieldDefinition* GetTableFieldDef(int16_t) const override { return nullptr; }
    void GetTableFieldValue(int16_t, const uint8_t*, bool& isNull, uint8_t*) const override { isNull = true; }
    void CalculateFields(uint8_t*) override {}

    std::vector<std::string> Lines;
};

}  // namespace zeltra::fixtures
