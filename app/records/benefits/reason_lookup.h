#pragma once
// A reason's name and colour for an entry or a deleted row that names it.
// The reason may have been deleted meanwhile, also by another program, so
// its table is read afresh first.
#include <cstdint>
#include <optional>
#include <string>

namespace holvane {

inline constexpr const char* kReasonNotFound = "<Reason Not Found>";

struct TReasonLook {
    std::string Name;
    int32_t Color = 0;
};

// None when the reason is gone.
std::optional<TReasonLook> FindReason(int32_t reasonID);
// "<Reason Not Found>" in the window-text colour for a reason that is gone.
TReasonLook LookUpReason(int32_t reasonID);

}  // namespace holvane
