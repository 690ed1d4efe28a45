#pragma once
// Lists that carry an integer per item: the record key of the item, read
// back from the selected index. An item whose data was never set carries 0.
#include <QComboBox>
#include <QListWidget>
#include <cstdint>

namespace holvane {

class TBTComboBox : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;
    void SetItemData(int index, int32_t data);
    int32_t GetItemData(int index) const;
};

class TBTListBox : public QListWidget {
    Q_OBJECT

public:
    using QListWidget::QListWidget;
    void SetItemData(int index, int32_t data);
    int32_t GetItemData(int index) const;
};

// A list whose items each have a check box.
class TBTCheckListBox : public QListWidget {
    Q_OBJECT

public:
    using QListWidget::QListWidget;
    bool Checked(int index) const;
    void SetChecked(int index, bool checked);
};

}  // namespace holvane
