#include "engine/storage/tables/data_directory.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <functional>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/run_then_finish.h"
#include "engine/foundation/files/engine_file.h"
#include "engine/foundation/text/object_names.h"
#include "engine/foundation/text/path_names.h"
#include "engine/foundation/text/text_helpers.h"
#include "engine/foundation/values/list_comparers.h"
#include "engine/storage/tables/build_note.h"
#include "engine/storage/tables/commit_journal.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/tables/database_members.h"
#include "engine/storage/tables/lock_file.h"
#include "engine/storage/tables/staged_names.h"
#include "engine/storage/tables/table_file_moves.h"
#include "engine/storage/tables/table_move_lock.h"
#include "platform/os/os_files.h"
#include "platform/os/system_info.h"

namespace zeltra {
namespace {

constexpr std::size_t kMaxTempNameHostPart = 20;

template <typename T>
void RemoveItem(std::vector<T*>& list, T* item) {
    const auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end()) list.erase(found);
}

// Tables without a lock slot first, then by slot: every session takes
// transaction locks in this one order, so none waits on another in a circle.
int32_t LockOrder(const TDataTable* table) {
    return table->LockSlot() == nullptr ? 0 : table->LockSlot()->Slot();
}

// The most characters a table's files add to its name under any of the
// names they take: an extension (own, temporary, backup, upgrade or the
// journal's) and the ending of a file an operation keeps beside them.
std::size_t LongestTableFileEnding() {
    const TDataEngine& engine = GetDataEngine();
    std::size_t longest = std::char_traits<char>::length(TCommitJournal::kExtension);
    for (const rtl::ShortString* extension :
         {&engine.TableDataExtension, &engine.TableIndexExtension, &engine.TableBlobExtension,
          &engine.TableDataTempExtension, &engine.TableIndexTempExtension, &engine.TableBlobTempExtension,
          &engine.TableDataBackupExtension, &engine.TableIndexBackupExtension,
          &engine.TableBlobBackupExtension, &engine.TableDataUpgradeExtension,
          &engine.TableIndexUpgradeExtension, &engine.TableBlobUpgradeExtension})
        longest = std::max(longest, extension->size());
    return longest + kLongestNameSuffix;
}

}  // namespace

TDataDirectory::TDataDirectory(TDataSession& session, const rtl::ShortString& databaseName,
                               const rtl::ShortString& directory)
    : session_(session),
      databaseName_(databaseName.view().substr(0, kMaxObjectNameLength)),
      directory_(directory),
      locks_(std::make_unique<TDataDirectoryLocks>(*this)) {
    locks_->Open();
}

TDataDirectory::TDataDirectory(TDataSession& session, const rtl::ShortString& databaseName,
                               const TRemoteDatabase& remote)
    : session_(session),
      remote_(remote),
      databaseName_(databaseName.view().substr(0, kMaxObjectNameLength)) {}

TDataDirectory::~TDataDirectory() {
    try {
        // The server rolls back its own when it closes the database.
        if (!IsRemote()) RollbackTransaction();
    } catch (const std::exception&) {
        // Its locks go with the handles; what a failed commit wrote and no
        // rollback could put back is left for verification and repair.
    }
    // A statement owns cursors of its own (on its source tables): they leave
    // the cursor list as the statement frees them, before the list is walked.
    for (IDatabaseStatement* statement : statements_) statement->FreeStatement();
    freeingLists_ = true;
    for (IDatabaseCursor* cursor : cursors_) cursor->FreeCursor();
    for (IDatabaseStatement* statement : statements_) delete statement;
    for (IDatabaseCursor* cursor : cursors_) delete cursor;
    transactionTables_.clear();
    tables_.clear();
}

bool TDataDirectory::ReadOnly() const {
    return remote_ ? remote_->ReadOnly : locks_->ReadOnly();
}

bool TDataDirectory::IsInMemory() const {
    return IsInMemoryDirectory(databaseName_);
}

rtl::ShortString TDataDirectory::GetDisplayName() const {
    if (IsRemote() || session_.IsServerSession()) return databaseName_;
    return RemoveTrailingDelimiter(directory_);
}

