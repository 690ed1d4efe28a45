#pragma once
// The name under which the person running the program logged in.
#include <string>

namespace os {

// The user's name in the password database, else the USER environment
// variable, else empty. UTF-8, as the system holds it.
std::string GetLoginName();

}  // namespace os
