#pragma once
// A window's control by its component name; a missing one fails the test
// where it is asked for.
#include <QWidget>
#include <stdexcept>
#include <string>

namespace uitest {

template <typename T>
T& Child(const QWidget& window, const char* name) {
    T* child = window.findChild<T*>(name);
    if (child == nullptr) throw std::logic_error(std::string("no control ") + name);
    return *child;
}

}  // namespace uitest
