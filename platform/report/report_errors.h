#pragma once
// Failures of the report layer.
#include "platform/rtl/exceptions.h"

namespace report {

// A report snapshot that cannot be stored or read back: a damaged or foreign
// file, or a failing disk.
class ESnapshotError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// An output file (PDF, text) that cannot be written.
class EReportOutputError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

}  // namespace report
