/*
 * Takes the first argument without a leading "--" as the run's name and judges it against the
 * login name; later arguments are never looked at.
 */
#include "app/ui/startup/run_user_name.h"

#include "platform/desktop/engine_text.h"
#include "platform/rtl/ansi_case.h"

namespace holvane {

TRunUserName ChooseRunUserName(const QStringList& arguments, const std::string& loginName) {
    TRunUserName choice;
    choice.Expected = loginName.empty() ? kDefaultUserName : loginName;
    for (const QString& argument : arguments) {
        if (argument.startsWith("--")) continue;
        choice.Given = desktop::ToEngineText(argument);
        // The conversion name must match exactly: "convertonly" is refused unless the login name
        // equals it apart from case.
        const bool accepted = choice.Given == kConvertOnlyUserName ||
                              (!choice.Given.empty() && rtl::AnsiSameText(choice.Given, choice.Expected));
        if (accepted) choice.Accepted = choice.Given;
        return choice;
    }
    choice.Accepted = choice.Expected;
    return choice;
}

}  // namespace holvane
