#include "engine/storage/tables/table_file_moves.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/files/engine_file.h"
#include "engine/foundation/text/path_names.h"
#include "engine/foundation/values/list_comparers.h"
#include "engine/storage/files/data_header.h"
#include "engine/storage/files/index_file_header.h"
#include "engine/storage/files/table_file_format.h"
#include "engine/storage/legacy/old_table_format.h"
#include "engine/storage/tables/data_password.h"

namespace zeltra {
namespace {

bool Exists(const rtl::ShortString& name, bool inMemory = false) {
    if (name.empty()) return false;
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

// Whether the file holds at least bytes.size() bytes, which fill bytes.
bool ReadStart(const rtl::ShortString& name, std::span<uint8_t> bytes) {
    TEngineFile file;
    file.Name = name;
    file.ReadOnly = true;
    try {
        file.OpenFile();
        const int32_t read = file.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), true);
        file.CloseFile();
        return read == static_cast<int32_t>(bytes.size());
    } catch (const EZELTRAEngineError&) {
        return false;
    }
}

// Whether the table of this data file has BLOB fields; none when its header
// cannot be read or is of another format, whose layout is not this one's.
std::optional<bool> HasBlobFields(const rtl::ShortString& dataFileName) {
    TDataHeader header;
    if (!ReadStart(dataFileName, header.bytes) || header.FormatError() != 0) return std::nullopt;
    return header.BlobFieldCount() > 0;
}

// The header of this data file when it is of an older format.
std::optional<oldformat::TDataHeaderValues> OlderFormatHeader(const rtl::ShortString& dataFileName) {
    std::array<uint8_t, oldformat::kDataHeaderSize> bytes{};
    if (!ReadStart(dataFileName, bytes) || bytes[oldformat::kVersionOffset] >= kCurrentTableVersion)
        return std::nullopt;
    return oldformat::ReadDataHeader(bytes);
}

// Whether this engine wrote the index file: one an upgrade made of the
// older table, encrypted, when that table was, with the same password.
bool IsCurrentFormatIndex(const rtl::ShortString& indexFileName, const oldformat::TDataHeaderValues& older,
                          TDataSession& session) {
    TIndexFileHeader header;
    if (!ReadStart(indexFileName, header.bytes)) return false;
    if (older.Encrypted) {
        TDataPassword password(session);
        password.SetPassword(older.Password);
        password.DecryptBuffer(header.bytes);
    }
    return TableFileFormatError(header.Version(), header.Digest()) == 0;
}

}  // namespace

void DeleteTableFiles(const TTableFileNames& names, bool inMemory) {
    for (const TTableFileKind kind : {kBlobFileName, kIndexFileName, kDataFileName}) {
        if (Exists(names[kind], inMemory)) Delete(names[kind], inMemory);
    }
}

void DropTableFiles(const TTableFileNames& names, bool inMemory, bool marked,
                    std::span<const TTableFileNames> leftovers) {
    if (!marked) {
        Delete(names[kDataFileName], inMemory);
        DeleteTableFiles(names, inMemory);
        return;
    }
    const rtl::ShortString dropped = names[kDataFileName].str() + std::string(kDroppedSuffix);
    // Left by a drop that could not delete it, before the table was made anew.
    if (Exists(dropped)) Delete(dropped);
    Rename(names[kDataFileName], dropped);
    FinishDroppedFiles(names, leftovers);
}

bool FinishDroppedFiles(const TTableFileNames& own, std::span<const TTableFileNames> leftovers) {
    const rtl::ShortString dropped = own[kDataFileName].str() + std::string(kDroppedSuffix);
    if (!Exists(dropped)) return false;
    DeleteTableFiles({"", own[kIndexFileName], own[kBlobFileName]}, false);
    for (const TTableFileNames& set : leftovers) DeleteTableFiles(set, false);
    Delete(dropped);
    return true;
}

