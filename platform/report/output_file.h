#pragma once
// Writes one whole output file of a renderer. The bytes go to a new file
// beside the named one, which takes its place only once every byte is on
// disk: a failed write (a full disk, a folder that went away) is reported
// and leaves the old file whole. A symbolic link is followed, so the file it
// names gets the report and the link stays.
//
// A name that holds no plain file (a named pipe, a device) is never
// replaced: the report is written into it as it stands, so a pipe's reader
// gets it. A pipe that nothing reads is refused at once rather than holding
// the program until a reader comes.
#include <string>
#include <string_view>

namespace report {

// EReportOutputError naming the kind ("PDF", "HTML", "RTF", "text") when the
// file cannot be written completely.
void WriteOutputFile(const std::string& path, std::string_view content, const std::string& kind);

}  // namespace report
