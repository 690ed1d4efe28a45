/*
 * Joins the masks into one sectioned text, "#,##0;;" by default, and reports each change after
 * storing it.
 */
#include "app/ui/controls/number_masks.h"

namespace holvane {

std::string TMasks::Joined() const {
    if (positive_.empty()) return {};
    return positive_ + ";" + negative_ + ";" + zero_;
}

void TMasks::Set(std::string& mask, std::string_view value) {
    mask = value.substr(0, kMaxLength);
    if (changed_) changed_();
}

}  // namespace holvane
