// The table's rollback journal (commit_journal.h): written by every commit
// before its first write to the files, cleared as its commit point, and put
// back by whoever holds the write lock and finds it holding a commit.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/core/run_then_finish.h"
#include "engine/storage/files/repair_messages.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/tables/lock_file.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {

namespace {

// What an open raises for files that are gone in part, damaged or of
// another format, rather than refused for a while (in use, locked, not
// permitted): no commit of this engine's was written for them as they stand.
bool IsDamageError(uint16_t code) {
    switch (code) {
        case ZELTRA_OSENOENT:
        case ZELTRA_OLDVERSION:
        case ZELTRA_BADSIGNATURE:
        case ZELTRA_READERR:
        case ZELTRA_HEADERCORRUPT:
        case ZELTRA_FILECORRUPT:
        case ZELTRA_MEMOCORRUPT:
        case ZELTRA_INDEXCORRUPT:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool TDataTable::JournalsCommits() const {
    return !database_.IsInMemory() && !temporary_;
}

TCommitJournal& TDataTable::Journal() {
    if (!journal_)
        journal_.emplace(database_.Directory().str(), name_.str(), database_.IsInMemory(), readOnly_);
    return *journal_;
}

uint64_t TDataTable::WriteHold() const {
    return lockSlot_ != nullptr ? lockSlot_->WriteHold() : 0;
}

bool TDataTable::CommitWrites() {
    if (readOnly_ || !dataFile_.EngineFile().IsOpen) return false;
    // A commit that failed is completed by the next, which may find nothing
    // left to write: its journal still needs its commit point.
    if (!commitUndo_.Empty()) return true;
    for (TBufferedFile* file : OpenFiles())
        if (file->ModifiedCount() > 0) return true;
    const bool blobHeader = blobFile_.EngineFile().IsOpen && blobFile_.HeaderChanged();
    return dataHeaderDue_ || dataFile_.HeaderChanged() || indexFile_.HeaderChanged() || blobHeader;
}

void TDataTable::SaveForRollback() {
    for (TBufferedFile* file : OpenFiles()) SaveForRollback(*file);
}

void TDataTable::SaveForRollback(TBufferedFile& file) {
    const TTableFile kind = KindOf(file);
    // The data header was read under the lock this write holds, when it was
    // taken (or the transaction's), and only this process wrote it since.
    const std::optional<TDataHeader>& dataHeader = dataFile_.StoredHeader();
    const std::span<const uint8_t> headerOnDisk = kind == kDataFile && dataHeader
                                                      ? std::span<const uint8_t>(dataHeader->bytes)
                                                      : std::span<const uint8_t>();
    commitUndo_.Save(file, EngineFileOf(kind), kind, HeaderBytesToSave(kind), headerOnDisk);
}

int64_t TDataTable::HeaderBytesToSave(TTableFile kind) const {
    // The definitions after a header are written only when they changed;
    // the rest of a commit's journal is a few units.
    switch (kind) {
        case kDataFile:
            return dataFile_.FieldDefsChanged() ? dataFile_.GetDataOffset() : TDataHeader::kSize;
        case kIndexFile:
            return indexFile_.IndexDescsChanged() ? indexFile_.GetDataOffset()
                                                  : TIndexFile::kDescriptorsOffset;
        case kBlobFile:
            return blobFile_.GetDataOffset();
    }
    return 0;
}

void TDataTable::JournalCommit(bool flush, const std::string& superJournal) {
    // A commit done again after a failure keeps the bytes its first attempt
    // saved, and its journal; any other journal found here is a stopped
    // commit's, whose bytes the files may still hold in part.
    const bool firstAttempt = commitUndo_.Empty();
    if (firstAttempt && JournalsCommits()) {
        if (std::optional<std::string> line = RecoverJournal()) openFindings_.push_back(std::move(*line));
    }
    SaveForRollback();
    // After the save: a commit that fails on it has its rollback, and the
    // header goes past the counter it may have shown.
    if (JournalsCommits()) MarkJournalMade();
    // A commit of several tables passes its commit point only with the
    // super journal's removal; one attempt without a proof leaves writes no
    // later proof lists.
    ProveDataWrites(flush && superJournal.empty() && (firstAttempt || commitUndo_.Proof()));
    if (JournalsCommits()) Journal().Write(commitUndo_, superJournal, flush, WriteHold());
}

bool TDataTable::SpillUnits(TBufferedFile& file) {
    if (!JournalsCommits()) return file.FlushBuffers(true);
    // Nothing to write, nothing to journal.
    if (file.ModifiedCount() == 0) return false;
    // The write holds the write lock (or the table alone), which put back any
    // stopped commit: the journal is this write's, and what the spill
    // overwrites goes to it before the spill writes, flushed as the write's
    // own commit will be. That commit adds only what else it overwrites.
    const TTableFile kind = KindOf(file);
    SaveForRollback(file);
    commitUndo_.NoteSpilled(kind);
    MarkJournalMade();
    // An earlier attempt's proof lists none of the units this writes.
    commitUndo_.SetProof(std::nullopt);
    Journal().Write(commitUndo_, {}, FlushesEachWrite(), WriteHold());
    // Noted before the writes: one that fails part-way leaves some on disk.
    FlushWritten(kind, true, false);
    return file.FlushBuffers(true);
}

bool TDataTable::WantsDiskImages() const {
    // A transaction's commit writes as outside it, but its first uncommitted
    // slot stays set: the units of a bulk write would double the cache.
    return JournalsCommits() && !inTransaction_ && firstUncommittedSlot_ == 0 && WriteHold() != 0;
}

void TDataTable::ProveDataWrites(bool wanted) {
    // New definitions lie beside the header, where the proof does not look.
    // A large commit goes without: the flush of its clear costs little
    // beside its writes, and a proof of them about as much as a copy.
    constexpr int32_t kMostUnitsProven = 256;
    if (!wanted || !JournalsCommits() || dataFile_.FieldDefsChanged() ||
        dataFile_.ModifiedCount() > kMostUnitsProven) {
        commitUndo_.SetProof(std::nullopt);
        return;
    }
    const std::optional<TCommitProof>& earlier = commitUndo_.Proof();
    commitUndo_.SetProof(TCommitProof::Of(dataFile_, dataFile_.EngineFile(), dataFile_.StageHeader(),
                                          earlier ? &*earlier : nullptr));
    // The header the proof lists is written whatever else the commit writes.
    dataHeaderDue_ = true;
}

void TDataTable::WithdrawProof() {
    if (!commitUndo_.Proof()) return;
    commitUndo_.SetProof(std::nullopt);
    try {
        Journal().Write(commitUndo_, {}, true, WriteHold());
    } catch (const std::exception&) {
        // The flush's failure is the one to report; a device that refuses
        // this write too has most likely kept the data file's as well.
    }
}

void TDataTable::ClearJournal(bool flush) {
    if (!journal_ || !journal_->HoldsOwnCommit()) return;
    if (!commitUndo_.Proof()) return journal_->Clear(flush);
    // Past the commit point the proof tells: no flush. A clear that fails
    // leaves the commit failed, as it is reported: the proof is taken back.
    RunOrUndo([&] { journal_->ClearPastCommitPoint(); }, [&] { WithdrawProof(); });
}

void TDataTable::PutBackUndo() {
    PutBack(commitUndo_);
    commitUndo_.Clear();
    ClearJournal(true);
}

void TDataTable::PutBack(TCommitUndo& undo) {
    // What memory holds of the disk's bytes is stale from the first write on,
    // whether the rest succeeds or not.
    dataFile_.ForgetStoredHeader();
    for (TBufferedFile* file : OpenFiles()) file->ForgetDiskImages();
    undo.Restore();
}

void TDataTable::ForgetCommitPutBackElsewhere() {
    // Under the write lock, which this process let go of when its commit
    // failed: another process that took it since found that commit's
    // journal and put it back. The bytes saved for it are older than that
    // process's own commits and would go over them.
    if (inTransaction_ || commitUndo_.Empty() || !JournalsCommits() || Journal().StillHoldsOwnCommit())
        return;
    commitUndo_.Clear();
}

void TDataTable::PutBackFailedCommit() {
    const uint32_t shown = dataFile_.GetChangeCount() + 1;
    UnderWriteLock([&] {
        ForgetCommitPutBackElsewhere();
        if (!commitUndo_.Empty()) PutBackUndo();
        DiscardBuffers(true, true, true);
        MovePastChangeCount(shown);
    });
}

void TDataTable::MarkJournalMade() {
    // Held alone, the table has no reader to tell, and its journal goes when it closes.
    if (!exclusive_ && !dataFile_.Header().JournalMade()) dataFile_.MarkJournalMade();
}

std::optional<TJournalContent> TDataTable::ReadJournalContent() {
    std::vector<TEngineFile*> byKind{&dataFile_.EngineFile(), &indexFile_.EngineFile(), nullptr};
    if (blobFile_.EngineFile().IsOpen) byKind[kBlobFile] = &blobFile_.EngineFile();
    // An index file that is not open is lost, and made anew once the data is
    // put back: the images of the lost file would only break the new one.
    std::optional<uint8_t> remade;
    if (!indexFile_.EngineFile().IsOpen) remade = kIndexFile;
    return Journal().Read(byKind, remade);
}

bool TDataTable::MustPutBack(const std::optional<TJournalContent>& content) {
    const bool superGone =
        content && !content->SuperJournal.empty() &&
        !TSuperJournal(Journal().Folder(), content->SuperJournal, database_.IsInMemory()).Exists();
    // Its data file, flushed last, holds the whole commit: every other file was flushed before.
    const bool done = content && content->SuperJournal.empty() && content->Undo.Proof() &&
                      content->Undo.Proof()->HeldBy(dataFile_.EngineFile());
    return content && !superGone && !done;
}

std::optional<std::string> TDataTable::RecoverJournal() {
    TCommitJournal& journal = Journal();
    // The write lock's look at the journal answers the commit under it too.
    if (!journal.HoldsCommit(WriteHold())) return std::nullopt;
    std::optional<TJournalContent> content = ReadJournalContent();
    const bool putBack = MustPutBack(content);
    if (putBack) {
        // Other processes may have read the stopped commit's data header:
        // the one put back goes past its counter (see MovePastChangeCount).
        dataFile_.ReadHeader();
        const uint32_t shown = dataFile_.GetChangeCount() + 1;
        PutBack(content->Undo);
        DiscardBuffers(true, true, true);
        MovePastChangeCount(shown);
    }
    ClearJournalOfCommit(content ? content->SuperJournal : std::string());
    if (!putBack) return std::nullopt;
    return StoppedCommitRolledBackText(name_.view());
}

void TDataTable::ClearJournalOfCommit(const std::string& superJournal) {
    TCommitJournal& journal = Journal();
    journal.Clear(true);
    if (!superJournal.empty())
        TSuperJournal(journal.Folder(), superJournal, database_.IsInMemory()).RemoveWhenUnused();
}

std::optional<std::string> TDataTable::RecoverStoppedCommit() {
    // This process's own failed commit is for its next attempt or its
    // rollback to deal with, unless another process put it back meanwhile.
    ForgetCommitPutBackElsewhere();
    if (!JournalsCommits() || !commitUndo_.Empty()) return std::nullopt;
    return RecoverJournal();
}

std::optional<std::string> TDataTable::RecoverJournalUnderWriteLock() {
    // A failed commit of this process's own is looked at under the lock
    // whatever the journal holds: another process may have cleared it.
    if (!JournalsCommits() || (commitUndo_.Empty() && !Journal().HoldsCommit())) return std::nullopt;
    std::optional<std::string> line;
    UnderWriteLock([&] { line = RecoverStoppedCommit(); });
    return line;
}

void TDataTable::CheckStoppedCommitReadable() {
    if (!JournalsCommits() || !Journal().HoldsCommit() || !MustPutBack(ReadJournalContent())) return;
    throw rtl::EDatabaseError(StoppedCommitNeedsWriterText(name_.view()));
}

void TDataTable::PutBackStoppedCommit() {
    if (!JournalsCommits() || isOpen_ || !Journal().HoldsCommit() || !OwnDataFileThere()) {
        journal_.reset();
        return;
    }
    try {
        Open({.NoUseCount = true});
        CloseFiles();
    } catch (const EZELTRAEngineError& error) {
        // Files that are damaged take nothing back: the commit is cleared
        // before the new ones come. Any other failure may pass, and refuses
        // the operation.
        if (!IsDamageError(error.ErrorCode)) throw;
    }
    journal_.reset();
}

void TDataTable::ClearStoppedCommit() {
    if (JournalsCommits() && !isOpen_ && Journal().HoldsCommit()) {
        WithSlotWriteLock(database_.Locks().GetTableLocks(name_), false, [&] {
            // Under the write lock, a commit still there is a stopped writer's.
            TCommitJournal& journal = Journal();
            if (!journal.HoldsCommit()) return;
            ClearJournalOfCommit(
                TCommitJournal::SuperJournalOf(journal.Name(), database_.IsInMemory()).value_or(""));
        });
    }
    journal_.reset();
}

void TDataTable::DeleteJournalUnread() {
    if (!JournalsCommits()) return;
    journal_.reset();
    TEngineFile journal;
    journal.Name = TCommitJournal::NameOf(database_.Directory().str(), name_.str());
    if (journal.Exists()) journal.DeleteFile();
}

void TDataTable::DeleteJournalBeforeMove() {
    if (!JournalsCommits()) return;
    if (!isOpen_ && Journal().HoldsCommit()) {
        Open({.NoUseCount = true});
        CloseFiles();
    }
    // Its table's files go: a super journal that lists it finds it done without it.
    Journal().DeleteIfCleared(false);
    journal_.reset();
}

}  // namespace zeltra