uint16_t TDataDirectory::GetProgressPercentStep() const {
    return session_.GetProgressPercentStep();
}

// ---- Cursors and statements ------------------------------------------------------------

void TDataDirectory::AddCursor(IDatabaseCursor* cursor) {
    cursors_.push_back(cursor);
}

void TDataDirectory::RemoveCursor(IDatabaseCursor* cursor) {
    if (!freeingLists_) RemoveItem(cursors_, cursor);
}

void TDataDirectory::AddStatement(IDatabaseStatement* statement) {
    statements_.push_back(statement);
}

void TDataDirectory::RemoveStatement(IDatabaseStatement* statement) {
    if (!freeingLists_) RemoveItem(statements_, statement);
}

void TDataDirectory::SetCallbackThread(void* thread) {
    progressCallback_.SetData(thread);
    messageCallback_.SetData(thread);
    for (IDatabaseCursor* cursor : cursors_) cursor->SetCallbackThread(thread);
    for (IDatabaseStatement* statement : statements_) statement->SetCallbackThread(thread);
}

// ---- Table names -----------------------------------------------------------------------

void TDataDirectory::GetTableNames(std::vector<rtl::ShortString>& list) {
    if (IsRemote()) return GetRemoteTableNames(list);
    if (MaySettleStoppedMoves()) {
        for (const rtl::ShortString& name : TablesWithNotes()) SettleStoppedMoves(name);
    }
    ListTableNames(list);
}

std::vector<rtl::ShortString> TDataDirectory::TablesWithNotes() const {
    // Every file a move keeps beside a table's data file ends in the data
    // extension and an ending of its own: one listing finds them all.
    const std::string dataExtension = GetDataEngine().TableDataExtension.str();
    std::vector<std::string> files;
    GetDataEngine().ListFiles(IsInMemory(), directory_.str() + "*" + dataExtension + ".*", files, true);
    std::vector<rtl::ShortString> tables;
    for (const std::string& file : files) {
        const std::size_t end = file.rfind(dataExtension + ".");
        if (end == std::string::npos || end == 0 || end > rtl::ShortString::kMaxLength) continue;
        const rtl::ShortString table(std::string_view(file).substr(0, end));
        // A file no table can own is none of the list's business.
        if (!IsTableName(table)) continue;
        const auto same = [&](const rtl::ShortString& other) {
            return CompareFileNames(other.view(), table.view()) == 0;
        };
        if (std::ranges::none_of(tables, same)) tables.push_back(table);
    }
    return tables;
}

void TDataDirectory::ListTableNames(std::vector<rtl::ShortString>& list) const {
    if (IsRemote()) return GetRemoteTableNames(list);
    std::vector<std::string> names;
    GetDataEngine().ListFiles(IsInMemory(), directory_.str() + "*" + GetDataEngine().TableDataExtension.str(),
                              names, false);
    // A build's table under a temporary name is none of the user's.
    const std::vector<rtl::ShortString> built = BuiltTableNames(*this);
    list.clear();
    for (const std::string& name : names) {
        const auto isName = [&](const rtl::ShortString& other) {
            return CompareFileNames(other.view(), name) == 0;
        };
        if (std::ranges::none_of(built, isName)) list.emplace_back(name);
    }
}

void TDataDirectory::RaiseTableError(uint16_t code, const rtl::ShortString& tableName) const {
    GetDataEngine().RaiseError(code, {.DatabaseName = GetDisplayName(), .TableName = tableName});
}

bool TDataDirectory::IsTableName(const rtl::ShortString& name) const {
    const rtl::ShortString base = RemoveFileExt(name, GetDataEngine().TableDataExtension);
    if (!IsValidObjectName(base.view(), false)) return false;
    // The server names the files of a remote table.
    return IsRemote() || directory_.size() + TrimText(base.view()).size() + LongestTableFileEnding() <=
                             rtl::ShortString::kMaxLength;
}

void TDataDirectory::CheckTableName(const rtl::ShortString& name) const {
    if (!IsTableName(name)) RaiseTableError(ZELTRA_OSEACCES, name);
}

