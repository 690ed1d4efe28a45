#include "platform/report/output_file.h"

#include <QSaveFile>

#include "platform/report/report_errors.h"

namespace report {

void WriteOutputFile(const std::string& path, std::string_view content, const std::string& kind) {
    QSaveFile file(QString::fromStdString(path));
    const auto size = static_cast<qint64>(content.size());
    // Unbuffered, the count written is what reached the file: a buffered
    // write that the disk cut short can pass for a whole one. commit() moves
    // the new file into place only after its bytes reached the disk; without
    // it the new file is removed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(content.data(), size) != size ||
        !file.commit())
        throw EReportOutputError("Cannot write the " + kind + " file " + path);
}

}  // namespace report
