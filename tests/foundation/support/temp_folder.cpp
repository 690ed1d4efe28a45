// The operating-system tests' temporary folders serve the engine's file tests too.
#include "os/support/temp_folder.cpp"  // NOLINT(bugprone-suspicious-include)
