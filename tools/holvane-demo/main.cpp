// holvane-demo FOLDER [--seed N] [--today YYYY-MM-DD] [--user NAME]
// Makes a demo data folder (demo_folder.h). Without --user the login user
// becomes the employee user; without --today the clock's date is today.
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "demo_folder.h"
#include "platform/desktop/engine_text.h"
#include "platform/os/login_name.h"
#include "platform/rtl/clock.h"

namespace {

int Usage() {
    std::fputs("usage: holvane-demo FOLDER [--seed N] [--today YYYY-MM-DD] [--user NAME]\n", stderr);
    // Status 2 marks a command line that could not be understood; a failure during the run,
    // including a malformed date, ends with 1.
    return 2;
}

rtl::TDateTime ParseDay(const std::string& text) {
    int year = 0;
    int month = 0;
    int day = 0;
    char rest = 0;
    rtl::TDateTime date = 0;
    // The trailing %c catches leftover text: "2024-05-01x" converts four items and "2024-05" only
    // two, so both are refused. TryEncodeDate then rejects days that do not exist, such as 30
    // February.
    if (std::sscanf(text.c_str(), "%d-%d-%d%c", &year, &month, &day, &rest) != 3 ||
        !rtl::TryEncodeDate(year, month, day, date))
        throw std::invalid_argument("not a date: " + text);
    return date;
}

}  // namespace

int main(int argc, char** argv) {
    holvane::demo::TDemoOptions options;
    options.Today = rtl::Date();
    std::string user = os::GetLoginName();
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            // An option given last without its value matches none of the value branches, and its
            // leading dashes keep it from being taken as the folder, so it ends in the usage text.
            // A second folder ends there too.
            const bool hasValue = i + 1 < argc;
            if (argument == "--seed" && hasValue)
                options.Seed = static_cast<uint32_t>(std::stoul(argv[++i]));
            else if (argument == "--today" && hasValue)
                options.Today = ParseDay(argv[++i]);
            else if (argument == "--user" && hasValue)
                user = argv[++i];
            else if (options.Folder.empty() && argument.rfind("--", 0) != 0)
                options.Folder = argument;
            else
                return Usage();
        }
        // The user can be empty when no login name was found or --user was given an empty value.
        if (options.Folder.empty() || user.empty()) return Usage();
        options.LoginName = desktop::ToEngineText(QString::fromStdString(user));
        holvane::demo::MakeDemoFolder(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "holvane-demo: %s\n", error.what());
        return 1;
    }
    // Standard output carries the folder alone, and only after success; errors go to standard
    // error.
    std::printf("%s\n", options.Folder.c_str());
    return 0;
}
