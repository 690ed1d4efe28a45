/*
 * Joins the message from fixed parts, with the typed text and the format put in exactly as passed.
 */
#include "app/ui/ui_messages.h"

namespace holvane {

std::string InvalidDateMessage(std::string_view text, std::string_view format) {
    std::string message = "The date you entered - ";
    message += text;
    message += " - is not valid.\r\r Please make sure your date is in the \"";
    message += format;
    message += "\" format.";
    return message;
}

}  // namespace holvane
