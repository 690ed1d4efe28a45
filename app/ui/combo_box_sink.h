#pragma once
// A combo box filled by the records' fill routines: each item shows its
// engine text and carries its record key as item data.
#include "app/records/employee_lists.h"
#include "app/ui/bt_combo.h"

namespace holvane {

class TComboBoxSink : public IComboBoxSink {
public:
    explicit TComboBoxSink(TBTComboBox& comboBox) : comboBox_(comboBox) {}
    void Clear() override;
    void Add(const std::string& text, int32_t itemData) override;
    bool IsComboBox() const override { return true; }

private:
    TBTComboBox& comboBox_;
};

}  // namespace holvane
