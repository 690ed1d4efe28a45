#pragma once
// Engine names are Windows-1252 text that separates folders with "\" (or
// "/") and names files case-insensitively; the file system holds UTF-8 names,
// separated by "/", whose case matters. This is the one place where the two
// meet: every file operation of the layer resolves its names here.
#include <string>
#include <string_view>

#include "platform/rtl/short_string.h"

namespace os {

rtl::ShortString PathDelimiter();
rtl::ShortString AltPathDelimiter();
rtl::ShortString DriveDelimiter();
rtl::ShortString ExtensionDelimiter();

// Windows-1252 with either delimiter -> UTF-8 with "/".
std::string EngineToNativeName(std::string_view engineName);
// UTF-8 with "/" -> Windows-1252 with "\"; characters outside the code page become "?".
std::string NativeToEngineName(std::string_view nativeName);

// The native path of an engine name. Each part of the name that exists in
// some case resolves to the existing entry (when several differ only in case,
// the exact spelling wins, else the first in byte order); from the first part
// that exists in no case on, the name is kept as written, so the result also
// names a file about to be created.
std::string ResolveOSFileName(std::string_view engineName);
// As ResolveOSFileName, for a name that a status question by its spelling as
// written has just found missing (a dangling link too): the entry of that
// exact spelling, if any, is found in its folder's listing instead of by a
// question of its own.
std::string ResolveMissingOSFileName(std::string_view engineName);

// "*" and "?" wildcards, case-insensitive; a pattern ending in ".*" also
// matches a name without any extension, as the engine's listings expect.
bool MatchesFilePattern(std::string_view pattern, std::string_view name);

// Engine forms: "\" between folders; the temporary folder ends with "\".
rtl::ShortString GetCurrentDir();
rtl::ShortString GetTempDir();

}  // namespace os
