/*
 * Reads the data, index and BLOB files of one table by byte offset. Construction only names the
 * three files and sets their modes, so a file has to be opened through Open before its bytes are
 * read. ReadWhole builds on ReadSome and turns a short count into an error.
 */
#include "engine/storage/legacy/old_table_reader.h"

#include <limits>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/raise_error.h"
#include "engine/foundation/text/path_names.h"
#include "engine/storage/tables/data_directory.h"

namespace zeltra {

TOldTableReader::TOldTableReader(const TDataDirectory& database, const rtl::ShortString& tableName,
                                 TErrorContext names, bool exclusive)
    : names_(std::move(names)) {
    database.CheckTableName(tableName);
    const TDataEngine& engine = GetDataEngine();
    const rtl::ShortString& dataExt = engine.TableDataExtension;
    const rtl::ShortString base = database.Directory().str() + tableName.str();
    // Listed in the order of TFile, since the enum value is the index into files_.
    const rtl::ShortString extensions[] = {engine.TableDataExtension, engine.TableIndexExtension,
                                           engine.TableBlobExtension};
    for (std::size_t i = 0; i < files_.size(); ++i) {
        files_[i].Name = SetFileExt(base, dataExt, extensions[i]);
        files_[i].InMemory = database.IsInMemory();
        files_[i].ReadOnly = true;
        files_[i].Exclusive = exclusive;
        // Points into this object's names_, which is declared before files_ and so is destroyed
        // after them.
        files_[i].TableName = &names_.TableName;
    }
}

TOldTableReader::~TOldTableReader() {
    // An exception leaving a destructor would end the process, so a failed close is dropped here;
    // calling CloseAll beforehand lets it surface.
    try {
        CloseAll();
    } catch (const std::exception&) {
    }
}

void TOldTableReader::Open(TFile file) {
    files_[file].OpenFile();
}

bool TOldTableReader::Exists(TFile file) const {
    return GetDataEngine().FileExists(files_[file].Name, files_[file].InMemory);
}

void TOldTableReader::CloseAll() {
    for (TEngineFile& file : files_)
        if (file.IsOpen) file.CloseFile();
}

int64_t TOldTableReader::Size(TFile file) {
    return files_[file].GetSize();
}

int32_t TOldTableReader::ReadSome(TFile file, int64_t offset, std::span<uint8_t> bytes) {
    // The count is narrowed to int32_t below: 2147483648 bytes would become a negative count.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) Raise(ZELTRA_READERR);
    return files_[file].ReadAt(offset, bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TOldTableReader::ReadWhole(TFile file, int64_t offset, std::span<uint8_t> bytes, uint16_t damageCode) {
    // A 512-byte read that gets 300 bytes raises damageCode, as does a negative offset, which is
    // never passed on to the file.
    if (offset < 0 || ReadSome(file, offset, bytes) != static_cast<int32_t>(bytes.size())) Raise(damageCode);
}

void TOldTableReader::Raise(uint16_t code) const {
    RaiseEngineError(code, names_);
}

}  // namespace zeltra
