/*
 * Keeps a process-wide map from target name to entry function, filled by RegisterFuzzTarget during
 * static initialisation and read afterwards by name or as a list.
 */
#include "support/fuzz_target.h"

#include <map>

namespace zeltra::fuzz {

namespace {

// Built on first use, so registrations from other source files' static initialisers find it ready
// in whatever order they run.
std::map<std::string, TFuzzEntry>& Targets() {
    static std::map<std::string, TFuzzEntry> targets;
    return targets;
}

}  // namespace

bool RegisterFuzzTarget(const char* name, TFuzzEntry entry) {
    // A name registered twice keeps the later entry.
    Targets()[name] = entry;
    return true;
}

TFuzzEntry FindFuzzTarget(const std::string& name) {
    // Uses find, since operator[] would insert a null entry that FuzzTargetNames would then list.
    auto found = Targets().find(name);
    return found == Targets().end() ? nullptr : found->second;
}

std::vector<std::string> FuzzTargetNames() {
    std::vector<std::string> names;
    for (const auto& [name, entry] : Targets()) names.push_back(name);
    return names;
}

}  // namespace zeltra::fuzz
