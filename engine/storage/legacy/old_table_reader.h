#pragma once
// The files of one table read as they lie on disk, by byte offset, without
// the table objects: for what those cannot open, the header information of a
// closed table and the tables of older formats. The files are opened
// read-only; exclusively when nobody may use them meanwhile. The table's
// name is checked as the database checks it (11013 for a path) before any
// file is named, so a name never reaches outside the database.
//
// Every read that must be whole raises the given damage code naming the
// table when the file is shorter.
#include <array>
#include <cstdint>
#include <span>

#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/files/engine_file.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataDirectory;

class TOldTableReader {
public:
    enum TFile : uint8_t { kData, kIndex, kBlob };

    // names: the table and database every error names.
    TOldTableReader(const TDataDirectory& database, const rtl::ShortString& tableName, TErrorContext names,
                    bool exclusive);
    ~TOldTableReader();
    TOldTableReader(const TOldTableReader&) = delete;
    TOldTableReader& operator=(const TOldTableReader&) = delete;

    // Raises the file's open error (11010 when it is missing).
    void Open(TFile file);
    bool Exists(TFile file) const;
    void CloseAll();

    int64_t Size(TFile file);
    // Up to bytes.size() bytes from offset; the count read.
    int32_t ReadSome(TFile file, int64_t offset, std::span<uint8_t> bytes);
    void ReadWhole(TFile file, int64_t offset, std::span<uint8_t> bytes, uint16_t damageCode);
    [[noreturn]] void Raise(uint16_t code) const;
    const TErrorContext& Names() const { return names_; }

private:
    // Its errors name the table, as those of the table's own files do.
    class TFileOfTable : public TEngineFile {
    public:
        const rtl::ShortString* TableName = nullptr;
        ShortString GetFileName() const override { return *TableName; }
    };

    TErrorContext names_;
    std::array<TFileOfTable, 3> files_;
};

}  // namespace zeltra
