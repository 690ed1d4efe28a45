#pragma once
// The name under which the person running the program logged in, offered as
// the network user name of a run that is given none on its command line.
#include <string>

namespace holvane {

class TBTNetworkUser {
public:
    // Engine text; empty when the system knows no name for the user.
    std::string UserName() const;
};

}  // namespace holvane