rtl::ShortString TDataDirectory::TableKey(const rtl::ShortString& name, bool temporary) const {
    const TDataEngine& engine = GetDataEngine();
    return TrimText(
        RemoveFileExt(name, temporary ? engine.TableDataTempExtension : engine.TableDataExtension).view());
}

bool TDataDirectory::FindTable(const rtl::ShortString& name, std::size_t& index) const {
    const auto found =
        std::lower_bound(tables_.begin(), tables_.end(), name, [](const auto& table, const auto& key) {
            return CompareNameKeys(table->Name().view(), key.view()) < 0;
        });
    index = static_cast<std::size_t>(found - tables_.begin());
    return found != tables_.end() && CompareNameKeys((*found)->Name().view(), name.view()) == 0;
}

void TDataDirectory::InsertTable(std::unique_ptr<TDataTable> table) {
    std::size_t index = 0;
    FindTable(table->Name(), index);
    tables_.insert(tables_.begin() + static_cast<std::ptrdiff_t>(index), std::move(table));
}

std::unique_ptr<TDataTable> TDataDirectory::TakeTable(TDataTable& table) {
    const auto found =
        std::find_if(tables_.begin(), tables_.end(), [&](const auto& item) { return item.get() == &table; });
    if (found == tables_.end()) return nullptr;
    std::unique_ptr<TDataTable> taken = std::move(*found);
    tables_.erase(found);
    RemoveItem(transactionTables_, taken.get());
    return taken;
}

void TDataDirectory::CheckWriteAccess(const rtl::ShortString& tableName) const {
    if (ReadOnly()) RaiseTableError(ZELTRA_OSEACCES, tableName);
}

// ---- Create, open, close -----------------------------------------------------------------

TDataTable& TDataDirectory::CreateTable(const rtl::ShortString& name, const TTableDefinition& definition,
                                        bool temporary) {
    CheckLocal();
    CheckTableName(name);
    CheckWriteAccess(name);
    const rtl::ShortString key = TableKey(name, temporary);
    std::size_t index = 0;
    std::unique_ptr<TDataTable> made;
    TDataTable* table = nullptr;
    if (FindTable(key, index)) {
        table = tables_[index].get();
        if (table->UseCount() > 0 || table->InTransaction()) RaiseTableError(ZELTRA_OSEACCES, name);
        CloseForGood(*table);
    } else {
        made = std::make_unique<TDataTable>(*this, key);
        table = made.get();
    }
    // A stopped commit left under the name would go into the new files.
    if (!temporary) SettleStoppedCommit(name);
    table->SetExclusive(true);
    table->SetTemporary(temporary);
    table->CreateFiles(definition, true);
    if (made) InsertTable(std::move(made));
    return *table;
}

TDataTable& TDataDirectory::OpenTable(const rtl::ShortString& name, const TTableOpenOptions& options) {
    CheckTableName(name);
    const rtl::ShortString key = TableKey(name, options.Temporary);
    // A remote table's transaction is the server's.
    const bool joinsTransaction = !IsRemote() && inTransaction_ && !restrictedTransaction_ && !options.FlagA;
    const bool countsAccess = options.FlagA == options.FlagB;
    std::size_t index = 0;
    if (FindTable(key, index)) {
        TDataTable& table = *tables_[index];
        if (options.NoUseCount) return table;
        if (table.UseCount() > 0 || table.InTransaction() || (KeepTablesOpen && table.IsOpen())) {
            if ((table.Exclusive() || options.Exclusive) && (table.UseCount() > 0 || !table.InTransaction()))
                RaiseTableError(ZELTRA_OSEACCES, name);
            table.Open(options);
        } else {
            table.SetExclusive(options.Exclusive);
            table.SetTemporary(options.Temporary);
            const bool held = table.Open(options);
            if (joinsTransaction) JoinTransaction(table, held);
        }
        if (countsAccess) table.AddAccessRef();
        return table;
    }
    auto table = std::make_unique<TDataTable>(*this, key);
    table->SetOpenName(options.OpenName);
    table->SetExclusive(options.Exclusive);
    table->SetTemporary(options.Temporary);
    table->SetReadOnly(ReadOnly());
    const bool held = table->Open(options);
    if (!options.NoUseCount && countsAccess) table->AddAccessRef();
    if (joinsTransaction) JoinTransaction(*table, held);
    TDataTable& opened = *table;
    InsertTable(std::move(table));
    return opened;
}

