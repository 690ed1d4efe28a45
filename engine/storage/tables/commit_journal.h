#pragma once
// The rollback journal of a commit: the bytes a commit is about to overwrite
// in a table's files (TCommitUndo), on the disk beside the table before the
// commit's first write to them, so that a commit cut by a crash or a kill is
// put back by whoever finds it next.
//
// A table's journal is the table's name with the extension ".rjn", which no
// table, backup, upgrade or temporary file uses; a commit of several tables
// adds a super journal ("zeltra-<process>-<serial>.sjn" in the database's
// folder) that every table journal of it names.
//
// The journal file stays between commits, open in every process that writes
// the table: creating, deleting and looking a file up by name (case aside)
// would cost each commit more than its own writes. A journal holds a commit
// while its first bytes are an image's; clearing them is the commit point.
//
// Invariants:
// - a journal holds a commit only while its writer holds the table's write
//   lock; a commit keeps that lock, after a failure too, until it cleared
//   its journal. So whoever holds the write lock and finds a journal that
//   holds a commit knows that its writer is gone (or it is its own, which
//   only the rollback touches);
// - an image is whole by its length and a checksum, and flushed when the
//   commit is to be flushed, before any table file is written; against a
//   kill the system keeps writes in order and no flush is needed. A torn
//   first image was never followed by a table write: it is only cleared;
// - a commit's images follow one another, each holding what was saved
//   since the one before: the first comes before its first table write,
//   and each later one before the writes it covers (a spill that makes
//   room in a cache in the middle of a write, a commit written again after
//   a failure). An image is never written over a whole one, so a crash
//   while appending loses nothing. Every whole image of the commit up to
//   the first torn one is put back, the earliest bytes of a unit winning,
//   as they are the ones from before the commit. Each image carries its
//   commit's serial, so that the images of an earlier commit further on
//   in the file are never taken for this one's;
// - the commit point of one table is its journal's clearing, or, for a
//   flushed commit whose last image carries a proof of its data file
//   (commit_proof.h), that file's flush: a journal found holding such a
//   commit whose data file holds all the proof lists is only cleared. That
//   clear is not flushed and leaves a mark of its own in place of the
//   magic: whoever next writes an image that is not flushed, or closes the
//   table, flushes it first, so that no later change of the data file
//   outlives a crash beside the image it would contradict;
// - the commit point of several tables is the super journal's removal,
//   made (and flushed) after every table journal and before any table
//   write. A table journal that names a super journal that is gone belongs
//   to a commit that completed (or that wrote no table yet): it is only
//   cleared;
// - putting back writes the saved units, then the header areas and sizes,
//   each flushed, and only then clears the journal: a recovery cut short is
//   done again from the start, which gives the same bytes;
// - the file is deleted only when it holds no commit and nobody else can
//   write it: with its table's files (a drop, a move; a restore sets it
//   aside with the files it replaces, see table_file_moves.h), and when a
//   table held exclusively is closed while no super journal lists it; or,
//   whatever it holds, unread, with a data file that is empty (a drop): no
//   commit can be put back into that.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/files/engine_file.h"
#include "engine/storage/tables/commit_undo.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

// What a journal holds, read back.
struct TJournalContent {
    // The super journal's file name in the same folder; empty for a commit of one table.
    std::string SuperJournal;
    // Files are those of the reader, by kind; missing kinds have none.
    TCommitUndo Undo;
};

class TCommitJournal {
public:
    static constexpr const char* kExtension = ".rjn";
    static constexpr const char* kSuperExtension = ".sjn";

    // The journal of table in folder (ending in its separator); readOnly
    // for a table this process may only read.
    TCommitJournal(const std::string& folder, const std::string& table, bool inMemory, bool readOnly);
    static rtl::ShortString NameOf(const std::string& folder, const std::string& table);

