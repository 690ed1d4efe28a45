/*
 * Appends each record at the end of the combo box, then puts its key on the item just added.
 */
#include "app/ui/combo_box_sink.h"

#include "platform/desktop/engine_text.h"

namespace holvane {

void TComboBoxSink::Clear() {
    comboBox_.clear();
}

void TComboBoxSink::Add(const std::string& text, int32_t itemData) {
    comboBox_.addItem(desktop::FromEngineText(text));
    comboBox_.SetItemData(comboBox_.count() - 1, itemData);
}

}  // namespace holvane
