#include "engine/storage/tables/data_table.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/run_then_finish.h"
#include "engine/foundation/files/physical_file.h"
#include "engine/foundation/text/path_names.h"
#include "engine/storage/files/repair_messages.h"
#include "engine/storage/storage_cursor.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/lock_file.h"
#include "engine/storage/tables/table_file_moves.h"
#include "engine/storage/tables/table_move_lock.h"
#include "engine/storage/tables/table_password.h"

namespace zeltra {
namespace {

// Records covered by the lock bitmaps before they grow on demand.
constexpr int32_t kInitialLockedRecords = 8192;

// Opens a closed file only to put on the disk what was written to it.
void FlushClosedFile(const TEngineFile& file) {
    TEngineFile opened;
    opened.Name = file.Name;
    opened.InMemory = file.InMemory;
    opened.OpenFile();
    opened.FlushFile();
    opened.CloseFile();
}

void SetFileFlags(TEngineFile& file, const rtl::ShortString& name, bool exclusive, bool readOnly,
                  bool inMemory, bool temporary) {
    file.Name = name;
    file.Exclusive = exclusive;
    file.ReadOnly = readOnly;
    file.InMemory = inMemory;
    file.Temporary = temporary;
}

}  // namespace

TDataTable::TDataTable(TDataDirectory& database, const rtl::ShortString& name)
    : database_(database),
      name_(name),
      password_(database.Session()),
      dataFile_(*this),
      indexFile_(*this),
      blobFile_(static_cast<IDataFileTable&>(*this), dataFile_) {
    lockedRecords_.SetSize(kInitialLockedRecords);
    pendingUnlocks_.SetSize(kInitialLockedRecords);
    semaphores_.SetSize(static_cast<int32_t>(GetDataEngine().Limits().MaxSemaphores));
}

TDataTable::~TDataTable() {
    try {
        Close(true, false);
    } catch (const std::exception&) {
        // A destructor cannot report; what was not written stays as it was on disk.
    }
    // Kept open for the database until now.
    if (isOpen_) CloseFiles();
}

// ---- Identity and uses ---------------------------------------------------------------

rtl::ShortString TDataTable::GetDisplayName() const {
    return openName_.empty() ? name_ : openName_;
}

TDataSession& TDataTable::GetSession() const {
    return database_.Session();
}

rtl::ShortString TDataTable::GetDatabaseName() const {
    return database_.GetDisplayName();
}

void TDataTable::Release() {
    if (useCount_ > 0) --useCount_;
}

void TDataTable::ReleaseAccessRef() {
    if (accessCount_ > 0) --accessCount_;
}

bool TDataTable::StrictChangeDetection() const {
    return GetSession().StrictChangeDetection();
}

bool TDataTable::ForceBufferFlush() const {
    return GetSession().ForceBufferFlush();
}

TErrorContext TDataTable::Names() const {
    return {.DatabaseName = GetDatabaseName(), .TableName = GetDisplayName()};
}

void TDataTable::RaiseError(uint16_t code) const {
    GetDataEngine().RaiseError(code, Names());
}

std::optional<TIndexKeyField> TDataTable::FindStoredField(int16_t fieldNo) const {
    if (fieldNo < 1 || fieldNo > dataFile_.GetFieldCount()) return std::nullopt;
    for (const TFieldDefinition& def : dataFile_.FieldDefs()) {
        if (def.FieldNumber() != fieldNo || def.Calculated()) continue;
        return TIndexKeyField{.Name = def.Name(),
                              .FieldType = def.FieldType(),
                              .SubType = def.SubType(),
                              .KeySize = FieldKeySize(def)};
    }
    return std::nullopt;
}

bool TDataTable::ReadRecord(IBufferedFileCursor& cursor, int32_t recordNo, bool readAhead,
                            std::span<uint8_t> dest) {
    // The number may come from a damaged index. The slot after the last is
    // no record to read: asked for, the cache would append it.
    if (recordNo < 1 || recordNo > GetRecordSlotCount()) dataFile_.RaiseCorrupt();
    TRecord* record = nullptr;
    if (!dataFile_.GetRecordBuffer(&cursor, recordNo, readAhead, TReadDirection::Forward, record))
        return false;
    const auto size = std::min<std::size_t>(dest.size(), static_cast<std::size_t>(record->Size()));
    std::copy_n(record->Data(), size, dest.begin());
    std::fill(dest.begin() + static_cast<std::ptrdiff_t>(size), dest.end(), uint8_t{0});
    dataFile_.ReleaseRecordBuffer(record);
    return true;
}

int32_t TDataTable::VisitRecords(IBufferedFileCursor& cursor, int32_t first, int32_t maxCount,
                                 TRecordVisitor visit) {
    return dataFile_.VisitUnits(cursor, first, maxCount, visit);
}

// ---- Passwords -------------------------------------------------------------------

void TDataTable::CheckPassword(const TPasswordCheckValue& checkValue) {
    CheckTablePassword(GetSession(), password_, checkValue, Names());
}

TPasswordCheckValue TDataTable::MakePasswordCheckValue(const rtl::ShortString& password) {
    return MakeTablePasswordCheckValue(GetSession(), password_, password, Names());
}

void TDataTable::SetHeaderInfo(const TDataHeaderInfo& info, const rtl::ShortString& password) {
    TDataHeaderInfo header = info;
    header.CheckValue = {};
    if (header.Encrypted) {
        GetSession().AddPassword(password);
        header.CheckValue = MakePasswordCheckValue(password);
    }
    dataFile_.SetHeaderInfo(header);
}

// ---- File names ------------------------------------------------------------------

TDataTable::TFileExtensions TDataTable::Extensions(bool backup) const {
    const TDataEngine& engine = GetDataEngine();
    if (backup)
        return {engine.TableDataBackupExtension, engine.TableIndexBackupExtension,
                engine.TableBlobBackupExtension};
    if (temporary_)
        return {engine.TableDataTempExtension, engine.TableIndexTempExtension, engine.TableBlobTempExtension};
    return {engine.TableDataExtension, engine.TableIndexExtension, engine.TableBlobExtension};
}

TDataTable::TFileExtensions TDataTable::UpgradeExtensions() {
    const TDataEngine& engine = GetDataEngine();
    return {engine.TableDataUpgradeExtension, engine.TableIndexUpgradeExtension,
            engine.TableBlobUpgradeExtension};
}

void TDataTable::AssignFileNames(bool temporaryFiles) {
    const TFileExtensions ext = Extensions(false);
    const rtl::ShortString& dataExt = GetDataEngine().TableDataExtension;
    const rtl::ShortString base = database_.Directory().str() + name_.str();
    const bool inMemory = database_.IsInMemory();
    const bool temporary = temporary_ && temporaryFiles;
    SetFileFlags(dataFile_.EngineFile(), SetFileExt(base, dataExt, ext.Data), exclusive_, readOnly_, inMemory,
                 temporary);
    SetFileFlags(indexFile_.EngineFile(), SetFileExt(base, dataExt, ext.Index), exclusive_, readOnly_,
                 inMemory, temporary);
    SetFileFlags(blobFile_.EngineFile(), SetFileExt(base, dataExt, ext.Blob), exclusive_, readOnly_, inMemory,
                 temporary);
}

std::vector<TBufferedFile*> TDataTable::OpenFiles() {
    std::vector<TBufferedFile*> files{&dataFile_, &indexFile_};
    if (blobFile_.EngineFile().IsOpen) files.push_back(&blobFile_);
    return files;
}

std::vector<TEngineFile*> TDataTable::EngineFiles() {
    std::vector<TEngineFile*> files{&dataFile_.EngineFile(), &indexFile_.EngineFile()};
    if (blobFile_.EngineFile().IsOpen) files.push_back(&blobFile_.EngineFile());
    return files;
}

// ---- Open and close --------------------------------------------------------------

bool TDataTable::Open(const TTableOpenOptions& options) {
    if (!options.NoUseCount) ++useCount_;
    if (isOpen_) return false;
    indexRebuildNeeded_ = false;
    isOpen_ = true;
    // The server holds the files; its open reply brings the headers.
    if (IsRemote()) return false;
    bool held = false;
    try {
        readOnly_ = database_.ReadOnly();
        AssignFileNames(true);
        // Told at once: what was put back stays so, whatever the open meets next.
        const TFindingReport keep = KeepFindings();
        const TFindingReport report = [&](std::optional<std::string> line) {
            if (line && options.Log) return options.Log(*line);
            keep(std::move(line));
        };
        // A data file that opens is whole as it stands: only a missing one
        // may lie aside after a move that stopped part-way.
        const bool leftoversPossible = RecoversMoves() && !OnlyOwnFilesThere();
        if (leftoversPossible) FinishNotedMoves(report);
        if (!RecoversMoves()) {
            dataFile_.OpenFile();
        } else if (!OpenDataFileIfThere()) {
            PutBackMissingDataFile(options.Repairing, report);
            dataFile_.OpenFile();
        }
        if (leftoversPossible) DeleteAllLeftovers(report);
        const bool indexMissing = IndexFileMissing(options.RemakeHalfMadeIndex);
        if (HasBlobFields()) blobFile_.OpenFile();
        readOnlyAttribute_ = false;
        for (const TEngineFile* file : EngineFiles()) {
            readOnlyAttribute_ = readOnlyAttribute_ || file->ReadOnlyAttribute;
            readOnly_ = readOnly_ || file->ReadOnly;
        }
        readOnly_ = readOnly_ || readOnlyAttribute_;
        lockSlot_ = exclusive_ || readOnlyAttribute_ ? nullptr : &database_.Locks().GetTableLocks(name_);
        if (JournalsCommits() && !exclusive_) Journal().OpenForTable();
        // A reader who may not write waits on the read lock for a live
        // writer's commit, as every reader does: only a stopped one is left.
        if (indexMissing) {
            report(RemakeIndexFile(options.RemakeHalfMadeIndex));
        } else if (!readOnly_) {
            report(RecoverJournalUnderWriteLock());
        }
        const bool locked = lockSlot_ != nullptr && lockSlot_->ReadLock();
        bool countStale = false;
        try {
            if (readOnly_) CheckStoppedCommitReadable();
            ReadHeaders();
            if (options.Verify) {
                VerifyFiles();
                countStale = StaleRecordCountFix().has_value();
            }
        } catch (...) {
            if (locked) lockSlot_->ReadUnlock();
            throw;
        }
        // A count to set right or an index file to rebuild takes the write lock next.
        held = locked && options.HoldReadLock && !countStale && !indexRebuildNeeded_;
        if (locked && !held) lockSlot_->ReadUnlock();
        if (countStale) report(CorrectStaleRecordCount());
    } catch (...) {
        // Closed for good without a write: an open that failed part-way changed nothing worth keeping.
        if (!options.NoUseCount) Release();
        CloseFiles();
        throw;
    }
    return held;
}

std::vector<std::string> TDataTable::TakeOpenFindings() {
    return std::exchange(openFindings_, {});
}

bool TDataTable::OpenDataFileIfThere() {
    try {
        dataFile_.OpenFile();
        return true;
    } catch (const EZELTRAEngineError& error) {
        if (error.ErrorCode != ZELTRA_OSENOENT) throw;
        return false;
    }
}

bool TDataTable::IndexFileMissing(bool remakeHalfMade) {
    try {
        indexFile_.OpenFile();
        return false;
    } catch (const EZELTRAEngineError& error) {
        // Only a missing file, or an empty one that a create never finished,
        // is made anew: one that cannot be read may be in use elsewhere, and
        // emptying it would lose every index. A repair that writes, asked to
        // make the table whole, also makes anew one too short to hold its
        // header and descriptors, as a create or a remake stopped part-way
        // leaves it: there are no indexes in it to lose.
        TEngineFile& file = indexFile_.EngineFile();
        const int64_t size = error.ErrorCode == ZELTRA_READERR && file.IsOpen ? file.GetSize() : -1;
        const bool halfMade = size == 0 || (remakeHalfMade && size >= 0 && size < TIndexFile::kPagesOffset);
        if ((error.ErrorCode != ZELTRA_OSENOENT && !halfMade) || readOnly_ || dataFile_.EngineFile().ReadOnly)
            throw;
        indexFile_.CloseFile();
        return true;
    }
}

std::optional<std::string> TDataTable::RemakeIndexFile(bool remakeHalfMade) {
    std::optional<std::string> line;
    const auto remake = [&] {
        // Another process may have made it while this one waited, and put
        // the journal back before: then the journal is only looked at.
        const bool missing = IndexFileMissing(remakeHalfMade);
        if (!readOnly_) line = RecoverStoppedCommit();
        if (missing) RecreateIndexFile();
    };
    // Under the write lock, so that two processes never both make it.
    if (exclusive_) {
        remake();
    } else {
        WithSlotWriteLock(database_.Locks().GetTableLocks(name_), true, remake);
    }
    return line;
}

void TDataTable::RecreateIndexFile() {
    TEngineFile& file = indexFile_.EngineFile();
    indexFile_.CloseFile();
    // What there is of a file half made goes first, and the new one takes
    // the table's name only once its indexes are built, so that a process
    // stopped before leaves the index file lost, made anew by the next open,
    // and never one half made. The new file stays held by its create until
    // then: nobody takes it for a leftover meanwhile.
    if (file.Exists()) file.DeleteFile();
    file.Name = RemadeIndexName();
    indexFile_.CreateFile();
    indexFile_.WriteHeader(true);
    indexFile_.WriteIndexDescs(true);
    indexRebuildNeeded_ = true;
}

void TDataTable::IndexRebuilt() {
    TEngineFile& file = indexFile_.EngineFile();
    file.FlushFile();
    indexFile_.CloseFile();
    // Never over another index file: none comes while the write lock is held.
    file.RenameFile(IndexFileNameWith(database_, ""));
    indexFile_.OpenFile();
    indexRebuildNeeded_ = false;
}

void TDataTable::Close(bool finalClose, bool keepUseCount) {
    if (!isOpen_) return;
    if (!keepUseCount) Release();
    if (useCount_ > 0 || inTransaction_) return;
    // A last close whose writes fail still gives back the locks and the
    // files, then reports the failure: a table left open by it would hold
    // its locks and stale buffers for good.
    std::exception_ptr failure;
    if (exclusive_ && !readOnly_ && dataFile_.EngineFile().IsOpen) {
        try {
            // A temporary table's files go when they close: nothing of it is worth writing.
            if (temporary_ && finalClose)
                DiscardBuffers(true, false, false);
            else
                WriteBuffers({.DropBuffers = true});
        } catch (...) {
            failure = std::current_exception();
        }
    }
    UnlockAllRecords(false);
    UnlockAllSemaphores();
    ReadUnlock();
    WriteUnlock();
    if (!failure && database_.KeepTablesOpen && !keepUseCount && !exclusive_) return;
    CloseFiles();
    if (failure) std::rethrow_exception(failure);
}

void TDataTable::CloseFiles() {
    indexFile_.CloseFile();
    blobFile_.CloseFile();
    dataFile_.CloseFile();
    lockSlot_ = nullptr;
    unflushed_ = {};
    dataHeaderDue_ = false;
    rereadDue_ = false;
    commitUndo_.Clear();
    if (journal_) {
        try {
            journal_->FlushClear();
        } catch (const std::exception&) {
            // Closed all the same: the data file the image's proof lists stays as it is.
        }
    }
    // Held alone, a table leaves no journal behind, nobody else writing it,
    // but one a super journal of a cut commit still needs.
    if (journal_ && exclusive_) journal_->DeleteIfCleared(true);
    journal_.reset();
    commitRefusal_ = nullptr;
    commitWriteLocked_ = false;
    indexRebuildNeeded_ = false;
    changed_ = false;
    isOpen_ = false;
}

// ---- Create, delete, rename ------------------------------------------------------

void TDataTable::CreateFiles(const TTableDefinition& definition, bool temporaryFiles) {
    ++useCount_;
    isOpen_ = true;
    try {
        readOnly_ = false;
        AssignFileNames(temporaryFiles);
        // Files of a dropped table under the new one's names would pass for its own.
        if (RecoversMoves()) FinishStoppedDrop();
        dataFile_.CreateFile();
        SetHeaderInfo(definition.Header, definition.Password);
        dataFile_.SetFieldDefs(definition.Fields);
        dataFile_.WriteHeader(true);
        dataFile_.WriteFieldDefs();
        dataFile_.ResetCache();

        indexFile_.CreateFile();
        indexFile_.SetPrimaryIndexDesc(definition.Indexes.empty() ? DefaultPrimaryIndexDesc()
                                                                  : definition.Indexes.front());
        for (std::size_t i = 1; i < definition.Indexes.size(); ++i)
            indexFile_.AddSecondaryIndexDesc(definition.Indexes[i]);
        indexFile_.SetIndexDesc(kTextIndexSlot, definition.TextIndex);
        indexFile_.WriteHeader(true);
        indexFile_.WriteIndexDescs(true);
        indexFile_.ResetCache();

        if (HasBlobFields()) {
            blobFile_.CreateFile();
            blobFile_.WriteHeader(true);
            blobFile_.ResetCache();
        }
        // A crash right after the create leaves a table that opens.
        for (TEngineFile* file : EngineFiles()) file->FlushFile();
    } catch (...) {
        const std::vector<TEngineFile*> made = EngineFiles();
        std::vector<bool> open;
        for (const TEngineFile* file : made) open.push_back(file->IsOpen);
        CloseFiles();
        Release();
        // The create's own error is the one to report, not a failed clean-up.
        try {
            for (std::size_t i = 0; i < made.size(); ++i) {
                if (open[i] && made[i]->Exists()) made[i]->DeleteFile();
            }
        } catch (const std::exception&) {
        }
        throw;
    }
}

void TDataTable::DeleteFiles() {
    // Held from before the first look: a restore, rename or build that held
    // it may have stopped since, and one that still runs is refused.
    std::optional<TTableMoveLock> lock;
    if (RecoversMoves()) {
        lock.emplace(database_, name_);
        CheckNoBuildRunning();
    }
    AssignFileNames(true);
    TEngineFile& data = dataFile_.EngineFile();
    // An empty data file, as a create stopped before its first write or a
    // power cut before its size reached the disk leaves it, is no table to
    // put a commit back into: its journal goes unread.
    if (EmptyFileThere(data.Name, data.InMemory)) {
        DeleteJournalUnread();
    } else {
        DeleteJournalBeforeMove();
    }
    // Without its data file there is no table to delete, and the error says
    // so. A table whose index file is already gone is deleted all the same.
    if (!data.Exists()) data.DeleteFile();
    const TTableFileNames names{data.Name, indexFile_.EngineFile().Name, blobFile_.EngineFile().Name};
    if (!RecoversMoves()) return DropTableFiles(names, data.InMemory, false);
    DropTableFiles(names, false, true, LeftoverNames());
}

void TDataTable::RenameFiles(TDataDirectory& target, const rtl::ShortString& newName, bool toBackup,
                             const std::function<void()>& beforeFirstMove) {
    if (target.IsInMemory() != database_.IsInMemory()) RaiseError(ZELTRA_OSENOTSAM);
    DeleteJournalBeforeMove();
    AssignFileNames(true);
    const rtl::ShortString base =
        target.Directory().str() + ExtractFileBaseName(newName, GetDataEngine().TableDataExtension).str();
    if (toBackup) {
        DeleteExistingFiles(FileNames(base, Extensions(true)));
        MoveFiles(target, FileNames(base, Extensions(true)), true);
    } else if (RecoversMoves()) {
        MoveFilesNoted(target, ExtractFileName(base), FileNames(base, Extensions(false)), beforeFirstMove);
    } else {
        MoveFiles(target, FileNames(base, Extensions(false)), false, beforeFirstMove);
    }
}

void TDataTable::MoveFilesNoted(TDataDirectory& target, const rtl::ShortString& newName,
                                const std::array<rtl::ShortString, 3>& targets,
                                const std::function<void()>& beforeFirstMove) {
    const TTableMoveLock fromLock(database_, name_);
    const TTableMoveLock toLock(target, newName);
    const rtl::ShortString fromBase = database_.Directory().str() + name_.str();
    const rtl::ShortString dataExt = Extensions(false).Data;
    const TRenameNote note{.From = fromBase, .To = RemoveFileExt(targets[kDataFileName], dataExt)};
    const rtl::ShortString fromNote = RenameNoteName(dataFile_.EngineFile().Name);
    const rtl::ShortString toNote = RenameNoteName(targets[kDataFileName]);
    // Notes an earlier move could not delete would outlive the ones written
    // over them, under a name that may never be opened again.
    DeleteFinishedRenameNotes(fromNote, dataExt);
    DeleteFinishedRenameNotes(toNote, dataExt);
    try {
        // Once the files are whole on the disk: a move the notes finish
        // brings in what the table holds. The new name's note comes first
        // and goes last, so that a note alone never stands beside a move
        // under way.
        MoveFiles(target, targets, false, [&] {
            if (beforeFirstMove) beforeFirstMove();
            WriteRenameNote(toNote, note);
            WriteRenameNote(fromNote, note);
        });
    } catch (...) {
        // Only when every file is back: otherwise the notes let the next open finish the move.
        try {
            if (!AnyFileThere(targets)) {
                DeleteNote(fromNote);
                DeleteNote(toNote);
            }
        } catch (const std::exception&) {
        }
        throw;
    }
    // The move is done: notes left behind are cleared by the next open of either name.
    try {
        DeleteNote(fromNote);
        DeleteNote(toNote);
    } catch (const std::exception&) {
    }
}

void TDataTable::RestoreBackupFiles() {
    RestoreFilesFrom(Extensions(true));
}

void TDataTable::RenameFilesToUpgrade() {
    DeleteJournalBeforeMove();
    AssignFileNames(true);
    const std::array<rtl::ShortString, 3> names =
        FileNames(database_.Directory().str() + name_.str(), UpgradeExtensions());
    DeleteExistingFiles(names);
    MoveFiles(database_, names, true);
}

void TDataTable::RestoreUpgradeFiles() {
    RestoreFilesFrom(UpgradeExtensions());
}

void TDataTable::RestoreFilesFrom(const TFileExtensions& ext) {
    AssignFileNames(true);
    const rtl::ShortString base = database_.Directory().str() + name_.str();
    const std::array<rtl::ShortString, 3> backups = FileNames(base, ext);
    const std::array<rtl::ShortString, 3> own = FileNames(base, Extensions(false));
    TEngineFile* files[] = {&dataFile_.EngineFile(), &indexFile_.EngineFile(), &blobFile_.EngineFile()};
    for (std::size_t i = 0; i < std::size(files); ++i) files[i]->Name = backups[i];
    MoveFiles(database_, own, false);
}

void TDataTable::DeleteBackupFiles() {
    DeleteExistingFiles(FileNames(database_.Directory().str() + name_.str(), Extensions(true)));
}

void TDataTable::SaveBackupCopies() {
    WriteBuffers({});
    const std::array<rtl::ShortString, 3> names =
        FileNames(database_.Directory().str() + name_.str(), Extensions(true));
    DeleteExistingFiles(names);
    TEngineFile* files[] = {&dataFile_.EngineFile(), &indexFile_.EngineFile(), &blobFile_.EngineFile()};
    for (std::size_t i = 0; i < std::size(files); ++i) {
        if (files[i]->IsOpen)
            files[i]->SaveToFile(names[i], 0, GetSession().GetProgressPercentStep(), {}, nullptr);
    }
}

std::array<rtl::ShortString, 3> TDataTable::FileNames(const rtl::ShortString& base,
                                                      const TFileExtensions& ext) {
    return {base.str() + ext.Data.str(), base.str() + ext.Index.str(), base.str() + ext.Blob.str()};
}

void TDataTable::DeleteExistingFiles(const std::array<rtl::ShortString, 3>& names) const {
    DeleteTableFiles(names, database_.IsInMemory());
}

void TDataTable::MoveFiles(TDataDirectory& target, const std::array<rtl::ShortString, 3>& targets,
                           bool dataFirst, const std::function<void()>& beforeFirstMove) {
    TEngineFile* files[] = {&dataFile_.EngineFile(), &indexFile_.EngineFile(), &blobFile_.EngineFile()};
    TDataEngine& engine = GetDataEngine();
    const bool inMemory = database_.IsInMemory();
    for (const rtl::ShortString& name : targets) {
        if (engine.FileExists(name, inMemory))
            engine.RaiseError(ZELTRA_TABLEEXISTS, {.DatabaseName = target.GetDisplayName(),
                                                   .TableName = ExtractFileBaseName(name, "")});
    }
    // A rename reaches the disk at once; the bytes of a file that was never
    // flushed may not. A file that takes a table's name (a rebuilt table in
    // place of the old one, whose files then go) is whole on the disk first.
    if (!inMemory) {
        for (TEngineFile* file : files) {
            if (file->Exists()) FlushClosedFile(*file);
        }
    }
    if (beforeFirstMove) beforeFirstMove();
    // The data file leaves a table's names first and comes to them last, so
    // that the files tell how far a move that stopped got (table_file_moves.h).
    constexpr std::size_t kDataFirst[] = {kDataFileName, kIndexFileName, kBlobFileName};
    constexpr std::size_t kDataLast[] = {kIndexFileName, kBlobFileName, kDataFileName};
    const std::span<const std::size_t> order = dataFirst ? kDataFirst : kDataLast;
    // Moved all or none: a failure puts back what had moved. A move renames
    // the file object too, so the names to go back to are taken first.
    const std::array<rtl::ShortString, 3> originals = {files[0]->Name, files[1]->Name, files[2]->Name};
    std::size_t done = 0;
    try {
        for (; done < order.size(); ++done) {
            const std::size_t kind = order[done];
            if (kind != kDataFileName && !files[kind]->Exists()) continue;
            files[kind]->RenameFile(targets[kind]);
        }
    } catch (...) {
        while (done-- > 0) {
            const std::size_t kind = order[done];
            if (engine.FileExists(targets[kind], inMemory) && !engine.FileExists(originals[kind], inMemory)) {
                files[kind]->Name = targets[kind];
                files[kind]->RenameFile(originals[kind]);
            }
        }
        throw;
    }
}

void TDataTable::EmptyFiles() {
    ResetHeaders();
    // Emptying dropped every cached unit and kept their buffers for the
    // rows that fill the table again; a cache grown meanwhile goes back to its limit.
    for (TBufferedFile* file : OpenFiles()) file->TrimCache();
}

void TDataTable::ResetHeaders() {
    for (TBufferedFile* file : OpenFiles()) file->EmptyFile();
}

void TDataTable::DropIndexBuffers() {
    indexFile_.EmptyFile();
    indexFile_.FreeAllBuffers();
}

// ---- The index file's safety copy -----------------------------------------------------

rtl::ShortString TDataTable::IndexCopyName(const TDataDirectory& database) const {
    return IndexFileNameWith(database, kIndexCopySuffix);
}

rtl::ShortString TDataTable::RemadeIndexName() const {
    return IndexFileNameWith(database_, kRemadeIndexSuffix);
}

rtl::ShortString TDataTable::IndexFileNameWith(const TDataDirectory& database,
                                               std::string_view suffix) const {
    return database.Directory().str() + name_.str() + Extensions(false).Index.str() + std::string(suffix);
}

void TDataTable::CopyIndexFileTo(TDataDirectory& target) {
    WriteBuffers({});
    indexFile_.EngineFile().SaveToFile(IndexCopyName(target), 0, GetSession().GetProgressPercentStep(), {},
                                       nullptr);
}

void TDataTable::RestoreIndexBackup(TDataDirectory& source, bool skipRestore, bool deleteOnly) {
    TEngineFile copy;
    copy.Name = IndexCopyName(source);
    copy.InMemory = source.IsInMemory();
    if (!skipRestore) {
        // A write that failed on the way is put back first: its journal holds
        // the units it overwrote, which the copy replaces as a whole. The
        // table is held exclusively: no other process read what it wrote.
        if (!inTransaction_ && !commitUndo_.Empty()) PutBackUndo();
        // Dropped first: a load that fails part-way leaves no page cached that the file no longer holds.
        indexFile_.FreeAllBuffers();
        indexFile_.EngineFile().LoadFromFile(copy.Name, GetSession().GetProgressPercentStep(), {}, nullptr);
        indexFile_.ReadHeader();
        indexFile_.ReadIndexDescs();
    }
    if (!copy.Exists()) return;
    if (!deleteOnly && &source != &database_) return KeepIndexCopy(source);
    copy.DeleteFile();
}

void TDataTable::KeepIndexCopy(TDataDirectory& source) {
    TEngineFile copy;
    copy.Name = IndexCopyName(source);
    copy.InMemory = source.IsInMemory();
    const std::array<rtl::ShortString, 3> backups =
        FileNames(database_.Directory().str() + name_.str(), Extensions(true));
    // A backup set stands for one state of the table: the index file of
    // another beside its data file would put back a table whose keys lead
    // elsewhere. The newer backup takes the older one's place whole.
    DeleteExistingFiles(backups);
    if (source.Directory() == database_.Directory() && source.IsInMemory() == database_.IsInMemory()) {
        copy.RenameFile(backups[kIndexFileName]);
        return;
    }
    copy.OpenFile();
    try {
        copy.SaveToFile(backups[kIndexFileName], 0, GetSession().GetProgressPercentStep(), {}, nullptr);
    } catch (...) {
        copy.CloseFile();
        throw;
    }
    copy.CloseFile();
    copy.DeleteFile();
}

// ---- Headers ---------------------------------------------------------------------

void TDataTable::ReadHeaders() {
    dataFile_.ReadHeader();
    // Not yet open only while an open makes it anew.
    if (indexFile_.EngineFile().IsOpen) indexFile_.ReadHeader();
    if (blobFile_.EngineFile().IsOpen) blobFile_.ReadHeader();
}

bool TDataTable::RereadHeaders(const TDataHeader* stored) {
    // The transaction lock keeps every other writer out, and what the caches
    // hold is newer than the disk: a re-read would lose it.
    if (inTransaction_) return false;
    if (!dataFile_.RefreshHeader(stored) && !rereadDue_) return false;
    rereadDue_ = true;
    // Another writer came in between: what this process wrote and did not
    // sync may lie under that writer's units now, and is not written again.
    for (TEngineFile* file : EngineFiles()) ForgetUnsyncedWrites(*file);
    dataFile_.FreeAllBuffers();
    indexFile_.ReadHeader();
    indexFile_.FreeAllBuffers();
    if (blobFile_.EngineFile().IsOpen) {
        blobFile_.ReadHeader();
        blobFile_.FreeAllBuffers();
    }
    rereadDue_ = false;
    return true;
}

void TDataTable::VerifyFiles() {
    dataFile_.VerifyHeader();
    if (!indexRebuildNeeded_) indexFile_.VerifyHeader();
    if (HasBlobFields()) blobFile_.VerifyHeader();
}

TRepairResult TDataTable::RepairFiles(TStorageCursor& cursor, bool verifyOnly) {
    TRepairResult result;
    result.DataOK = dataFile_.RepairHeader(cursor, verifyOnly);
    result.IndexOK = indexFile_.RepairHeader(cursor, verifyOnly);
    result.BlobOK = !HasBlobFields() || blobFile_.RepairHeader(cursor, verifyOnly);
    return result;
}

// ---- Buffers ---------------------------------------------------------------------

void TDataTable::WriteBuffers(const TWriteBuffersOptions& options) {
    if (readOnly_ || !dataFile_.EngineFile().IsOpen) return;
    if (inTransaction_) {
        MarkHeadersChanged(options.ForceHeader, options.ForceIndexHeader, options.ForceBlobHeader);
        return;
    }
    const bool flush = options.FlushOS || FlushesEachWrite();
    const bool forced = options.ForceHeader || options.ForceIndexHeader || options.ForceBlobHeader;
    if (!JournalsCommits() || !(forced || CommitWrites())) {
        WriteUnits(options, flush);
        return;
    }
    // Outside a transaction every write is a commit of its own. One that
    // fails keeps its undo and its journal: written again it completes, and
    // given up (DiscardBuffers) it is put back.
    JournalCommit(flush, {});
    WriteUnits(options, flush);
    ClearJournal(flush);
    commitUndo_.Clear();
}

void TDataTable::WriteUnits(const TWriteBuffersOptions& options, bool flush) {
    // What this overwrites is in the journal, or the files do not outlive the
    // process. The data file comes last, once the index and BLOB files are
    // flushed (when flush asks): a commit whose journal carries a proof of
    // the data file (commit_proof.h) is done once that file is on the disk,
    // which must then tell that the others are too. Its header comes last
    // as well: its counter tells other processes that the table changed, so
    // it is written (also by a later call, when this one fails) whenever
    // another header was.
    // A flush refuses pinned modified pages: the insertions' held pages go first.
    indexFile_.ReleaseHeldPages();
    const bool blobs = blobFile_.EngineFile().IsOpen;
    // A write that fails may follow others that succeeded, and what it
    // wrote in part is not written again: every file is then flushed by
    // the next attempt, which may have nothing left to write to it.
    const auto noteEveryFileWritten = [&] {
        for (const TTableFile file : {kIndexFile, kBlobFile, kDataFile})
            FlushWritten(file, EngineFileOf(file).IsOpen, false);
    };
    RunOrUndo(
        [&] {
            // Units a spill wrote earlier count as this write's own.
            bool indexUnits = indexFile_.FlushBuffers(false) || commitUndo_.Spilled(kIndexFile);
            indexUnits = indexFile_.WriteIndexDescs(false) || indexUnits;
            const bool blobUnits = blobs && (blobFile_.FlushBuffers(false) || commitUndo_.Spilled(kBlobFile));
            const bool indexHeader = indexFile_.WriteHeader(options.ForceIndexHeader || indexUnits);
            dataHeaderDue_ = dataHeaderDue_ || indexHeader;
            const bool blobHeader = blobs && blobFile_.WriteHeader(options.ForceBlobHeader || blobUnits);
            dataHeaderDue_ = dataHeaderDue_ || blobHeader;
            FlushWritten(kIndexFile, indexUnits || indexHeader, false);
            FlushWritten(kBlobFile, blobUnits || blobHeader, false);
        },
        noteEveryFileWritten);
    for (const TTableFile file : {kIndexFile, kBlobFile}) FlushWritten(file, false, flush);
    RunOrUndo(
        [&] {
            bool dataUnits = dataFile_.FlushBuffers(false) || commitUndo_.Spilled(kDataFile);
            dataUnits = dataFile_.WriteFieldDefs() || dataUnits;
            const bool dataHeader = dataFile_.WriteHeader(options.ForceHeader || dataUnits || dataHeaderDue_);
            dataHeaderDue_ = false;
            FlushWritten(kDataFile, dataUnits || dataHeader, false);
        },
        noteEveryFileWritten);
    RunOrUndo([&] { FlushWritten(kDataFile, false, flush); }, [&] { WithdrawProof(); });
    if (options.DropBuffers) {
        for (TBufferedFile* file : OpenFiles()) file->TrimCache();
    }
}

TDataTable::TTableFile TDataTable::KindOf(const TBufferedFile& file) const {
    if (&file == &dataFile_) return kDataFile;
    return &file == &indexFile_ ? kIndexFile : kBlobFile;
}

TEngineFile& TDataTable::EngineFileOf(TTableFile file) {
    switch (file) {
        case kDataFile:
            return dataFile_.EngineFile();
        case kIndexFile:
            return indexFile_.EngineFile();
        case kBlobFile:
            break;
    }
    return blobFile_.EngineFile();
}

void TDataTable::FlushWritten(TTableFile file, bool wrote, bool flush) {
    bool& pending = unflushed_[file];
    pending = pending || wrote;
    if (!flush || !pending) return;
    EngineFileOf(file).FlushFile();
    pending = false;
}

void TDataTable::MarkHeadersChanged(bool data, bool index, bool blob) {
    if (data) dataFile_.MarkHeaderChanged();
    if (index) indexFile_.MarkHeaderChanged();
    if (blob && blobFile_.EngineFile().IsOpen) blobFile_.MarkHeaderChanged();
}

void TDataTable::DiscardBuffers(bool dropAll, bool rereadHeaders, bool rereadIndexDescs) {
    if (!dataFile_.EngineFile().IsOpen) return;
    // A write outside a transaction that failed and is given up: what of it
    // reached the files goes too. When that fails, its journal stays for
    // whoever takes the write lock next.
    if (!inTransaction_ && !commitUndo_.Empty()) {
        try {
            PutBackFailedCommit();
            return;
        } catch (const std::exception&) {
            commitUndo_.Clear();
        }
    }
    // Held, dropped pages would stay in memory until the next insertion.
    indexFile_.ReleaseHeldPages();
    for (TBufferedFile* file : OpenFiles()) {
        file->FreeAllBuffers();
        if (dropAll) file->TrimCache();
    }
    if (rereadHeaders) ReadHeaders();
    if (rereadIndexDescs && indexFile_.EngineFile().IsOpen) indexFile_.ReadIndexDescs();
}

// Once for every write of a table held exclusively: no list of the files is made.
void TDataTable::KeepWriteUndo() {
    // A cache whose modified units fill it leaves the write no clean unit to
    // reuse: rather than one file written ahead of the others, the writes
    // the caches hold are committed together, and the undo kept in memory
    // and the journal stay as small as one write.
    const auto full = [](const TBufferedFile& file) { return file.ModifiedCount() >= file.GetMaxBuffers(); };
    const bool blobs = blobFile_.EngineFile().IsOpen;
    if (JournalsCommits() && (full(dataFile_) || full(indexFile_) || (blobs && full(blobFile_))))
        WriteBuffers({});
    dataFile_.KeepUndo();
    indexFile_.KeepUndo();
    if (blobs) blobFile_.KeepUndo();
}

void TDataTable::DropWriteUndo() {
    dataFile_.DropUndo();
    indexFile_.DropUndo();
    blobFile_.DropUndo();
}

void TDataTable::UndoWrite() {
    for (TBufferedFile* file : OpenFiles()) file->Undo();
}

bool TDataTable::FlushesEachWrite() const {
    return ForceBufferFlush() || (callerFlushes_ && JournalsCommits());
}

void TDataTable::FlushOSBuffers() {
    if (readOnly_ || ForceBufferFlush() || !dataFile_.EngineFile().IsOpen) return;
    // A write that waits for this call is on the disk in part, without its
    // journal, until then: a power cut may leave it torn. From now on each
    // write commits flushed, its journal before its units and its data file
    // (with a proof of it) as its commit point, and leaves this call nothing
    // to flush: the syncs this call made for it, and one for its journal.
    callerFlushes_ = true;
    // A sync that fails writes again what this process wrote since the last
    // good one: under the write lock, once another writer's changes are
    // known, so that nothing goes over that writer's units.
    UnderWriteLock([&] {
        if (lockSlot_ != nullptr) RereadHeaders();
        // In a commit's order: the data file last, and the journal's clear
        // only once the units it gives up are on the disk, so that a power
        // cut brings back no image to put over them.
        for (const TTableFile file : {kIndexFile, kBlobFile, kDataFile}) FlushWritten(file, false, true);
        if (journal_) journal_->FlushUnprovenClear();
    });
}

}  // namespace zeltra
