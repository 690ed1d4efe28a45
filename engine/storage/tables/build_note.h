#pragma once
// The note kept beside a table while new files for it are built under a
// temporary name, to take its place or, for a copy, to become it. A process
// killed or a machine that stops before those files move leaves them under
// a name nothing else ties to the table; the note does, and the next open of
// the table deletes them.
//
// The build holds its note open exclusively from before it makes the first
// file under the temporary name until that name holds none: a share-mode
// lock, which every computer sharing the folder sees and which the system
// lets go when the process ends. A note that opens exclusively is therefore
// one of a build that no longer runs; one that does not is left alone,
// whichever process or computer holds it. (A process id would prove
// nothing: the build may run on another computer.)
//
// The note names the directory and temporary name of the build, without
// extension, on one line with its end mark, and the folder it is written in
// on the next; a note cut short names nothing, since the build puts it on
// the disk before it makes any file. Every file under that name goes,
// whatever its extension: the build's own repair may have kept copies
// beside the table files. The names are full paths, and the folder may
// since be copied, moved or reached by another path: a note is read
// against the folder it lies in, so that it never touches the
// files of the folder it was copied from. A note of one line, as older
// builds wrote, is read as it stands.
//
// Before the first of the table's own files moves to make room for the
// built ones, the note takes the lines that name where they go (the kept
// names) and whether they stay there, and is put on the disk again. A note
// that names them stands for a replacement, and the open that finds it
// stopped decides by the table's data file, which moves away first and
// comes back last: when it is missing, the kept files go back under the
// table's names and the built ones are deleted (the data file first, so
// that a rename of them onto the table's names, finished by its own notes
// (table_file_moves.h), is never taken up again); when it is there, the
// table is whole as it stands, and a kept set that was not to stay goes.
// Each step can be taken again after a stop, and the note goes last,
// deleted through the exclusive hold of whoever deletes it: let go first,
// it could be a new build's note by the time of the delete.
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/files/engine_file.h"
#include "engine/storage/tables/table_file_moves.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataDirectory;

// The note of the table whose data file is dataFileName.
rtl::ShortString BuildNoteName(const rtl::ShortString& dataFileName);

// The table's own files and the names they take while built files replace them.
struct TReplacedFiles {
    TTableFileNames Own;
    TTableFileNames Kept;
    // Whether the kept files stay once the built ones have the table's names.
    bool KeepsOldFiles = false;
};

class TBuildNote {
public:
    // Takes the note of the table tableName of database for the build under
    // built (directory and temporary name) and puts it on the disk; what a
    // build that stopped left under the note is put right first. Raises
    // 10227 naming the table while another build holds the note. Keeps
    // nothing for a database whose files no other process shares.
    TBuildNote(TDataDirectory& database, const rtl::ShortString& tableName, const rtl::ShortString& built);
    // Going without Finish, the note stays for the next open: files may be
    // left under the temporary name.
    ~TBuildNote() = default;
    TBuildNote(const TBuildNote&) = delete;
    TBuildNote& operator=(const TBuildNote&) = delete;

    // Before the first of the table's files moves: the note names the
    // replacement, on the disk.
    void Replacing(const TReplacedFiles& files);
    // Whether the note names a replacement.
    bool NamesReplacement() const { return replacing_; }
    // The temporary name holds no file any more, and the table is whole
    // under its own names: the note goes.
    void Finish();
    // Puts right what the build left, as the next open would for a build
    // that stopped (ClearStoppedBuild), without letting go of the note
    // first. The note stays for the next open when that fails part-way.
    void PutRight(TDataDirectory& database, const rtl::ShortString& tableName);

private:
    TEngineFile file_;
    bool replacing_ = false;
};

// The temporary names of database's directory that the notes of builds in
// it name, without extension: tables of no user. A running build's note
// shares with no reader, so only those of builds that no longer hold
// theirs are read.
std::vector<rtl::ShortString> BuiltTableNames(const TDataDirectory& database);

// Puts right what the build of a note no build holds left: the table of
// tableName whole under its names, every file under the temporary name and
// the note deleted. The lines for the log say what was done.
std::vector<std::string> ClearStoppedBuild(TDataDirectory& database, const rtl::ShortString& tableName);

// Whether the note of the table tableName is there: once ClearStoppedBuild
// has run, that of a build still under way, here or elsewhere.
bool BuildNoteThere(const TDataDirectory& database, const rtl::ShortString& tableName);

}  // namespace zeltra