void TDataDirectory::JoinTransaction(TDataTable& table, bool readLockHeld) {
    // A transaction starts as it always did, outside the open's read lock.
    if (readLockHeld) table.ReadUnlock();
    table.StartTransaction();
}

void TDataDirectory::CloseTable(TDataTable& table, bool finalClose, const TTableOpenOptions& options) {
    std::size_t index = 0;
    if (!FindTable(table.Name(), index) || tables_[index].get() != &table)
        RaiseTableError(ZELTRA_OSENOENT, table.OpenName());
    // A last close that failed to write has closed the files all the same:
    // the table leaves the list, and the failure is reported afterwards.
    std::exception_ptr failure;
    try {
        if (options.NoUseCount) {
            table.Close(finalClose, true);
            if (table.UseCount() > 0 || table.InTransaction()) return;
        } else {
            if (table.UseCount() > 0) table.Close(finalClose, false);
            if (table.UseCount() > 0 || table.InTransaction() || (KeepTablesOpen && !table.Exclusive())) {
                if (options.FlagA == options.FlagB) table.ReleaseAccessRef();
                return;
            }
        }
        // Closed here rather than by the destructor, so that a failed write is reported.
        CloseForGood(table);
    } catch (...) {
        if (table.IsOpen()) throw;
        failure = std::current_exception();
    }
    TakeTable(table);
    if (failure) std::rethrow_exception(failure);
}

void TDataDirectory::CloseForGood(TDataTable& table) {
    // Keeping its use count, a table closes its files also when the database keeps tables open.
    table.Close(true, true);
}

// ---- Rename, delete, exists ----------------------------------------------------------------

void TDataDirectory::RenameTable(const rtl::ShortString& oldName, TDataDirectory& target,
                                 const rtl::ShortString& newName, bool toBackup) {
    if (IsRemote() && &target == this && !toBackup) return ForgetRemoteTable(oldName);
    CheckLocal();
    CheckTableName(oldName);
    target.CheckTableName(newName);
    CheckWriteAccess(oldName);
    target.CheckWriteAccess(newName);
    // A stopped commit left under the new name would go into the files moved
    // there. What the put back leaves of it is cleared only once the move
    // goes on, no file being under the new name: a rename refused leaves
    // the commit with the files it was written for.
    if (!toBackup) target.PutBackStoppedCommit(newName);
    const auto clearStoppedCommit = [&] {
        if (!toBackup) target.ClearStoppedCommit(newName);
    };
    std::size_t index = 0;
    if (!FindTable(TableKey(oldName, false), index)) {
        TDataTable renamer(*this, TableKey(oldName, false));
        renamer.RenameFiles(target, newName, toBackup, clearStoppedCommit);
        return;
    }
    TDataTable& table = *tables_[index];
    if (table.UseCount() > 0) RaiseTableError(ZELTRA_OSEACCES, oldName);
    CloseForGood(table);
    table.RenameFiles(target, newName, toBackup, clearStoppedCommit);
    std::unique_ptr<TDataTable> renamed = TakeTable(table);
    // The object answers to its new name; in another database it has no place here.
    if (&target != this || toBackup) return;
    renamed->SetName(TableKey(newName, false));
    renamed->SetOpenName({});
    InsertTable(std::move(renamed));
}

void TDataDirectory::DeleteTable(const rtl::ShortString& name) {
    if (IsRemote()) return ForgetRemoteTable(name);
    WithUnusedTable(name, [this](TDataTable& table, bool listed) {
        table.DeleteFiles();
        if (listed) TakeTable(table);
    });
}

void TDataDirectory::RestoreTableBackup(const rtl::ShortString& name) {
    WithUnusedTable(name, [](TDataTable& table, bool) { table.RestoreBackupFiles(); });
}

