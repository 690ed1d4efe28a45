#pragma once
// Writes one whole output file of a renderer. The bytes go to a new file
// beside the named one, which takes its place only once every byte is on
// disk: a failed write (a full disk, a folder that went away) is reported
// and leaves the old file whole.
#include <string>
#include <string_view>

namespace report {

// EReportOutputError naming the kind ("PDF", "HTML", "RTF", "text") when the
// file cannot be written completely.
void WriteOutputFile(const std::string& path, std::string_view content, const std::string& kind);

}  // namespace report
