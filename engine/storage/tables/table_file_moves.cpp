#include "engine/storage/tables/table_file_moves.h"

#include <optional>

#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/files/engine_file.h"
#include "engine/storage/files/data_header.h"

namespace zeltra {
namespace {

bool Exists(const rtl::ShortString& name, bool inMemory = false) {
    TEngineFile file;
    file.Name = name;
    file.InMemory = inMemory;
    return file.Exists();
}

void Delete(const rtl::ShortString& name, bool inMemory = false) {
    TEngineFile file;
    file.Name = name;
    file.InMemory = inMemory;
    file.DeleteFile();
}

void Rename(const rtl::ShortString& name, const rtl::ShortString& newName) {
    TEngineFile file;
    file.Name = name;
    file.RenameFile(newName);
}

// Whether the table of this data file has BLOB fields; none when its header
// cannot be read or is of another format, whose layout is not this one's.
std::optional<bool> HasBlobFields(const rtl::ShortString& dataFileName) {
    TEngineFile file;
    file.Name = dataFileName;
    file.ReadOnly = true;
    TDataHeader header;
    try {
        file.OpenFile();
        const int32_t read =
            file.ReadBuffer(header.bytes.data(), static_cast<int32_t>(header.bytes.size()), true);
        file.CloseFile();
        if (read != static_cast<int32_t>(header.bytes.size()) || header.FormatError() != 0)
            return std::nullopt;
    } catch (const EZELTRAEngineError&) {
        return std::nullopt;
    }
    return header.BlobFieldCount() > 0;
}

}  // namespace

void DeleteTableFiles(const TTableFileNames& names, bool inMemory) {
    for (const TTableFileKind kind : {kBlobFileName, kIndexFileName, kDataFileName}) {
        if (Exists(names[kind], inMemory)) Delete(names[kind], inMemory);
    }
}

bool MoveStoppedPartWay(const TTableFileNames& own, const TTableFileNames& kept, bool withoutOwnFiles) {
    if (Exists(own[kDataFileName]) || !Exists(kept[kDataFileName])) return false;
    if (Exists(own[kIndexFileName]) || Exists(own[kBlobFileName])) return true;
    return withoutOwnFiles && Exists(kept[kIndexFileName]) && !KeptFilesIncomplete(kept);
}

void RestoreKeptFiles(const TTableFileNames& own, const TTableFileNames& kept) {
    for (const TTableFileKind kind : {kIndexFileName, kBlobFileName}) {
        if (!Exists(kept[kind])) continue;
        if (Exists(own[kind])) Delete(own[kind]);
        Rename(kept[kind], own[kind]);
    }
    // A BLOB file of the new table, when the old one had no BLOB fields.
    if (!Exists(kept[kBlobFileName]) && Exists(own[kBlobFileName]) &&
        HasBlobFields(kept[kDataFileName]) == false)
        Delete(own[kBlobFileName]);
    Rename(kept[kDataFileName], own[kDataFileName]);
}

bool KeptFilesIncomplete(const TTableFileNames& kept) {
    if (!Exists(kept[kDataFileName])) return false;
    if (!Exists(kept[kIndexFileName])) return true;
    return !Exists(kept[kBlobFileName]) && HasBlobFields(kept[kDataFileName]) == true;
}

}  // namespace zeltra