void TDataDirectory::DeleteTableBackup(const rtl::ShortString& name) {
    WithUnusedTable(name, [](TDataTable& table, bool) { table.DeleteBackupFiles(); });
}

void TDataDirectory::RenameTableToUpgradeFiles(const rtl::ShortString& name) {
    WithUnusedTable(name, [this](TDataTable& table, bool listed) {
        table.RenameFilesToUpgrade();
        if (listed) TakeTable(table);
    });
}

void TDataDirectory::RestoreTableUpgradeFiles(const rtl::ShortString& name) {
    WithUnusedTable(name, [](TDataTable& table, bool) { table.RestoreUpgradeFiles(); });
}

void TDataDirectory::WithUnusedTable(const rtl::ShortString& name,
                                     const std::function<void(TDataTable&, bool listed)>& action) {
    CheckLocal();
    CheckTableName(name);
    CheckWriteAccess(name);
    std::size_t index = 0;
    if (!FindTable(TableKey(name, false), index)) {
        TDataTable passing(*this, TableKey(name, false));
        action(passing, false);
        return;
    }
    TDataTable& table = *tables_[index];
    if (table.UseCount() > 0) RaiseTableError(ZELTRA_OSEACCES, name);
    CloseForGood(table);
    action(table, true);
}

bool TDataDirectory::TableExists(const rtl::ShortString& name, bool openOnly, bool temporary) {
    CheckTableName(name);
    std::size_t index = 0;
    if (FindTable(TableKey(name, temporary), index)) return true;
    if (openOnly) return false;
    if (IsRemote()) return RemoteTableExists(name);
    if (!temporary) SettleStoppedMoves(name);
    return GetDataEngine().FileExists(DataFileName(name, temporary), IsInMemory());
}

bool TDataDirectory::TableDataFileEmpty(const rtl::ShortString& name) {
    return !IsRemote() && EmptyFileThere(DataFileName(name, false), IsInMemory());
}

rtl::ShortString TDataDirectory::DataFileName(const rtl::ShortString& name, bool temporary) const {
    const TDataEngine& engine = GetDataEngine();
    const rtl::ShortString fileName =
        SetFileExt(name, engine.TableDataExtension,
                   temporary ? engine.TableDataTempExtension : engine.TableDataExtension);
    return directory_.str() + fileName.str();
}

bool TDataDirectory::MaySettleStoppedMoves() const {
    // A user who may only read leaves a stopped move to the next user who
    // may write: the files stand as the move left them, and what he asks is
    // answered as they stand.
    return SharedWithOtherProcesses(*this) && os::MayChangeOSFolder(directory_.view());
}

void TDataDirectory::SettleStoppedMoves(const rtl::ShortString& name) {
    if (!MaySettleStoppedMoves()) return;
    WithTableNotOpen(name, &TDataTable::SettleStoppedMoves);
}

void TDataDirectory::SettleStoppedMovesAndLeftovers(const rtl::ShortString& name) {
    if (!MaySettleStoppedMoves()) return;
    WithTableNotOpen(name, &TDataTable::SettleStoppedMovesAndLeftovers);
}

void TDataDirectory::PutBackStoppedCommit(const rtl::ShortString& name) {
    if (!IsRemote()) WithTableNotOpen(name, &TDataTable::PutBackStoppedCommit);
}

void TDataDirectory::ClearStoppedCommit(const rtl::ShortString& name) {
    if (!IsRemote()) WithTableNotOpen(name, &TDataTable::ClearStoppedCommit);
}

void TDataDirectory::SettleStoppedCommit(const rtl::ShortString& name) {
    if (IsRemote()) return;
    WithTableNotOpen(name, [](TDataTable& table) {
        table.PutBackStoppedCommit();
        table.ClearStoppedCommit();
    });
}

void TDataDirectory::WithTableNotOpen(const rtl::ShortString& name,
                                      const std::function<void(TDataTable&)>& step) {
    CheckTableName(name);
    const rtl::ShortString key = TableKey(name, false);
    std::size_t index = 0;
    if (!FindTable(key, index)) {
        TDataTable passing(*this, key);
        step(passing);
        return;
    }
    if (!tables_[index]->IsOpen()) step(*tables_[index]);
}