bool HasDataFile(const TTableFileNames& names) {
    return Exists(names[kDataFileName]);
}

bool EmptyFileThere(const rtl::ShortString& name, bool inMemory) {
    TEngineFile file;
    file.Name = name;
    file.InMemory = inMemory;
    file.ReadOnly = true;
    if (!file.Exists()) return false;
    file.OpenFile();
    const bool empty = file.GetSize() == 0;
    file.CloseFile();
    return empty;
}

bool MoveStoppedPartWay(const TTableFileNames& own, const TTableFileNames& kept, bool withoutOwnFiles) {
    if (HasDataFile(own) || !HasDataFile(kept)) return false;
    if (Exists(own[kIndexFileName]) || Exists(own[kBlobFileName])) return true;
    return withoutOwnFiles && !KeptFilesIncomplete(kept);
}

void RestoreKeptFiles(const TTableFileNames& own, const TTableFileNames& kept, TDataSession& session) {
    // The index file of an upgrade's new table, when the older table had
    // none. A move back brings an older table's own index file first, and
    // that one reads as the older format.
    if (!Exists(kept[kIndexFileName]) && Exists(own[kIndexFileName])) {
        const std::optional<oldformat::TDataHeaderValues> older = OlderFormatHeader(kept[kDataFileName]);
        if (older && IsCurrentFormatIndex(own[kIndexFileName], *older, session)) Delete(own[kIndexFileName]);
    }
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

void RestoreAsideJournal(const rtl::ShortString& journal) {
    const rtl::ShortString aside = journal.str() + std::string(kAsideSuffix);
    if (!Exists(aside)) return;
    if (Exists(journal)) Delete(journal);
    Rename(aside, journal);
}

TTableFileNames WithSuffix(const TTableFileNames& names, std::string_view suffix) {
    TTableFileNames suffixed;
    for (std::size_t kind = 0; kind < names.size(); ++kind)
        suffixed[kind] = names[kind].str() + std::string(suffix);
    return suffixed;
}

bool AnyFileThere(const TTableFileNames& names) {
    return std::any_of(names.begin(), names.end(), [](const rtl::ShortString& name) { return Exists(name); });
}

bool DeleteLeftoverFiles(const TTableFileNames& names) {
    if (!AnyFileThere(names)) return false;
    DeleteTableFiles(names, false);
    return true;
}

rtl::ShortString RenameNoteName(const rtl::ShortString& dataFileName) {
    return dataFileName.str() + std::string(kRenameNoteSuffix);
}

std::vector<uint8_t> NoteBytes(std::initializer_list<rtl::ShortString> names) {
    std::vector<uint8_t> bytes;
    for (const rtl::ShortString& name : names) {
        bytes.insert(bytes.end(), name.view().begin(), name.view().end());
        bytes.push_back('\n');
    }
    return bytes;
}

namespace {

// The names on the whole lines at the start of the note open in file, at
// most count, read from its position; rest holds the bytes after them.
std::vector<rtl::ShortString> ReadLeadingNames(TEngineFile& note, std::size_t count, std::string& rest) {
    // The names of at most a short string each, their line ends, and one byte to spare.
    std::vector<char> bytes(count * (rtl::ShortString::kMaxLength + 1) + 1);
    const int32_t read = note.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    std::string_view text(bytes.data(), static_cast<std::size_t>(read));
    std::vector<rtl::ShortString> names;
    while (!text.empty() && names.size() < count) {
        const std::size_t end = text.find('\n');
        if (end == 0 || end == std::string_view::npos || end > rtl::ShortString::kMaxLength) break;
        names.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    rest = text;
    return names;
}

}  // namespace

std::optional<std::vector<rtl::ShortString>> ReadNoteNames(TEngineFile& note, std::size_t count) {
    std::string rest;
    std::vector<rtl::ShortString> names = ReadLeadingNames(note, count, rest);
    if (!rest.empty() || names.size() != count) return std::nullopt;
    return names;
}

std::vector<rtl::ShortString> ReadWholeNoteLines(TEngineFile& note, std::size_t count) {
    std::string rest;
    return ReadLeadingNames(note, count, rest);
}

void WriteRenameNote(const rtl::ShortString& noteName, const TRenameNote& note) {
    WriteWholeFile(noteName, false, NoteBytes({note.From, note.To}), true);
}

std::optional<TRenameNote> ReadRenameNote(const rtl::ShortString& noteName) {
    TEngineFile file;
    file.Name = noteName;
    file.ReadOnly = true;
    std::optional<std::vector<rtl::ShortString>> names;
    try {
        file.OpenFile();
        names = ReadNoteNames(file, 2);
        file.CloseFile();
    } catch (const EZELTRAEngineError&) {
        return std::nullopt;
    }
    if (!names) return std::nullopt;
    TRenameNote note{.From = (*names)[0], .To = (*names)[1]};
    // The note names both tables by the folder the rename ran in, which may
    // since be reached by another path, or be a copy: the tables of the
    // note's own folder are looked for beside it, never in the folder it
    // was copied from.
    const rtl::ShortString noteFile = ExtractFileName(noteName);
    const auto isOwn = [&](const rtl::ShortString* side) {
        const std::string ownNote =
            RenameNoteName(ExtractFileName(*side).str() + GetDataEngine().TableDataExtension.str()).str();
        return CompareFileNames(ownNote, noteFile.view()) == 0;
    };
    const rtl::ShortString* own = isOwn(&note.From) ? &note.From : isOwn(&note.To) ? &note.To : nullptr;
    if (own == nullptr) return note;
    const rtl::ShortString written = ExtractFilePath(*own);
    for (rtl::ShortString* side : {&note.From, &note.To}) {
        if (ExtractFilePath(*side) == written)
            *side = ExtractFilePath(noteName).str() + ExtractFileName(*side).str();
    }
    return note;
}

bool SameRename(const TRenameNote& first, const TRenameNote& second) {
    const auto sameTable = [](const rtl::ShortString& a, const rtl::ShortString& b) {
        if (a == b) return true;
        const rtl::ShortString folder = ExtractFilePath(a);
        const rtl::ShortString otherFolder = ExtractFilePath(b);
        return ExtractFileName(a) == ExtractFileName(b) && !folder.empty() && !otherFolder.empty() &&
               GetDataEngine().SameDirectory(folder, otherFolder);
    };
    return sameTable(first.From, second.From) && sameTable(first.To, second.To);
}

bool NoteThere(const rtl::ShortString& noteName) {
    return Exists(noteName);
}

void DeleteNote(const rtl::ShortString& noteName) {
    if (Exists(noteName)) Delete(noteName);
}

void DeleteFinishedRenameNotes(const rtl::ShortString& noteName, const rtl::ShortString& dataExtension) {
    if (!Exists(noteName)) return;
    const std::optional<TRenameNote> note = ReadRenameNote(noteName);
    if (note) {
        if (Exists(note->From.str() + dataExtension.str())) return;
        for (const rtl::ShortString* side : {&note->From, &note->To}) {
            // A whole note of another rename stays: one of the folder this one's was copied from.
            const rtl::ShortString other = RenameNoteName(side->str() + dataExtension.str());
            const std::optional<TRenameNote> same = ReadRenameNote(other);
            if (!same || SameRename(*note, *same)) DeleteNote(other);
        }
    }
    DeleteNote(noteName);
}

bool KeptFilesIncomplete(const TTableFileNames& kept) {
    if (!Exists(kept[kDataFileName])) return false;
    // An older table may have had no index file.
    if (!Exists(kept[kIndexFileName])) return !OlderFormatHeader(kept[kDataFileName]);
    return !Exists(kept[kBlobFileName]) && HasBlobFields(kept[kDataFileName]) == true;
}

}  // namespace zeltra
