#pragma once
// The network user name of a run: every record this copy locks carries it,
// and every preference it saves is saved under it. A name on the command
// line stands for the person logged in, so it must be that person's name;
// "CONVERTONLY" names a conversion run and is taken as it stands.
#include <QStringList>
#include <optional>
#include <string>

namespace holvane {

// The name that stands in when the system knows no login name.
inline constexpr char kDefaultUserName[] = "HolvaneUser_1";
inline constexpr char kConvertOnlyUserName[] = "CONVERTONLY";

struct TRunUserName {
    // The name of the run, engine text; none when the command line's name was refused.
    std::optional<std::string> Accepted;
    // The name the command line gave, and the login name it had to match.
    std::string Given;
    std::string Expected;
};

// Arguments beginning with "--" are options, never a name. Without a name on
// the command line the run takes the login name, else kDefaultUserName. A
// given name is accepted as typed when it equals that name apart from case,
// or is kConvertOnlyUserName; any other name, and an empty one, is refused.
TRunUserName ChooseRunUserName(const QStringList& arguments, const std::string& loginName);

}  // namespace holvane