// "Q", the computer's name (letters and digits), the process id, a counter:
// unique across the copies sharing a folder and within the name limit. The
// counter is the process's, taken once per name: the sessions of a server
// share one private directory, and two threads looking for a free name at
// once would otherwise both find the same one before either creates it. A
// name whose files exist already (left by an ended process of the same id)
// is passed over, never overwritten.
rtl::ShortString TDataDirectory::MakeTempTableName() {
    static std::atomic<uint32_t> nextNumber{0};
    const rtl::ShortString computer = os::GetComputerNameText();
    std::string host;
    for (char c : computer.view())
        if (std::isalnum(static_cast<unsigned char>(c)) && host.size() < kMaxTempNameHostPart) host += c;
    const std::string prefix = "Q" + host + "_" + std::to_string(::getpid()) + "_";
    for (;;) {
        const rtl::ShortString candidate(prefix + std::to_string(nextNumber++) +
                                         GetDataEngine().TableDataExtension.str());
        if (!TableExists(candidate, false, true) && !TableExists(candidate, false, false)) return candidate;
    }
}

void TDataDirectory::ReleaseIdleTables() {
    for (std::size_t i = tables_.size(); i-- > 0;) {
        TDataTable& table = *tables_[i];
        if (table.UseCount() == 0) CloseTable(table, true, {});
    }
}

// ---- Transactions ------------------------------------------------------------------------

std::vector<TDataTable*> TDataDirectory::AllTables() const {
    std::vector<TDataTable*> tables;
    for (const auto& table : tables_) tables.push_back(table.get());
    return tables;
}

std::vector<TDataTable*> TDataDirectory::TablesInTransaction() const {
    return restrictedTransaction_ ? transactionTables_ : AllTables();
}

void TDataDirectory::StartTableTransactions(const std::vector<TDataTable*>& tables) {
    try {
        for (TDataTable* table : tables) table->StartTransaction();
    } catch (...) {
        RollbackTables(tables);
        throw;
    }
}

void TDataDirectory::RollbackTables(const std::vector<TDataTable*>& tables) {
    // Each table is rolled back whatever another meets: one left in the
    // transaction would be written by a later commit, half of a transaction.
    TFirstFailure failure;
    for (auto table = tables.rbegin(); table != tables.rend(); ++table)
        failure.Try([&] { (*table)->RollbackTransaction(); });
    failure.RaiseIfAny();
}

void TDataDirectory::StartTransaction(const std::vector<rtl::ShortString>& tables) {
    if (ReadOnly() || inTransaction_) return;
    if (IsRemote()) return StartRemoteTransaction(tables);
    restrictedTransaction_ = !tables.empty();
    try {
        if (restrictedTransaction_)
            StartRestrictedTransaction(tables);
        else
            StartTransactionOfAllTables();
    } catch (...) {
        restrictedTransaction_ = false;
        throw;
    }
    inTransaction_ = true;
}

void TDataDirectory::JoinTransaction(TDataTable& table) {
    if (IsRemote() || !inTransaction_ || restrictedTransaction_ || table.InTransaction()) return;
    table.StartTransaction();
}

void TDataDirectory::StartRestrictedTransaction(const std::vector<rtl::ShortString>& tables) {
    try {
        transactionTables_.clear();
        for (const rtl::ShortString& name : tables) {
            std::size_t index = 0;
            TDataTable* table = nullptr;
            if (!FindTable(TableKey(name, false), index)) {
                table = &OpenTable(name, {.OpenName = name, .NoUseCount = true, .Verify = true});
            } else {
                table = tables_[index].get();
                // An object whose files a failed rename or delete left closed.
                if (!table->IsOpen()) table->Open({.NoUseCount = true});
            }
            if (std::find(transactionTables_.begin(), transactionTables_.end(), table) ==
                transactionTables_.end())
                transactionTables_.push_back(table);
        }
        std::stable_sort(
            transactionTables_.begin(), transactionTables_.end(),
            [](const TDataTable* a, const TDataTable* b) { return LockOrder(a) < LockOrder(b); });
        StartTableTransactions(transactionTables_);
    } catch (...) {
        transactionTables_.clear();
        ReleaseIdleTables();
        throw;
    }
}

