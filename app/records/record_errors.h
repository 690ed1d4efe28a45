#pragma once
// The exceptions of the record operations. Each carries only its message;
// the two duplicate errors carry none and are turned into messages by the
// record classes.
#include "platform/rtl/exceptions.h"

namespace holvane {

// A load found no row for its key.
class ERecNotFoundError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// A delete found no live row for its key.
class ERecDeleteFailedError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// A restore found no deleted row, or the record refused it.
class ERecRestoreFailedError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// The twin already holds a deleted row with this key.
class ERecDeleteDuplicateError : public rtl::Exception {
public:
    ERecDeleteDuplicateError() : rtl::Exception("") {}
};

// The live table holds a row with this key again.
class ERecRestoreDuplicateError : public rtl::Exception {
public:
    ERecRestoreDuplicateError() : rtl::Exception("") {}
};

}  // namespace holvane
