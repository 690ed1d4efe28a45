#pragma once
// A form's child widget under its component name, so tests and the grid-state
// helpers find it as the form's designers named it.

namespace widgets {

template <typename Widget>
Widget* Named(const char* name, Widget* widget) {
    widget->setObjectName(name);
    return widget;
}

}  // namespace widgets