    const rtl::ShortString& Name() const { return file_.Name; }
    const std::string& Folder() const { return folder_; }
    // Opens the file, made when missing, for the whole time the table is
    // open: its readers then tell a stopped commit at each read lock by a
    // read of a few bytes. One that cannot be made is left to the first
    // commit, which then fails.
    void OpenForTable();
    bool IsOpen() const { return file_.IsOpen; }
    // Whether the journal holds a commit, whole or torn. Asked by the
    // holder of the table's write lock, under its hold number (WriteHold of
    // the table's lock slot), the answer read is kept for that hold: asked
    // again under it, nothing is read, since nobody else can have written
    // the journal meanwhile and this object forgets it whenever it writes.
    bool HoldsCommit(uint64_t writeHold = 0);
    // Appends what undo saved since this object last wrote it (all of it
    // for the journal's first image since it was last cleared) with the
    // super journal's name and its proof, flushed when asked, and marks undo
    // journaled. With nothing new after a first image only the flush is done.
    // writeHold as for HoldsCommit.
    void Write(TCommitUndo& undo, const std::string& superJournal, bool flush, uint64_t writeHold = 0);
    // None when torn: it was never complete. A kind without a file cannot
    // be put back, but for remadeKind, whose file is made anew from the
    // others once they are put back: its images are left out.
    std::optional<TJournalContent> Read(const std::vector<TEngineFile*>& filesByKind,
                                        std::optional<uint8_t> remadeKind = std::nullopt);
    // The commit point, flushed when asked.
    void Clear(bool flush);
    // After the commit point that its image's proof tells: not flushed,
    // and marked so.
    void ClearPastCommitPoint();
    // Flushes a clear ClearPastCommitPoint left unflushed, this process's
    // or another's; writeHold as for HoldsCommit.
    void FlushClear(uint64_t writeHold = 0);
    // Flushes a clear of this object's that was not flushed and that no
    // proof stands for: once the units of its commit are on the disk.
    void FlushUnprovenClear();
    // Whether this object wrote to the journal since it was last cleared.
    bool HoldsOwnCommit() const { return wrote_; }
    // Whether the journal still holds the commit this object wrote, read
    // from the file: another process that took the write lock since this
    // commit failed has put it back and cleared it, and then this object
    // forgets it and answers false.
    bool StillHoldsOwnCommit();
    // Closes the file and deletes it when it holds no commit and no other
    // process has it open; otherwise it stays. The journal of a table that
    // stays stays too while a super journal lists it: the other tables of
    // that commit tell by it, cleared, that this one is done, where a
    // journal missing beside its table tells nothing.
    void DeleteIfCleared(bool tableStays);
    // The super journal a journal that holds a commit names; none when it
    // holds none, is torn or names none.
    static std::optional<std::string> SuperJournalOf(const rtl::ShortString& name, bool inMemory);

private:
    // Opens the file, making it when missing if create.
    bool Open(bool create);
    // Opens the existing file shared with the other processes.
    void OpenShared();
    // Writes mark in place of the magic, or cuts a large journal to nothing
    // (flushed when a mark was asked for).
    void ClearWith(uint32_t mark, bool flush);
    void Flush();

    // What the journal's first bytes hold, 0 when it is shorter than a
    // mark: read, unless this object read them under the same hold of the
    // write lock (readHold_, 0 for none) and wrote nothing since.
    uint32_t ReadMark(uint64_t writeHold);

    std::string folder_;
    std::string table_;
    TEngineFile file_;
    uint64_t readHold_ = 0;
    uint32_t readMark_ = 0;
    // Where the next image of the commit this object wrote goes; 0 when the
    // journal holds no commit of its.
    int64_t end_ = 0;
    uint64_t serial_ = 0;
    // The room the last image was made in, kept for the next.
    std::vector<uint8_t> image_;
    bool wrote_ = false;
    bool unprovenClear_ = false;
};

// The super journal of a commit of several tables: its table journals listed
// by their file names. They lie in its own folder, which each process may
// reach by a path of its own (another working folder, a symbolic link,
// another mount point, a copy of the whole folder): each looks for them in
// the folder it found the super journal in.
class TSuperJournal {
public:
    // A new name, unique among the processes that share a folder and over
    // time: a table journal whose commit completed may still name an old one.
    static std::string NewName();
    TSuperJournal(const std::string& folder, const std::string& name, bool inMemory);

    const std::string& Name() const { return name_; }
    bool Exists() const;
    // Lists the journals of tables, the commit's tables in this folder.
    void Write(const std::vector<std::string>& tables, bool flush) const;
    // Removed once every table it lists is done with its commit: the last
    // recovery of the commit's tables removes it.
    void RemoveWhenUnused() const;
    void Remove() const;
    // Removes, when unused, each super journal of folder that lists table;
    // whether none is left.
    static bool RemoveUnusedListing(const std::string& folder, const std::string& table, bool inMemory);

private:
    std::vector<std::string> ListedTables() const;
    // Whether the table's journal no longer holds this commit. While a
    // restore has the table's files aside, the journal it set aside with
    // them is the table's. One that cannot be found counts only when its
    // table is gone too, not even aside.
    bool DoneWith(const std::string& table) const;

    std::string folder_;
    std::string name_;
    bool inMemory_;
};

}  // namespace zeltra
