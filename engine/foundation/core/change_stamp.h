#pragma once
// Stamps that tell what was derived from a piece of state whether that state
// changed since: the state takes a new stamp at each change, and whoever
// derived something keeps the stamp it saw. Stamps are unique in the process,
// so a stamp of one object never passes for another's.
#include <cstdint>

namespace zeltra {

// Never 0, and never the same twice in a process.
uint64_t NewChangeStamp();

}  // namespace zeltra
