/*
 * Fills a combo box or a list box through one shared template.
 */
#include "app/ui/controls/list_sinks.h"

#include "platform/desktop/engine_text.h"

namespace holvane {

namespace {

template <typename Box>
void AddItem(Box& box, const std::string& text, int32_t itemData) {
    box.addItem(desktop::DisplayText(text));
    // The key goes to the last index, so the box must append new items and not sort itself.
    box.SetItemData(box.count() - 1, itemData);
}

}  // namespace

void TComboBoxSink::Clear() {
    box_.clear();
}

void TComboBoxSink::Add(const std::string& text, int32_t itemData) {
    AddItem(box_, text, itemData);
}

void TListBoxSink::Clear() {
    box_.clear();
}

void TListBoxSink::Add(const std::string& text, int32_t itemData) {
    AddItem(box_, text, itemData);
}

}  // namespace holvane
