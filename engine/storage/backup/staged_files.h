#pragma once
// A set of files written under staging names beside their final names and
// put in place together, once every one of them is complete.
//
// Invariants:
// - until Commit, every final name keeps what it held; a staging file that
//   was not committed is deleted when the set goes;
// - Commit deletes whatever an earlier commit that was cut off left under
//   the aside names, then moves the existing final files aside in the
//   order they were declared, the staged ones in in the opposite order, then deletes what it
//   moved aside; when a step fails it moves back what it moved, so the final
//   names hold the old set, and raises. A table's data file, declared first,
//   so leaves first and comes last, as every move of a table's files does
//   (table_file_moves.h): an open after a crash puts the set back whole;
// - a final file that any process or session has open is never replaced:
//   moving it aside is refused with 11013, as is staging over it.
#include <string>
#include <vector>

#include "platform/rtl/short_string.h"

namespace zeltra {

class TEngineFile;

// The name as the engine holds it; raises when it would have to be cut,
// since a cut name reaches another file.
rtl::ShortString WholeFileName(const std::string& name);

class TStagedFiles {
public:
    explicit TStagedFiles(bool inMemory) : inMemory_(inMemory) {}
    // Deletes the staging files not committed: declare the set before the
    // files written into it, so that they are closed first.
    ~TStagedFiles();
    TStagedFiles(const TStagedFiles&) = delete;
    TStagedFiles& operator=(const TStagedFiles&) = delete;

    // Creates the staging file of finalName in file (an older staging file is
    // replaced) and leaves it open; the caller closes it before Commit.
    // Raises 11013 first when finalName exists and is open anywhere.
    void Create(TEngineFile& file, const rtl::ShortString& finalName);
    // finalName is no part of the new set: it goes at Commit.
    void Remove(const rtl::ShortString& finalName);
    void Commit();
    // Puts right what a replacement of the one file finalName left when it
    // stopped part-way: with no file under finalName, the old one comes back
    // from aside (the new one was never reported done); then what is left
    // under the staging and aside names goes, but for a staging file that a
    // replacement under way holds open. Whether there was anything to put right.
    bool PutRightStopped(const rtl::ShortString& finalName) const;

private:
    struct TEntry {
        rtl::ShortString Final;
        rtl::ShortString Staging;  // empty: the file is only removed
        rtl::ShortString Aside;
        bool MovedAside = false;
        bool Placed = false;
    };
    void MoveAside(TEntry& entry);
    void PutBack();
    // Renames and deletes through the registry, so that files this process
    // has open are refused as well.
    void Rename(const rtl::ShortString& from, const rtl::ShortString& to) const;
    void Delete(const rtl::ShortString& name) const;
    bool Exists(const rtl::ShortString& name) const;
    // Failures ignored: for clean-up after the outcome is settled.
    void DeleteQuietly(const rtl::ShortString& name) const;

    bool inMemory_;
    bool committed_ = false;
    std::vector<TEntry> entries_;
};

}  // namespace zeltra
