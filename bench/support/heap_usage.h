#pragma once
// Live and peak bytes on the heap, counted by replacing the global operator
// new and delete in every benchmark program, so that a benchmark can report
// the memory an operation takes at its peak as well as its time. Only
// allocations through operator new are seen (the C++ containers), not those
// a C library makes with malloc.
#include <cstddef>

namespace bench {

// Starts a new peak at the bytes live now.
void ResetHeapPeak();
std::size_t LiveHeapBytes();
std::size_t PeakHeapBytes();
// Allocations through operator new since the program started.
std::size_t HeapAllocations();

}  // namespace bench
