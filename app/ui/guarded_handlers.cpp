#include "app/ui/guarded_handlers.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "app/ui/common/exception_report.h"

namespace holvane {

void ReportCurrentException() noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            ReportException(error);
        } catch (...) {
            ReportException(std::runtime_error("An unknown error occurred."));
        }
    } catch (...) {
        // The report itself failed (no memory left for the box): standard
        // error is all there is, and the program goes on.
        std::fputs("An error occurred that could not be shown.\n", stderr);
    }
}

}  // namespace holvane
