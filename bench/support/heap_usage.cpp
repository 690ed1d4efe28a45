/*
 * Puts malloc and free, wrapped in shared atomic counters, behind the plain global operator new
 * and delete. Each allocation raises the live bytes and, where needed, the peak; each release
 * lowers the live bytes alone. A caller resets the peak, runs its operation and reads the
 * counters, taking allocations as a difference because that count is never reset.
 */
#include "support/heap_usage.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> allocations{0};

void* Allocate(std::size_t size) {
    // malloc(0) may return null, which would read as failure below, so a request for zero bytes
    // asks for one.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    allocations.fetch_add(1, std::memory_order_relaxed);
    // The usable size is what free gives back, so the two always balance.
    const std::size_t now =
        live.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) + malloc_usable_size(block);
    std::size_t seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once the stored peak is at least now,
    // whichever thread stored it.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return block;
}

void Release(void* block) {
    if (block == nullptr) return;
    // The size must be read before free, while the block is still valid.
    live.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    Release(block);
}
void operator delete[](void* block) noexcept {
    Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Release(block);
}

namespace bench {

void ResetHeapPeak() {
    peak.store(live.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

std::size_t LiveHeapBytes() {
    return live.load(std::memory_order_relaxed);
}

std::size_t PeakHeapBytes() {
    return peak.load(std::memory_order_relaxed);
}

std::size_t HeapAllocations() {
    return allocations.load(std::memory_order_relaxed);
}

}  // namespace bench
