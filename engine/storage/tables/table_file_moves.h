#pragma once
// What a move of a table's three files leaves when it stops part-way, and
// putting the complete set back.
//
// A table's files change names one at a time: to the backup (or upgrade)
// names when a rebuilt table takes the old one's place, and back when that
// fails. The order tells how far a move got:
// - a move away from the table's own names takes the data file first, a
//   move onto them takes it last, and a set is deleted with its data file
//   last; so a table whose data file is there is whole as it stands (or as
//   the files of a table always were, before any move);
// - a table without its data file, whose data file waits under the kept
//   name while another of its files is still (or already) under its own
//   name, stopped in the middle of a move: every file under a kept name is
//   the old one, a file under the own name beside it the new one the move
//   brought in first, and the kept files with the own files that have no
//   kept counterpart are the whole old table, but for the index file an
//   upgrade brings in for an older table that had none (it reads as this
//   engine's format, which no older table's index file does);
// - a table with no file at all under its own names and a complete kept set
//   stopped between the two halves of a move, or was deleted or renamed
//   after a move kept its backups: only a repair, asked for that table,
//   puts such a set back;
// - a kept set whose data file is there without a file it needs is what a
//   delete of the set left: no table can come back from it.
//
// A restore writes a table's files under staged names first, then moves the
// own files aside and the staged ones in, by the same order; so the aside
// set is a kept set like the others, and one with no own file at all beside
// it never outlives the restore that made it. The table's journal goes aside
// after the data file and comes back before it: a commit a stopped writer
// left in it stays with the files it was written for, and is put back into
// them when they come back. Once the own data file is there, whatever is
// left under the staged or aside names (the journal's too) is a leftover:
// a restore deletes such leftovers first, as an open does, so that the set
// it moves aside is only ever its own.
//
// A drop deletes the data file first: whatever is left of the table under
// its own names is no table, and beside its data file under the dropped name
// no move that stopped either. Nor is an aside or staged set beside it,
// which the drop deletes before that data file.
//
// A rename moves the files onto another table's names, where the kept names
// of neither table can tell where the others went: before the first file
// moves, a note under each of the two data file names names both tables,
// and both notes go once the last file (the data file) has moved. Both
// notes there mean a rename to finish; a note alone is a leftover.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/storage/tables/staged_names.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataSession;
class TEngineFile;

// The data, index and BLOB file names of a table.
enum TTableFileKind : std::size_t { kDataFileName, kIndexFileName, kBlobFileName };
using TTableFileNames = std::array<rtl::ShortString, 3>;

// Deletes the files that exist, the data file last.
void DeleteTableFiles(const TTableFileNames& names, bool inMemory);
// Deletes a table, whose data file is there: the data file first, since a
// table without it is gone, then the others. Marked, the data file is
// first renamed to the dropped name (staged_names.h) and deleted last, so
// that an open finds the index and BLOB files beside it to be the dropped
// table's, not the first half of a move to put a kept set back from; the
// leftover sets given go while it lies there, so that none of them
// outlives the drop to be put back as the table.
void DropTableFiles(const TTableFileNames& names, bool inMemory, bool marked,
                    std::span<const TTableFileNames> leftovers = {});
// Deletes what a marked drop that stopped left of the set and of the
// leftover sets, the dropped data file last; whether the dropped data file
// was there.
bool FinishDroppedFiles(const TTableFileNames& own, std::span<const TTableFileNames> leftovers);

// Whether the set's data file is there.
bool HasDataFile(const TTableFileNames& names);
// Whether the file is there and empty. Raises what an open of it meets,
// among it "in use" while a process that holds it alone writes it.
bool EmptyFileThere(const rtl::ShortString& name, bool inMemory);
// Whether own and kept stand as a move that stopped part-way leaves them;
// withoutOwnFiles also takes a complete kept set beside no own file at all.
bool MoveStoppedPartWay(const TTableFileNames& own, const TTableFileNames& kept, bool withoutOwnFiles);
// Puts the old table back under own: each kept file in place of the own file
// of its kind, a BLOB or index file the old table has no use for deleted, the
// data file last (a restore cut short is one still to finish). session gives
// the cipher that reads an encrypted index file.
void RestoreKeptFiles(const TTableFileNames& own, const TTableFileNames& kept, TDataSession& session);
// Before a restore's aside set comes back: the journal set aside with it
// takes the journal's own name, in place of one made since (no data file
// stood beside that one: it holds no commit of these files).
void RestoreAsideJournal(const rtl::ShortString& journal);

// Whether kept is a set with its data file that lacks a file it needs.
bool KeptFilesIncomplete(const TTableFileNames& kept);

// The names a restore gives the files it writes, and the own files it
// replaces (staged_names.h).
TTableFileNames WithSuffix(const TTableFileNames& names, std::string_view suffix);
// Whether any of the names (an empty one names no file) is there.
bool AnyFileThere(const TTableFileNames& names);
// Deletes those of the names that exist, the data file last; whether any did.
bool DeleteLeftoverFiles(const TTableFileNames& names);

// A note's text: each name, whole, on a line of its own; the last line end
// is the end mark, so that a note cut short reads as none.
std::vector<uint8_t> NoteBytes(std::initializer_list<rtl::ShortString> names);
// The count names of the note open in file, read from its position; none
// when the note is not whole.
std::optional<std::vector<rtl::ShortString>> ReadNoteNames(TEngineFile& note, std::size_t count);
// The names on the whole lines at the start of the note open in file, at
// most count, read from its position: a line cut short and what follows it
// name nothing.
std::vector<rtl::ShortString> ReadWholeNoteLines(TEngineFile& note, std::size_t count);

// The two tables of a rename, each as its directory and name without extension.
struct TRenameNote {
    rtl::ShortString From;
    rtl::ShortString To;
};
// The note of a rename kept beside the table whose data file is dataFileName.
rtl::ShortString RenameNoteName(const rtl::ShortString& dataFileName);
// Writes the note and makes it durable.
void WriteRenameNote(const rtl::ShortString& noteName, const TRenameNote& note);
// None when the note is not there or not whole.
std::optional<TRenameNote> ReadRenameNote(const rtl::ShortString& noteName);
// Whether the two notes are of one rename: the same tables in the same
// folders, which each note may reach by another path.
bool SameRename(const TRenameNote& first, const TRenameNote& second);
bool NoteThere(const rtl::ShortString& noteName);
// Deletes the note, and the other note of its rename (unless it names
// another one), when that rename has nothing left to move: notes a finished
// move could not delete.
void DeleteFinishedRenameNotes(const rtl::ShortString& noteName, const rtl::ShortString& dataExtension);
void DeleteNote(const rtl::ShortString& noteName);

}  // namespace zeltra
