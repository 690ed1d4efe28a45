#pragma once
// Opening a document or an address with the program the desktop associates
// with it, as double-clicking it would.
#include <string_view>

namespace desktop {

// A text with a scheme ("https:", "mailto:") is an address; anything else
// names a file, relative to the working folder when not absolute, or a web
// address when no such file exists ("www.example.com"). Whether the desktop
// found a program for it is not reported.
void OpenDocument(std::string_view document);

}  // namespace desktop
