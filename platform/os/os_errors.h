#pragma once
// The one place where operating-system failures become engine error codes.
// The engine keeps the mapped code, never the operating system's own number,
// so messages read the same whatever the platform.
#include <cstdint>

namespace os {

// The calling thread's last operating-system error (errno).
int32_t GetLastOSError();
void SetLastOSError(int32_t error);

// The engine code for an operating-system error number; unknown numbers give 11047.
uint16_t MapOSErrorToEngineError(int32_t error);
// The engine code for the calling thread's last operating-system error.
uint16_t OSErrorToEngineError();

}  // namespace os
