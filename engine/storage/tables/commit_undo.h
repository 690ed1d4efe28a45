#pragma once
// What a transaction's commit overwrites in a table's files, saved before it
// writes, so that a rollback after a commit that failed part-way can put the
// files back as they were when the transaction started.
//
// Invariants:
// - per file: its size, as much of its header area as the commit may write
//   (the header, and the definitions when they changed) and every unit on
//   disk that a modified unit of the cache will replace; units past the
//   saved size are new and go when the file is cut back to it;
// - bytes are saved once, before anything of the commit may write them (a
//   spill that makes room in a cache in the middle of a write, or the first
//   commit attempt): a later save keeps the older ones, and a unit not saved
//   still holds on disk what it held before;
// - restoring writes the units, flushed, then the header areas and the cut,
//   flushed; a restore that fails keeps everything for another try;
// - each saved file carries the kind the table gave it, so that the copy
//   written to the commit's journal finds its file again after a crash;
// - the journal takes only what was saved since it last took anything
//   (Journaled): a write that spills hundreds of times writes each old unit
//   to it once;
// - a proof, when there is one, tells a crash after the commit's data file
//   reached the disk from one before (commit_proof.h); the journal takes it
//   again whenever it is set anew or dropped.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/storage/tables/commit_proof.h"

namespace zeltra {

class TBufferedFile;
class TEngineFile;

class TCommitUndo {
public:
    struct TSavedFile {
        TEngineFile* File;
        uint8_t Kind;
        int64_t Size;
        std::vector<uint8_t> HeaderArea;
        std::map<int64_t, std::vector<uint8_t>> Units;  // by offset
        // What no journal image holds yet: the header area, until the first
        // image of the file, and the units saved since the last one.
        bool HeaderJournaled = false;
        std::vector<int64_t> UnjournaledUnits;
        bool HasUnjournaled() const { return !HeaderJournaled || !UnjournaledUnits.empty(); }
        // Units of it were spilled: written before the commit.
        bool Spilled = false;
    };

    // Saves what flushing units' modified units and headers would overwrite
    // in file: of its header area, the first headerBytes. HeaderOnDisk, when
    // given, is the start of the header area as the disk holds it now: read
    // from memory instead of from the file, as are the units whose disk
    // images the cache knows.
    void Save(TBufferedFile& units, TEngineFile& file, uint8_t kind, int64_t headerBytes,
              std::span<const uint8_t> headerOnDisk = {});
    // Notes that the file of that kind, saved first, was spilled.
    void NoteSpilled(uint8_t kind);
    bool Spilled(uint8_t kind) const;
    // A file's copy as a journal's images give it back, earliest first: the
    // bytes held for an offset stay, as an earlier image saved them before
    // any write; so do the size and header area, to which a later image may
    // add definitions at its end.
    void Add(TSavedFile saved);
    const std::vector<TSavedFile>& Files() const { return files_; }
    bool Empty() const { return files_.empty(); }
    // Whether anything was saved, or the proof set or dropped, since the
    // journal last took it.
    bool HasUnjournaled() const;
    // The journal holds everything saved so far.
    void Journaled();
    // Puts back every saved byte and size. Raises the file's error when a
    // write, cut or flush fails.
    void Restore();
    void Clear() {
        files_.clear();
        proof_.reset();
        proofUnjournaled_ = false;
    }
    const std::optional<TCommitProof>& Proof() const { return proof_; }
    void SetProof(std::optional<TCommitProof> proof);

private:
    TSavedFile& SavedFile(TEngineFile& file, uint8_t kind, int64_t headerBytes,
                          std::span<const uint8_t> headerOnDisk);

    std::vector<TSavedFile> files_;
    std::optional<TCommitProof> proof_;
    bool proofUnjournaled_ = false;
};

}  // namespace zeltra
