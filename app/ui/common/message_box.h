#pragma once
// The one message box of the program. Every user message goes through it.
#include <cstdint>
#include <string_view>

#include "platform/widgets/message_buttons.h"

namespace holvane {

enum TMessageKind : int32_t {
    mkWarning = 0,
    mkError = 1,
    mkInformation = 2,
    mkConfirmation = 3,
    mkPlain = 4,  // no icon
};

// A modal box titled with the application's title: the instruction in large
// type, the text below it, the icon of the kind and the buttons asked for
// (OK, Yes, No, Cancel, Retry, and Abort shown as "Close"). Both texts are
// engine text; their carriage returns break lines. Returns the result of the
// button pressed, mrCancel when the box was closed without one. A help
// context above 0 is the help topic F1 opens while the box is shown.
widgets::TModalResult ShowMessageBox(std::string_view instruction, std::string_view text, TMessageKind kind,
                                     widgets::TMsgDlgButtons buttons, int helpContext = 0);

}  // namespace holvane
