#pragma once
// Writes one whole output file of a renderer.
#include <string>

namespace report {

// EReportOutputError naming the kind ("HTML", "RTF", "text") when the file
// cannot be written completely.
void WriteOutputFile(const std::string& path, const std::string& content, const std::string& kind);

}  // namespace report
