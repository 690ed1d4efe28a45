#pragma once
// The crash reporter: an exception that ended a user's action leaves a
// report of its message followed by the custom data lines ("Name=Value")
// that parts of the program add when the reporter asks them. A part is asked
// for as long as its TCustomDataRequest lives. Reports are made on the
// program's one user-interface thread.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

using TCustomDataLines = std::vector<std::string>;

class TCustomDataRequest {
public:
    explicit TCustomDataRequest(std::function<void(TCustomDataLines& lines)> addLines);
    ~TCustomDataRequest();
    TCustomDataRequest(const TCustomDataRequest&) = delete;
    TCustomDataRequest& operator=(const TCustomDataRequest&) = delete;

private:
    std::function<void(TCustomDataLines& lines)> addLines_;
};

// The message, then a "[Custom Data]" section with the lines of every part
// asked, in the order the parts asked to be asked.
std::string CrashReport(std::string_view message);

}  // namespace desktop
