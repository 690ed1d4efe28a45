#include "platform/report/output_file.h"

#include <fstream>

#include "platform/report/report_errors.h"

namespace report {

void WriteOutputFile(const std::string& path, const std::string& content, const std::string& kind) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    file.close();
    if (!file) throw EReportOutputError("Cannot write the " + kind + " file " + path);
}

}  // namespace report
