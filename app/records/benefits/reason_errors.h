#pragma once
// The duplicates a reason's save refuses; the caller shows the message.
#include "platform/rtl/exceptions.h"

namespace holvane {

// A name already used by another reason, whatever the letter case.
class EDupReasonDescError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// A code refused by the "ReasonCode" index. The index this program makes is
// not unique, so a duplicate code is stored and this is raised only over a
// data folder whose index is.
class EDupReasonCodeError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

}  // namespace holvane