void TDataDirectory::StartTransactionOfAllTables() {
    locks_->TransLockAll();
    try {
        StartTableTransactions(AllTables());
    } catch (...) {
        locks_->TransUnlockAll();
        throw;
    }
}

void TDataDirectory::CommitTransaction(bool flushAsked, bool endTransaction) {
    if (ReadOnly() || !inTransaction_) return;
    if (IsRemote()) return CommitRemoteTransaction(flushAsked, endTransaction);
    // Always flushed, as a transaction's commit always was (TDataTable::CommitTransaction).
    const bool flush = true;
    const std::vector<TDataTable*> tables = TablesInTransaction();
    // A table that refuses its commit refuses the whole transaction's,
    // before any other table is written.
    for (const TDataTable* table : tables) table->CheckCommitAllowed();
    // Kept when the commit fails, until the rollback has put the files back.
    if (!restrictedTransaction_ && !locks_->AllTablesWriteLocked()) locks_->WriteLockAll();
    // No table's transaction ends before every table is written and the
    // commit point passed: a failure leaves all of them running, for a
    // rollback that puts every one back.
    std::vector<TDataTable*> writers;
    for (TDataTable* table : tables)
        if (table->CommitWrites()) writers.push_back(table);
    if (writers.size() > 1 && !IsInMemory() && superJournal_.empty())
        superJournal_ = TSuperJournal::NewName();
    const TSuperJournal super(Directory().str(), superJournal_, IsInMemory());
    for (TDataTable* table : tables) table->BeginCommit(flush, superJournal_);
    if (!superJournal_.empty()) {
        std::vector<std::string> names;
        for (const TDataTable* table : writers) names.push_back(table->Name().str());
        super.Write(names, flush);
    }
    for (TDataTable* table : tables) table->WriteCommit(flush, endTransaction);
    // The commit point.
    if (superJournal_.empty()) {
        for (TDataTable* table : writers) table->ClearJournal(flush);
    } else {
        super.Remove();
        superJournal_.clear();
    }
    // Once past it, the commit stands: a table journal left names a super
    // journal that is gone, and the next to find it only clears it; the
    // transaction ends whatever letting go of its locks meets, and that
    // failure is raised last.
    TFirstFailure releaseFailure;
    for (TDataTable* table : tables) {
        releaseFailure.Try([&] { table->ClearJournal(false); });
        releaseFailure.Try([&] { table->EndCommit(endTransaction); });
    }
    if (!restrictedTransaction_) {
        releaseFailure.Try([&] { locks_->WriteUnlockAll(); });
        if (endTransaction) releaseFailure.Try([&] { locks_->TransUnlockAll(); });
    }
    if (endTransaction) {
        inTransaction_ = false;
        transactionTables_.clear();
        ReleaseIdleTables();
    }
    releaseFailure.RaiseIfAny();
}

void TDataDirectory::RollbackTransaction() {
    if (ReadOnly() || !inTransaction_) return;
    if (IsRemote()) return RollbackRemoteTransaction();
    RollbackTables(TablesInTransaction());
    // Every table put back: the super journal of the failed commit goes.
    if (!superJournal_.empty()) {
        TSuperJournal(Directory().str(), superJournal_, IsInMemory()).RemoveWhenUnused();
        superJournal_.clear();
    }
    if (!restrictedTransaction_) {
        // The write lock a failed commit kept.
        if (locks_->AllTablesWriteLocked()) locks_->WriteUnlockAll();
        locks_->TransUnlockAll();
    }
    inTransaction_ = false;
    transactionTables_.clear();
    ReleaseIdleTables();
}

void TDataDirectory::CommitPendingTransaction() {
    if (inTransaction_) CommitTransaction(true, true);
}

}  // namespace zeltra
