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
// extension, on one line with its end mark; a note cut short names nothing,
// since the build puts it on the disk before it makes any file. Every file
// under that name goes, whatever its extension: the build's own repair may
// have kept copies beside the table files. Files that had begun to take the
// table's names are not among them: that move is a rename under notes of
// its own, which the open finishes first (table_file_moves.h).
#include <optional>

#include "engine/foundation/files/engine_file.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataDirectory;

// The note of the table whose data file is dataFileName.
rtl::ShortString BuildNoteName(const rtl::ShortString& dataFileName);

class TBuildNote {
public:
    // Takes the note of the table tableName of database for the build under
    // built (directory and temporary name) and puts it on the disk; what a
    // build that stopped left under the note goes first. Raises 10227 naming
    // the table while another build holds the note. Keeps nothing for a
    // database whose files no other process shares.
    TBuildNote(const TDataDirectory& database, const rtl::ShortString& tableName,
               const rtl::ShortString& built);
    // Going without Finish, the note stays for the next open: files may be
    // left under the temporary name.
    ~TBuildNote() = default;
    TBuildNote(const TBuildNote&) = delete;
    TBuildNote& operator=(const TBuildNote&) = delete;

    // The temporary name holds no file any more.
    void Finish();

private:
    TEngineFile file_;
};

// Deletes every file under the temporary name of a note no build holds,
// then the note; the temporary name (without directory) when any file was
// there.
std::optional<rtl::ShortString> ClearStoppedBuild(const rtl::ShortString& noteName);

}  // namespace zeltra
