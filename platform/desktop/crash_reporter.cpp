/*
 * Keeps a list of pointers to the callbacks inside living TCustomDataRequest objects: construction
 * appends one, destruction removes it, and CrashReport calls them in list order on one shared
 * vector. The list has no lock.
 */
#include "platform/desktop/crash_reporter.h"

#include <algorithm>

namespace desktop {

namespace {

std::vector<const std::function<void(TCustomDataLines&)>*>& Requests() {
    static std::vector<const std::function<void(TCustomDataLines&)>*> requests;
    return requests;
}

}  // namespace

TCustomDataRequest::TCustomDataRequest(std::function<void(TCustomDataLines& lines)> addLines)
    : addLines_(std::move(addLines)) {
    // The address stays valid for the request's whole life because the class cannot be copied.
    Requests().push_back(&addLines_);
}

TCustomDataRequest::~TCustomDataRequest() {
    auto& requests = Requests();
    requests.erase(std::remove(requests.begin(), requests.end(), &addLines_), requests.end());
}

std::string CrashReport(std::string_view message) {
    TCustomDataLines lines;
    for (const auto* addLines : Requests()) (*addLines)(lines);
    std::string report(message);
    report += "\n[Custom Data]\n";
    for (const std::string& line : lines) report += line + "\n";
    return report;
}

}  // namespace desktop
