/*
 * Joins fixed wording with the caller's values, which go into the text unchanged.
 */
#include "app/ui/common/ui_messages.h"

namespace holvane {

std::string InvalidDateMessage(std::string_view text, std::string_view format) {
    std::string message = "The date you entered - ";
    message += text;
    // The two carriage returns leave a blank line between the sentences when ShowMessageBox shows
    // them.
    message += " - is not valid.\r\r Please make sure your date is in the \"";
    message += format;
    message += "\" format.";
    return message;
}

std::string RangeMessage(std::string_view min, std::string_view max) {
    // The bounds arrive already formatted; "1" and "12" give "Value must be between 1 and 12."
    return "Value must be between " + std::string(min) + " and " + std::string(max) + ".";
}

std::string NotAFloatMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid floating point value";
}

std::string InvalidUserNameMessage(std::string_view given, std::string_view loginName) {
    return "The user name \"" + std::string(given) + "\" given on the command line is not the name \"" +
           std::string(loginName) +
           "\" you are logged in with.\r\rStart Holvane 2 without a user name, or with your own.";
}

}  // namespace holvane
