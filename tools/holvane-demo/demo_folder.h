#pragma once
// A data folder for trying the program out: the shared tables made from the
// schema and filled with an organisation of three departments and forty
// employees, their time-off reasons, benefit policies, entries over the last
// two years, custom data, preferences, key series and users. The rows follow
// from the seed, the day taken as today and the login name alone, so the
// same three give the same data.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/rtl/date_time.h"

namespace holvane::demo {

struct TDemoOptions {
    // Made when missing; must hold no table yet.
    std::string Folder;
    uint32_t Seed = 1;
    // Today: entries run from two years before it to a few weeks after it.
    rtl::TDateTime Today = 0;
    // Engine text; the employee user of the login user's employee.
    std::string LoginName;
};

// A folder that already holds tables, or one that cannot be made.
class EDemoFolderRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user names of the two other kinds of user.
inline constexpr char kDemoAdministrator[] = "demo-admin";
inline constexpr char kDemoManager[] = "demo-manager";

// Makes and fills the tables; engine errors pass to the caller.
void MakeDemoFolder(const TDemoOptions& options);

}  // namespace holvane::demo
