#pragma once
// What a transaction's commit overwrites in a table's files, saved before it
// writes, so that a rollback after a commit that failed part-way can put the
// files back as they were when the transaction started.
//
// Invariants:
// - per file: its size, its header area (header and definitions) and every
//   unit on disk that a modified unit of the cache will replace; units past
//   the saved size are new and go when the file is cut back to it;
// - bytes are saved once, by the first commit attempt that may write them: a
//   later attempt of the same transaction keeps the older ones;
// - restoring writes the units, flushed, then the header areas and the cut,
//   flushed; a restore that fails keeps everything for another try;
// - each saved file carries the kind the table gave it, so that the copy
//   written to the commit's journal finds its file again after a crash.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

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
    };

    // Saves what flushing units' modified units and headers would overwrite in file.
    void Save(TBufferedFile& units, TEngineFile& file, uint8_t kind);
    // A file's copy as a journal gives it back.
    void Add(TSavedFile saved) { files_.push_back(std::move(saved)); }
    const std::vector<TSavedFile>& Files() const { return files_; }
    bool Empty() const { return files_.empty(); }
    // Puts back every saved byte and size. Raises the file's error when a
    // write, cut or flush fails.
    void Restore();
    void Clear() { files_.clear(); }

private:
    TSavedFile& SavedFile(TBufferedFile& units, TEngineFile& file, uint8_t kind);

    std::vector<TSavedFile> files_;
};

}  // namespace zeltra
