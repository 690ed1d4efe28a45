#pragma once
// The file of EXPORT and IMPORT. Locally it is the program's choice, used
// as written. A session that serves a remote client keeps it inside the
// database's folder: the client names a plain file there, never a path, a
// way up, or a file of the engine's own (a table, index, BLOB, backup or
// upgrade file, or the lock file), so that no statement from outside can
// read or overwrite anything else.
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataDirectory;

// The file to read or write for name in database; a name a server session
// refuses raises 11950 before any file is touched.
rtl::ShortString TransferFileName(const TDataDirectory& database, const rtl::ShortString& name);

}  // namespace zeltra
