#pragma once
// The program's item-data lists as the records' fill routines see them: each
// item's text shown, its record key kept as the item's data.
#include "app/records/base/item_sinks.h"
#include "app/ui/controls/bt_combo.h"

namespace holvane {

class TComboBoxSink : public IListSink {
public:
    explicit TComboBoxSink(TBTComboBox& box) : box_(box) {}
    void Clear() override;
    void Add(const std::string& text, int32_t itemData) override;
    bool IsComboBox() const override { return true; }

private:
    TBTComboBox& box_;
};

class TListBoxSink : public IListSink {
public:
    explicit TListBoxSink(TBTListBox& box) : box_(box) {}
    void Clear() override;
    void Add(const std::string& text, int32_t itemData) override;

private:
    TBTListBox& box_;
};

}  // namespace holvane
