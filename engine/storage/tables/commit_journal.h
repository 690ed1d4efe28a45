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
// Invariants:
// - a journal exists only while its writer holds the table's write lock; a
//   commit keeps that lock, after a failure too, until its journal is gone.
//   So whoever holds the write lock and finds a journal knows that its
//   writer is gone (or it is its own, which only the rollback touches);
// - a journal is written whole, checked by its length and a checksum, and
//   flushed when the commit is to be flushed, before any table file is
//   written; against a kill the system keeps writes in order and no flush
//   is needed. A torn journal was never followed by a table write: it is
//   only removed;
// - the commit point of one table is its journal's removal; of several, the
//   super journal's, made (and flushed) after every table journal and before
//   any table write. A table journal that names a super journal that is gone
//   belongs to a commit that completed (or that wrote no table yet): it is
//   only removed;
// - putting back writes the saved units, then the header areas and sizes,
//   each flushed, and only then removes the journal: a recovery cut short is
//   done again from the start, which gives the same bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/tables/commit_undo.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TEngineFile;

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

    // The journal of table in folder (ending in its separator).
    TCommitJournal(const std::string& folder, const std::string& table, bool inMemory);

    const rtl::ShortString& Name() const { return name_; }
    bool Exists() const;
    // Writes undo (and the super journal's name) as the journal, flushed when asked.
    void Write(const TCommitUndo& undo, const std::string& superJournal, bool flush) const;
    // None when the journal is torn: it was never complete.
    std::optional<TJournalContent> Read(const std::vector<TEngineFile*>& filesByKind) const;
    void Remove() const;
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    rtl::ShortString name_;
    bool inMemory_;
};

// The super journal of a commit of several tables: its table journals listed.
class TSuperJournal {
public:
    // A new name, unique among the processes that share a folder and over
    // time: a table journal whose commit completed may still name an old one.
    static std::string NewName();
    TSuperJournal(const std::string& folder, const std::string& name, bool inMemory);

    const std::string& Name() const { return name_; }
    bool Exists() const;
    void Write(const std::vector<std::string>& tableJournals, bool flush) const;
    // Removed when none of the table journals it lists is left: the last
    // recovery of the commit's tables removes it.
    void RemoveWhenUnused() const;
    void Remove() const;

private:
    std::string folder_;
    std::string name_;
    bool inMemory_;
};

}  // namespace zeltra
