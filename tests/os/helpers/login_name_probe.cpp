// Reports the login name as another user sees it. Reads one command per line
// from standard input and answers one line on standard output:
//   user <uid>        drops to that user and its same-numbered group: "ok" or "fail"
//   USER <value>      sets the USER variable ("-" removes it): "ok"
//   name              "name " followed by the login name
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/os/login_name.h"
#include "support/other_user.h"

namespace {

std::string Run(const std::string& line) {
    std::istringstream in(line);
    std::string command, argument;
    in >> command >> argument;
    if (command == "user") {
        return ostest::BecomeUser(static_cast<uid_t>(std::stoul(argument))) ? "ok" : "fail";
    }
    if (command == "USER") {
        if (argument == "-")
            unsetenv("USER");
        else
            setenv("USER", argument.c_str(), 1);
        return "ok";
    }
    if (command == "name") return "name " + os::GetLoginName();
    return "fail";
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) std::cout << Run(line) << std::endl;
    return 0;
}
