/*
 * Answers questions about printers from a list and a default name given at construction, so a test
 * decides what the machine seems to have. No method changes them later, so repeated calls agree.
 */
#pragma once
// A printer service with the printers a test names.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/report/printer_service.h"

namespace reporttest {

struct TFakePrinter {
    std::string Name;
    bool MakesCopies = false;
    bool Color = false;
};

class TFakePrinterService : public report::TPrinterService {
public:
    // The default name is not checked against the list; left out, it is empty.
    TFakePrinterService(std::vector<TFakePrinter> printers, std::string defaultName = {})
        : printers_(std::move(printers)), default_(std::move(defaultName)) {}

    std::vector<std::string> PrinterNames() const override {
        std::vector<std::string> names;
        for (const auto& printer : printers_) names.push_back(printer.Name);
        return names;
    }
    std::string DefaultPrinterName() const override { return default_; }
    // A name that is not in the list gives false. If a name is listed twice, one entry with the
    // flag is enough.
    bool MakesCopies(const std::string& name) const override {
        return std::any_of(printers_.begin(), printers_.end(),
                           [&](const TFakePrinter& p) { return p.Name == name && p.MakesCopies; });
    }
    bool PrintsColor(const std::string& name) const override {
        return std::any_of(printers_.begin(), printers_.end(),
                           [&](const TFakePrinter& p) { return p.Name == name && p.Color; });
    }

private:
    std::vector<TFakePrinter> printers_;
    std::string default_;
};

}  // namespace reporttest
