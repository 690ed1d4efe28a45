#pragma once
// The printers the system offers, behind an interface so tests can give
// their own list, and the choice of the printer a preference names.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

class TPrinterService {
public:
    virtual ~TPrinterService() = default;
    // In the system's order.
    virtual std::vector<std::string> PrinterNames() const = 0;
    // Empty when the system has no default printer.
    virtual std::string DefaultPrinterName() const = 0;
    // Whether the printer's driver makes several copies itself; false for an
    // unknown printer.
    virtual bool MakesCopies(const std::string& name) const = 0;
    // Whether the printer prints in colour; false for an unknown printer and
    // for a service that cannot tell.
    virtual bool PrintsColor(const std::string& /*name*/) const { return false; }
};

// The printers of the system's print service.
class TSystemPrinterService : public TPrinterService {
public:
    std::vector<std::string> PrinterNames() const override;
    std::string DefaultPrinterName() const override;
    bool MakesCopies(const std::string& name) const override;
    bool PrintsColor(const std::string& name) const override;
};

// The printer for a preferred name: the one named exactly, else the last one
// whose name contains it; none for an empty name. Matching by containment
// alone would pick "Laser 2" for "Laser" and send a report, with its
// personal data, to another queue.
std::optional<std::string> MatchPrinter(const std::vector<std::string>& names, std::string_view wanted);

}  // namespace report
