/*
 * Finds out which login name is given for chosen user ids, asking a helper process so that the
 * test process does not have to change its own user. The password database wins over the user
 * variable, which counts only for an id that the database lacks.
 */
#include "platform/os/login_name.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <string>

#include "support/helper_process.h"
#include "support/only_as_root.h"

namespace {

// A user id that the password database does not know.
constexpr uid_t kUnknownUser = 54321;

// The variable and the user must be set before the name is asked for; substr(5) then drops the
// "name " in front of the reply.
std::string LoginNameOf(uid_t user, const std::string& userVariable) {
    ostest::HelperProcess probe(std::string(HOLVANE_TEST_HELPER_DIR) + "/login_name_probe");
    EXPECT_EQ(probe.Ask("USER " + userVariable), "ok");
    EXPECT_EQ(probe.Ask("user " + std::to_string(user)), "ok");
    const std::string reply = probe.Ask("name");
    EXPECT_EQ(reply.rfind("name ", 0), 0u) << reply;
    return reply.substr(5);
}

TEST(LoginName, ThePasswordDatabaseComesBeforeTheUserVariable) {
    ONLY_AS_ROOT("acting as other users needs root");
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t nobodyId = nobody->pw_uid;
    ASSERT_EQ(getpwuid(kUnknownUser), nullptr);

    struct Case {
        uid_t User;
        const char* UserVariable;
        const char* Expected;
    };
    const std::array<Case, 3> cases = {{
        {nobodyId, "someone", "nobody"},
        {kUnknownUser, "someone", "someone"},
        {kUnknownUser, "-", ""},
    }};
    for (const Case& c : cases)
        EXPECT_EQ(LoginNameOf(c.User, c.UserVariable), c.Expected) << c.User << " " << c.UserVariable;
}

}  // namespace
