#pragma once
// The backup file: a header naming the tables, then one section per table
// with the copy of each of its files (plain or compressed).
//
// Header (little-endian): signature digest (16), engine version (int64, x
// 10,000), time of the backup (8-byte date-time, local), description (length
// byte and characters), table count (int32), then each table name as a length
// byte and characters (no path, no data extension).
// Section: data file name (length byte and characters, the name without
// path), BLOB field count (int32), data size (int64), the data file's copy;
// index file name, size and copy; with BLOB fields the BLOB file's name, size
// and copy. A copy carries no length: the size before it tells where it ends.
//
// Everything read from a backup is outside input: sizes and counts are
// checked before use, and a name is a file name only once
// IsPlainFileName accepts it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/rtl/date_time.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TEngineFile;

struct TBackupHeader {
    rtl::TDateTime BackupDateTime = 0;
    rtl::ShortString Description;
    std::vector<rtl::ShortString> Tables;
};

// One file's entry in a section, before its copy; only the data file's
// entry holds the table's BLOB field count.
struct TBackupFileEntry {
    rtl::ShortString Name;
    int32_t BlobFieldCount = 0;
    int64_t Size = 0;
};

// Writes the header at the file's position with this engine's signature
// digest and version.
void WriteBackupHeader(TEngineFile& backup, const TBackupHeader& header);
// Reads the header from the start; raises 12036 naming the backup (and the
// database, when given) when its digest is not one this engine accepts.
TBackupHeader ReadBackupHeader(TEngineFile& backup, const rtl::ShortString& databaseName = {});

void WriteFileEntry(TEngineFile& backup, const TBackupFileEntry& entry, bool dataFile);
// Raises 12036 for a size or count below 0.
TBackupFileEntry ReadFileEntry(TEngineFile& backup, bool dataFile);

// A name that stays inside the folder it is joined to: not empty, no path or
// drive delimiter, no "..", no control character.
bool IsPlainFileName(std::string_view name);

// Raises 12036: the backup (named) is not valid.
[[noreturn]] void RaiseInvalidBackup(const TEngineFile& backup, const rtl::ShortString& databaseName = {});

}  // namespace zeltra
