/*
 * Lets the code that loads and saves widths work on a live header control through IHeaderSections.
 * Calls go straight to the control and nothing is cached, so a width set here is what the control
 * holds at once. Only a reference is kept: the control must outlive the adapter.
 */
#pragma once
// The header control as the stored grid state sees it.
#include "app/ui/lists/sized_columns.h"
#include "platform/widgets/header_control.h"

namespace holvane {

class THeaderControlSections : public IHeaderSections {
public:
    explicit THeaderControlSections(widgets::TBTHeaderControl& header) : header_(header) {}

    int32_t SectionCount() const override { return header_.SectionCount(); }
    int32_t SectionWidth(int32_t index) const override { return header_.Section(index).Width(); }
    void SetSectionWidth(int32_t index, int32_t width) override { header_.Section(index).SetWidth(width); }
    int32_t SectionMinWidth(int32_t index) const override { return header_.Section(index).MinWidth(); }
    int32_t SectionMaxWidth(int32_t index) const override { return header_.Section(index).MaxWidth(); }
    int32_t HeaderWidth() const override { return header_.width(); }

private:
    widgets::TBTHeaderControl& header_;
};

}  // namespace holvane
