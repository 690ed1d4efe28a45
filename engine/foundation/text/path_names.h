#pragma once
// Names of files and database directories as the engine stores and compares
// them: "\" separates directories, ":" ends a drive, "." starts an extension.
// Names keep these separators inside the engine; only the operating-system
// layer turns them into the host's form when a file is opened. Every result
// is cut at 255 characters.
#include <string_view>

#include "platform/rtl/short_string.h"

namespace zeltra {

using rtl::ShortString;

// The directory name of the in-memory database.
inline constexpr std::string_view kInMemoryDirectoryName = "Memory";

// Every "/" replaced by "\".
ShortString NormalizePathDelimiters(const ShortString& path);
// FileName without its extension when that extension (dot included) is Ext,
// ignoring case, or any extension when Ext is empty. A dot inside a directory
// name is no extension.
ShortString RemoveFileExt(const ShortString& fileName, const ShortString& ext);
// FileName trimmed, with the extension OldExt replaced by NewExt, or with
// NewExt appended when its extension is another.
ShortString SetFileExt(const ShortString& fileName, const ShortString& oldExt, const ShortString& newExt);
// Path trimmed, ending in "\" unless empty.
ShortString AddPathDelimiter(const ShortString& path);
// Path trimmed, then one trailing (leading) "\" removed.
ShortString RemoveTrailingDelimiter(const ShortString& path);
ShortString RemoveLeadingDelimiter(const ShortString& path);
// Path trimmed, then every leading (trailing) "\" removed.
ShortString RemoveLeadingDelimiters(const ShortString& path);
ShortString RemoveTrailingDelimiters(const ShortString& path);
ShortString TrimPathDelimiters(const ShortString& path);
// True when Text holds ":" or "\": a directory rather than a database name.
bool IsPathName(const ShortString& text);
bool IsInMemoryDirectory(const ShortString& directory);
// The file-name part of Path: after its last "\", "/" or ":".
ShortString ExtractFileName(const ShortString& path);
// The folder part of Path: all before its file-name part, delimiter kept.
ShortString ExtractFilePath(const ShortString& path);
// The file-name part of Path (after the last "\" or ":") without the extension Ext.
ShortString ExtractFileBaseName(const ShortString& path, const ShortString& ext);

}  // namespace zeltra
