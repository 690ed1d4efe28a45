#include "engine/storage/tables/build_note.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/text/path_names.h"
#include "engine/foundation/values/list_comparers.h"
#include "engine/storage/files/repair_messages.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/staged_names.h"
#include "engine/storage/tables/table_move_lock.h"

namespace zeltra {
namespace {

// The line that ends a note naming a replacement, by whether the kept files stay.
constexpr std::string_view kKeepsOldFiles = "keep";
constexpr std::string_view kDropsOldFiles = "drop";
// The table's three names, the three kept names and the line above.
constexpr std::size_t kReplacementLines = 7;
// The temporary name, the folder the note was written in, and a replacement.
constexpr std::size_t kMostLines = 2 + kReplacementLines;

rtl::ShortString NoteNameOf(const TDataDirectory& database, const rtl::ShortString& tableName) {
    return BuildNoteName(database.Directory().str() + database.TableKey(tableName, false).str() +
                         GetDataEngine().TableDataExtension.str());
}

// Deletes every file under the directory and temporary name, the data file
// first: without it, nothing takes the other files for a table any more.
// Whether there was any.
bool DeleteBuiltFiles(const rtl::ShortString& built) {
    const std::string name = ExtractFileName(built).str();
    const std::string directory = ExtractFilePath(built).str();
    const rtl::ShortString data = built.str() + GetDataEngine().TableDataExtension.str();
    const bool hadData = DeleteLeftoverFiles({data, "", ""});
    std::vector<std::string> files;
    GetDataEngine().ListFiles(false, directory + name + ".*", files, true);
    for (const std::string& file : files) {
        TEngineFile found;
        found.Name = directory + file;
        found.DeleteFile();
    }
    return hadData || !files.empty();
}

// The replacement the lines after the temporary name and the folder name, if they name one.
std::optional<TReplacedFiles> ReplacementOf(std::span<const rtl::ShortString> lines) {
    if (lines.size() != kReplacementLines) return std::nullopt;
    const std::string_view last = lines.back().view();
    if (last != kKeepsOldFiles && last != kDropsOldFiles) return std::nullopt;
    return TReplacedFiles{.Own = {lines[0], lines[1], lines[2]},
                          .Kept = {lines[3], lines[4], lines[5]},
                          .KeepsOldFiles = last == kKeepsOldFiles};
}

// What a note names for the folder it lies in.
struct TNotedBuild {
    // The directory and temporary name of the build; empty when its files
    // are not this folder's to delete.
    rtl::ShortString Built;
    std::optional<TReplacedFiles> Replaced;
};

// The note names files by the folder it was written in, which may since be
// reached by another path, moved, or copied: a name of that folder is
// looked for beside the note, never in the folder it was copied from. A
// build may have worked in another folder (a session's private one); its
// files are this note's only while the folder the note was written in is
// still the one it lies in, else they are the original note's to delete.
// A note that names no folder is of the older layout: its temporary name
// stands as written, and a replacement's own names tell its folder.
TNotedBuild NotedBuild(const rtl::ShortString& noteName, const std::vector<rtl::ShortString>& lines) {
    TNotedBuild noted;
    // A first line cut short names nothing: the build had made no file yet.
    if (lines.empty()) return noted;
    // A folder's name ends with a delimiter, which no file's does.
    const bool namesFolder =
        lines.size() > 1 && (lines[1].view().ends_with('\\') || lines[1].view().ends_with('/'));
    std::span<const rtl::ShortString> rest(lines);
    noted.Replaced = ReplacementOf(rest.subspan(namesFolder ? 2 : 1));
    const rtl::ShortString written = namesFolder      ? lines[1]
                                     : noted.Replaced ? ExtractFilePath(noted.Replaced->Own[kDataFileName])
                                                      : rtl::ShortString();
    const rtl::ShortString here = ExtractFilePath(noteName);
    const auto besideNote = [&](rtl::ShortString& name) { name = here.str() + ExtractFileName(name).str(); };
    if (noted.Replaced) {
        for (TTableFileNames* names : {&noted.Replaced->Own, &noted.Replaced->Kept})
            std::ranges::for_each(*names, besideNote);
    }
    noted.Built = lines.front();
    if (written.empty()) return noted;
    if (ExtractFilePath(noted.Built) == written) {
        besideNote(noted.Built);
    } else if (written != here && !GetDataEngine().SameDirectory(written, here)) {
        noted.Built = rtl::ShortString();
    }
    return noted;
}

// The table whole under its own names after a replacement that stopped:
// the old one put back while its data file is away, or the one in place
// as it stands, without a kept set that was not to stay. False, touching
// nothing, when neither data file is there: the built files may then be
// the only copy left, and stay with the note.
bool SettleReplacement(TDataDirectory& database, const rtl::ShortString& tableName,
                       const rtl::ShortString& built, const TReplacedFiles& files,
                       std::vector<std::string>& lines) {
    const std::string keptName = ExtractFileName(files.Kept[kDataFileName]).str();
    if (HasDataFile(files.Own)) {
        if (!files.KeepsOldFiles && DeleteLeftoverFiles(files.Kept))
            lines.push_back(LeftoverFilesDeletedText(tableName.view(), keptName));
        return true;
    }
    if (!HasDataFile(files.Kept)) return false;
    const rtl::ShortString& dataExt = GetDataEngine().TableDataExtension;
    if (!built.empty()) DeleteLeftoverFiles({built.str() + dataExt.str(), "", ""});
    DeleteFinishedRenameNotes(RenameNoteName(files.Own[kDataFileName]), dataExt);
    RestoreKeptFiles(files.Own, files.Kept, database.Session());
    lines.push_back(MovedFilesRestoredText(tableName.view(), keptName));
    return true;
}

// Puts right what the build of the note held exclusively in note left, and
// deletes the note through that hold: a note let go first could be taken by
// a new build meanwhile, whose note would then go in its place.
std::vector<std::string> ClearHeldNote(TDataDirectory& database, const rtl::ShortString& tableName,
                                       TEngineFile& note) {
    const rtl::ShortString key = database.TableKey(tableName, false);
    std::vector<std::string> lines;
    note.Seek(0, 0);
    const TNotedBuild noted = NotedBuild(note.Name, ReadWholeNoteLines(note, kMostLines));
    if (noted.Replaced) {
        const TTableMoveLock lock(database, key);
        if (!SettleReplacement(database, key, noted.Built, *noted.Replaced, lines)) {
            note.CloseFile();
            return lines;
        }
    }
    if (!noted.Built.empty() && DeleteBuiltFiles(noted.Built))
        lines.push_back(LeftoverFilesDeletedText(key.view(), ExtractFileName(noted.Built).view()));
    try {
        note.DeleteAndClose();
    } catch (const EZELTRAEngineError&) {
        // It stays for the next open, naming nothing left to put right.
    }
    return lines;
}

}  // namespace

rtl::ShortString BuildNoteName(const rtl::ShortString& dataFileName) {
    return dataFileName.str() + std::string(kBuildNoteSuffix);
}

TBuildNote::TBuildNote(TDataDirectory& database, const rtl::ShortString& tableName,
                       const rtl::ShortString& built) {
    if (!SharedWithOtherProcesses(database)) return;
    // A name whose files cannot take the note's ending would have it cut
    // back onto the table's own data file.
    database.CheckTableName(tableName);
    file_.Name = NoteNameOf(database, tableName);
    ClearStoppedBuild(database, tableName);
    try {
        file_.CreateNewFile();
    } catch (const EZELTRAEngineError&) {
        if (!file_.Exists()) throw;
        GetDataEngine().RaiseError(ZELTRA_WRITELOCK,
                                   {.DatabaseName = database.GetDisplayName(), .TableName = tableName});
    }
    const std::vector<uint8_t> bytes = NoteBytes({built, database.Directory()});
    file_.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    file_.FlushFile();
}

void TBuildNote::Replacing(const TReplacedFiles& files) {
    if (!file_.IsOpen) return;
    const std::vector<uint8_t> bytes =
        NoteBytes({files.Own[kDataFileName], files.Own[kIndexFileName], files.Own[kBlobFileName],
                   files.Kept[kDataFileName], files.Kept[kIndexFileName], files.Kept[kBlobFileName],
                   rtl::ShortString(files.KeepsOldFiles ? kKeepsOldFiles : kDropsOldFiles)});
    file_.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    file_.FlushFile();
    replacing_ = true;
}

void TBuildNote::Finish() {
    if (file_.IsOpen) file_.DeleteAndClose();
}

void TBuildNote::PutRight(TDataDirectory& database, const rtl::ShortString& tableName) {
    if (file_.IsOpen) ClearHeldNote(database, tableName, file_);
}

std::vector<rtl::ShortString> BuiltTableNames(const TDataDirectory& database) {
    const std::string directory = database.Directory().str();
    std::vector<std::string> notes;
    GetDataEngine().ListFiles(database.IsInMemory(),
                              BuildNoteName(directory + "*" + GetDataEngine().TableDataExtension.str()),
                              notes, true);
    std::vector<rtl::ShortString> names;
    for (const std::string& noteName : notes) {
        TEngineFile note;
        note.Name = directory + noteName;
        note.ReadOnly = true;
        std::vector<rtl::ShortString> lines;
        try {
            note.OpenFile();
            lines = ReadWholeNoteLines(note, kMostLines);
            note.CloseFile();
        } catch (const EZELTRAEngineError&) {
            // Held by its build or by an open clearing it, or gone meanwhile.
            continue;
        }
        // A build may work in another directory: its name is then no table of this one.
        const rtl::ShortString built = NotedBuild(note.Name, lines).Built;
        if (!built.empty() && CompareFileNames(ExtractFilePath(built).view(), directory) == 0)
            names.push_back(ExtractFileName(built));
    }
    return names;
}

std::vector<std::string> ClearStoppedBuild(TDataDirectory& database, const rtl::ShortString& tableName) {
    TEngineFile note;
    note.Name = NoteNameOf(database, tableName);
    if (!BuildNoteThere(database, tableName)) return {};
    note.Exclusive = true;
    try {
        note.OpenFile();
    } catch (const EZELTRAEngineError&) {
        // A build holds it, here or elsewhere, or it has just finished.
        return {};
    }
    return ClearHeldNote(database, tableName, note);
}

bool BuildNoteThere(const TDataDirectory& database, const rtl::ShortString& tableName) {
    TEngineFile note;
    note.Name = NoteNameOf(database, tableName);
    // A name cut to fit names a file of the table, no note.
    return note.Name.view().ends_with(kBuildNoteSuffix) && note.Exists();
}

}  // namespace zeltra
