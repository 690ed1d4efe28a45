/*
 * Asks Qt about the system's printers, afresh on each call, and picks from a list of names the
 * printer that fits a preferred one.
 */
#include "platform/report/printer_service.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

namespace report {

std::vector<std::string> TSystemPrinterService::PrinterNames() const {
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdString());
    return names;
}

std::string TSystemPrinterService::DefaultPrinterName() const {
    return QPrinterInfo::defaultPrinterName().toStdString();
}

bool TSystemPrinterService::MakesCopies(const std::string& name) const {
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
    if (info.isNull()) return false;
    // QPrinterInfo does not tell about copies, so a QPrinter set up for this printer is asked.
    const QPrinter printer(info);
    return printer.supportsMultipleCopies();
}

bool TSystemPrinterService::PrintsColor(const std::string& name) const {
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
    return !info.isNull() && info.supportedColorModes().contains(QPrinter::Color);
}

std::optional<std::string> MatchPrinter(const std::vector<std::string>& names, std::string_view wanted) {
    // Every name contains the empty string, so without this check an empty preference would pick
    // the last printer.
    if (wanted.empty()) return std::nullopt;
    if (std::find(names.begin(), names.end(), wanted) != names.end()) return std::string(wanted);
    // Searched from the back, with case respected: "Las" among "Laser 1" and "Laser 2" gives
    // "Laser 2".
    const auto last = std::find_if(names.rbegin(), names.rend(), [wanted](const std::string& name) {
        return name.find(wanted) != std::string::npos;
    });
    if (last == names.rend()) return std::nullopt;
    return *last;
}

}  // namespace report
