#pragma once
// Files of the operating system as the engine uses them: stateless calls on a
// handle, each returning a result, through the file system in use
// (os_file_system.h).
//
// Names are engine names (see file_names.h), resolved case-insensitively.
// Share modes follow the engine's platform: an exclusive open, a create, a
// delete and a rename fail with InUse while any other handle, in this process
// or another, has the file open, and a shared open fails while another handle
// holds the file exclusively. Holding a file exclusively takes a handle that
// may write it: a user who may only read a file opens it shared and for
// reading only, and its exclusive open, delete or rename fails with
// AccessDenied. Descriptors are closed on exec, so a started program never
// inherits a handle or its locks.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/os_file_system.h"

namespace os {

// True when nobody may write the file (no write permission bit); NotFound
// when there is no such file.
TOSResult<bool> GetReadOnlyAttribute(std::string_view fileName);
// True for an existing regular file (a symbolic link to one counts).
bool OSFileExists(std::string_view fileName);
// True when the name is a symbolic link, whether or not it leads anywhere.
bool IsOSFileLink(std::string_view fileName);
// True when the name, or the link it is, leads to a FIFO, a device or a
// socket: something there that no open of a file takes.
bool IsOSSpecialFile(std::string_view fileName);
// Whether this process's user may make, rename and delete files in the
// folder, as the system answers for it: false also when there is no such folder.
bool MayChangeOSFolder(std::string_view folder);
// True when both names reach one existing directory: the same folder by
// another path (a symbolic link, another mount of it), never a copy of it.
bool SameOSDirectory(std::string_view first, std::string_view second);

// Opens an existing regular file; a folder, FIFO, device or socket is
// refused at once, never waited on or written (every open and create here
// does so). Temporary and hidden are hints without a counterpart here.
TOSResult<TOSFileHandle> OpenOSFile(std::string_view fileName, bool readOnly, bool exclusive, bool temporary,
                                    bool hidden);
// OpenOSFile with the file's read-only attribute; a file nobody may write
// opens for reading only. Fails as GetReadOnlyAttribute and OpenOSFile would,
// and with refuseLink also when the name is a symbolic link, never opening
// the file the link leads to.
TOSResult<TOpenedFile> OpenOSFileWithAttribute(std::string_view fileName, bool readOnly, bool exclusive,
                                               bool refuseLink);
// Creates the file and holds it exclusively; an existing name is emptied when
// nobody else has it open (Replace) or fails with Exists (see TCreateMode).
TOSResult<TOSFileHandle> CreateOSFile(std::string_view fileName, TCreateMode mode, bool hidden);
// Creates a new temporary file named directory + prefix + n + extension for
// the first n = 0, 1, ... that nobody has taken, and returns its engine name.
TOSResult<TOSFileHandle> CreateOSTempFile(std::string_view directory, std::string_view prefix,
                                          std::string_view extension, std::string& name, bool hidden);
TOSStatus CloseOSFile(TOSFileHandle handle);
TOSStatus DeleteOSFile(std::string_view fileName);
// Deletes fileName, the file handle holds exclusively, and leaves the handle
// open: unlike a close and a delete, nobody can take the name in between.
// InUse when the handle does not hold the file exclusively, NotFound when
// the name no longer reaches the handle's file.
TOSStatus DeleteHeldOSFile(TOSFileHandle handle, std::string_view fileName);
// Never replaces an existing newName (Exists).
TOSStatus RenameOSFile(std::string_view oldName, std::string_view newName);

// Exclusive lock of [offset, offset + length), refused at once (Locked) when
// any byte of it is locked through another handle, or through this handle by
// another session of this process. The region must end at or before INT64_MAX.
TOSStatus LockOSFile(TOSFileHandle handle, int64_t offset, int64_t length);
// Releases a region locked with exactly this offset and length (else NotLocked).
TOSStatus UnlockOSFile(TOSFileHandle handle, int64_t offset, int64_t length);
// The count one-byte regions from offset on, locked as LockOSFile would lock
// each, all of them or, refused, none; in one system call, and each released
// on its own afterwards.
TOSStatus LockOSFileBytes(TOSFileHandle handle, int64_t offset, int64_t count);
// Releases the one-byte regions at offsets (ascending), each locked before,
// as UnlockOSFile would release each; the ones with no other region of this
// handle between them go in one system call. A region not held stops the
// release there (NotLocked).
TBytesReleased UnlockOSFileBytes(TOSFileHandle handle, std::span<const int64_t> offsets);

// The new position.
TOSResult<int64_t> SeekOSFile(TOSFileHandle handle, int32_t origin, int64_t offset);
// The length in bytes, in one call that leaves the position as it is.
TOSResult<int64_t> SizeOfOSFile(TOSFileHandle handle);
// Bytes read: all count of them, fewer only where the file ends. A failure
// part-way is a failure, never a short read.
TOSResult<int32_t> ReadOSFile(TOSFileHandle handle, void* buffer, int32_t count);
// As ReadOSFile, from Offset; the position afterwards is unspecified.
TOSResult<int32_t> ReadOSFileAt(TOSFileHandle handle, int64_t offset, void* buffer, int32_t count);
// All count bytes, or a failure.
TOSStatus WriteOSFile(TOSFileHandle handle, const void* buffer, int32_t count);
// As WriteOSFile, at Offset; the position afterwards is unspecified.
TOSStatus WriteOSFileAt(TOSFileHandle handle, int64_t offset, const void* buffer, int32_t count);
// Ends the file at the current position.
TOSStatus TruncateOSFile(TOSFileHandle handle);
// Makes the written data durable (fdatasync).
TOSStatus FlushOSFile(TOSFileHandle handle);

// Replaces list with the regular, not hidden (dot-named) files matching the
// engine pattern (folder + "*"/"?" wildcards), sorted case-insensitively,
// each name with or without its extension. A name whose engine form holds a
// "\" is left out: it would name a file in another folder.
void ListOSFiles(std::vector<std::string>& list, std::string_view pattern, bool withExtension);

}  // namespace os
