// What an open puts right of a move of the table's files that stopped
// part-way (table_file_moves.h): the table comes back whole under one name,
// and the names an unfinished operation used for itself are cleared.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/path_names.h"
#include "engine/storage/files/repair_messages.h"
#include "engine/storage/tables/build_note.h"
#include "engine/storage/tables/commit_journal.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/tables/table_file_moves.h"
#include "engine/storage/tables/table_move_lock.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {
namespace {

rtl::ShortString JournalOf(const TDataDirectory& database, const rtl::ShortString& table) {
    return TCommitJournal::NameOf(database.Directory().str(), table.str());
}

}  // namespace

bool TDataTable::RecoversMoves() const {
    return !database_.IsInMemory() && !temporary_ && !database_.ReadOnly();
}

void TDataTable::SettleStoppedMoves() {
    if (!RecoversMoves()) return;
    FinishNotedMoves(KeepFindings());
    if (!OwnDataFileThere()) PutBackMissingDataFile(false, KeepFindings());
}

void TDataTable::SettleStoppedMovesAndLeftovers() {
    if (!RecoversMoves() || OnlyOwnFilesThere()) return;
    // Looked at under the lock only: a restore that held it a moment ago may
    // have set the data file aside and stopped since, and what lay beside a
    // whole table as a restore's leftovers is then the table itself.
    TTableMoveLock lock(database_, name_);
    SettleStoppedMoves();
    if (OwnDataFileThere()) DeleteAllLeftovers(KeepFindings());
}

TDataTable::TFindingReport TDataTable::KeepFindings() {
    return [this](std::optional<std::string> line) {
        if (line) openFindings_.push_back(std::move(*line));
    };
}

bool TDataTable::OwnDataFileThere() const {
    return HasDataFile(FileNames(database_.Directory().str() + name_.str(), Extensions(false)));
}

void TDataTable::FinishNotedMoves(const TFindingReport& report) {
    report(FinishStoppedRename());
    for (std::string& line : DeleteStoppedBuild()) report(std::move(line));
}

void TDataTable::PutBackMissingDataFile(bool repairing, const TFindingReport& report) {
    // A build may have stopped since the look for its note, its table's files moved away.
    for (std::string& line : DeleteStoppedBuild()) report(std::move(line));
    report(FinishStoppedDrop());
    report(RecoverStoppedMove(repairing));
}

bool TDataTable::OnlyOwnFilesThere() const {
    const std::string base = name_.str();
    // A name the listing's pattern would read as wildcards, or one it hides,
    // is looked at name by name.
    if (base.empty() || base.front() == '.' || base.find_first_of("*?") != std::string::npos) return false;
    std::vector<std::string> files;
    GetDataEngine().ListFiles(false, database_.Directory().str() + base + ".*", files, true);
    const TFileExtensions ext = Extensions(false);
    const std::string own[] = {base + ext.Data.str(), base + ext.Index.str(), base + ext.Blob.str(),
                               base + TCommitJournal::kExtension};
    return std::ranges::all_of(files, [&](const std::string& file) {
        return std::ranges::any_of(own,
                                   [&](const std::string& name) { return rtl::AnsiSameText(file, name); });
    });
}

std::optional<std::string> TDataTable::RecoverStoppedMove(bool withoutOwnFiles) {
    const rtl::ShortString base = database_.Directory().str() + name_.str();
    const TFileExtensions ownExt = Extensions(false);
    const TTableFileNames own = FileNames(base, ownExt);
    // A table whose data file is there is whole as it stands, whatever is kept beside it.
    if (HasDataFile(own)) return std::nullopt;
    struct TKeptSet {
        TTableFileNames Names;
        std::string DataName;  // for the log
        bool WithoutOwnFiles;
        bool WithJournal = false;
    };
    const TFileExtensions backup = Extensions(true);
    const TFileExtensions upgrade = UpgradeExtensions();
    // A restore's sets first: a backup or upgrade set may lie beside them,
    // kept by an earlier operation. Files go aside only while a restore
    // replaces them, so a whole aside set is the table, with or without an
    // own file beside it.
    const TKeptSet sets[] = {
        {WithSuffix(own, kAsideSuffix), ownExt.Data.str() + std::string(kAsideSuffix), true, true},
        {WithSuffix(own, kStagedSuffix), ownExt.Data.str() + std::string(kStagedSuffix), false},
        {FileNames(base, backup), backup.Data.str(), withoutOwnFiles},
        {FileNames(base, upgrade), upgrade.Data.str(), withoutOwnFiles},
    };
    for (const TKeptSet& kept : sets) {
        if (!MoveStoppedPartWay(own, kept.Names, kept.WithoutOwnFiles)) continue;
        TTableMoveLock lock(database_, name_);
        // Another process may have put them back meanwhile.
        if (!MoveStoppedPartWay(own, kept.Names, kept.WithoutOwnFiles)) return std::nullopt;
        if (kept.WithJournal) RestoreAsideJournal(JournalOf(database_, name_));
        RestoreKeptFiles(own, kept.Names, GetSession());
        return MovedFilesRestoredText(name_.view(), kept.DataName);
    }
    return std::nullopt;
}

std::optional<std::string> TDataTable::DeleteIncompleteBackups() {
    const TFileExtensions ext = Extensions(true);
    const TTableFileNames backups = FileNames(database_.Directory().str() + name_.str(), ext);
    if (!KeptFilesIncomplete(backups)) return std::nullopt;
    TTableMoveLock lock(database_, name_);
    if (!KeptFilesIncomplete(backups)) return std::nullopt;
    DeleteTableFiles(backups, false);
    return IncompleteBackupDeletedText(name_.view(), ext.Data.view());
}

std::optional<std::string> TDataTable::FinishStoppedDrop() {
    const TTableFileNames own = FileNames(database_.Directory().str() + name_.str(), Extensions(false));
    if (!NoteThere(own[kDataFileName].str() + std::string(kDroppedSuffix))) return std::nullopt;
    TTableMoveLock lock(database_, name_);
    // Made anew meanwhile by another process: the dropped data file is a leftover of its own.
    if (HasDataFile(own) || !FinishDroppedFiles(own, LeftoverNames())) return std::nullopt;
    return DropFinishedText(name_.view());
}

std::optional<std::string> TDataTable::FinishStoppedRename() {
    const rtl::ShortString& dataExt = Extensions(false).Data;
    const auto noteOf = [&](const rtl::ShortString& base) {
        return RenameNoteName(base.str() + dataExt.str());
    };
    const rtl::ShortString ownNote = noteOf(database_.Directory().str() + name_.str());
    if (!NoteThere(ownNote)) return std::nullopt;
    TTableMoveLock lock(database_, name_);
    const std::optional<TRenameNote> note = ReadRenameNote(ownNote);
    // The other table of the rename, when it is of this database, is held too.
    std::optional<TTableMoveLock> locks[2];
    if (note) {
        for (std::size_t i = 0; i < 2; ++i) {
            const rtl::ShortString& base = i == 0 ? note->From : note->To;
            const rtl::ShortString tableName = ExtractFileName(base);
            if (base.str() == database_.Directory().str() + tableName.str())
                locks[i].emplace(database_, tableName);
        }
    }
    const auto agrees = [&](const rtl::ShortString& base) {
        const std::optional<TRenameNote> same = ReadRenameNote(noteOf(base));
        return same && SameRename(*note, *same);
    };
    // A note alone is one of a rename that had not begun, or had ended.
    if (!note || !agrees(note->From) || !agrees(note->To)) {
        DeleteNote(ownNote);
        return std::nullopt;
    }
    const TFileExtensions ext = Extensions(false);
    const TTableFileNames from = FileNames(note->From, ext);
    const TTableFileNames to = FileNames(note->To, ext);
    // The data file moves last: while it is under the old name, the files
    // under the new names are the ones that moved before it. A data file
    // under the new name too is a table whole as it stands, put back there
    // since: the notes outlived their rename and move nothing.
    if (HasDataFile(from) && !HasDataFile(to)) RestoreKeptFiles(to, from, GetSession());
    DeleteNote(noteOf(note->From));
    DeleteNote(noteOf(note->To));
    return RenameFinishedText(ExtractFileName(note->From).view(), ExtractFileName(note->To).view());
}

void TDataTable::DeleteAllLeftovers(const TFindingReport& report) {
    report(DeleteIncompleteBackups());
    for (std::string& line : DeleteLeftovers()) report(std::move(line));
}

std::vector<TDataTable::TLeftoverSet> TDataTable::LeftoverSets() const {
    const TFileExtensions ext = Extensions(false);
    const TTableFileNames own = FileNames(database_.Directory().str() + name_.str(), ext);
    // An index copy, or an index file made anew whose indexes were never
    // built, goes with the index file alone: the other two names name no file.
    const TTableFileNames indexCopy{"", IndexCopyName(database_), ""};
    const TTableFileNames remadeIndex{"", RemadeIndexName(), ""};
    const std::string journalAside = JournalOf(database_, name_).str() + std::string(kAsideSuffix);
    return {
        {WithSuffix(own, kStagedSuffix), ext.Data.str() + std::string(kStagedSuffix)},
        {WithSuffix(own, kAsideSuffix), ext.Data.str() + std::string(kAsideSuffix)},
        {{journalAside, "", ""}, TCommitJournal::kExtension + std::string(kAsideSuffix)},
        {indexCopy, ExtractFileName(indexCopy[kIndexFileName]).str()},
        {remadeIndex, ExtractFileName(remadeIndex[kIndexFileName]).str()},
    };
}

std::vector<TTableFileNames> TDataTable::LeftoverNames() const {
    std::vector<TTableFileNames> sets;
    for (const TLeftoverSet& leftover : LeftoverSets()) sets.push_back(leftover.Names);
    return sets;
}

void TDataTable::CheckNoBuildRunning() const {
    if (BuildNoteThere(database_, name_)) RaiseError(ZELTRA_OSEACCES);
}

std::vector<std::string> TDataTable::DeleteLeftovers() {
    const TFileExtensions ext = Extensions(false);
    const rtl::ShortString dropped =
        database_.Directory().str() + name_.str() + ext.Data.str() + std::string(kDroppedSuffix);
    std::vector<TLeftoverSet> leftovers = LeftoverSets();
    leftovers.push_back({{dropped, "", ""}, ext.Data.str() + std::string(kDroppedSuffix)});
    std::vector<std::string> lines;
    for (const TLeftoverSet& leftover : leftovers) {
        if (!AnyFileThere(leftover.Names)) continue;
        TTableMoveLock lock(database_, name_);
        if (DeleteLeftoverFiles(leftover.Names))
            lines.push_back(LeftoverFilesDeletedText(name_.view(), leftover.Label));
    }
    return lines;
}

std::vector<std::string> TDataTable::DeleteStoppedBuild() {
    return ClearStoppedBuild(database_, name_);
}

}  // namespace zeltra
