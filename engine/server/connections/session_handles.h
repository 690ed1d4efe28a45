#pragma once
// The objects a server session has made for its client (databases, cursors,
// statements, filters, BLOB buffers), reached by 32-bit handles.
//
// Invariants: a handle is never 0 and never given twice in the process, so
// a handle of another session, or one freed, is unknown to this table; every
// lookup names the kind it expects, and an unknown, freed, 0 or other-kind
// handle raises 11308. A lookup hands out shared ownership: the request that
// uses an object keeps it alive, so freeing its handle (say, by a request
// served while a callback waits) only drops the handle.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace zeltra {

enum class THandleKind : uint8_t { Database, Cursor, Statement, Filter, Blob };

class TSessionHandles {
public:
    uint32_t Add(THandleKind kind, std::shared_ptr<void> object);

    template <typename T>
    std::shared_ptr<T> Get(uint32_t handle, THandleKind kind) {
        return std::static_pointer_cast<T>(Find(handle, kind));
    }
    // The handle names object from now on; 11308 unless it names one of the kind.
    void Replace(uint32_t handle, THandleKind kind, std::shared_ptr<void> object);
    void Free(uint32_t handle, THandleKind kind);
    // Frees every handle of the kind whose object matches.
    void FreeMatching(THandleKind kind, const std::function<bool(const void* object)>& matches);
    std::size_t Count();
    // Drops every handle; what they hold goes after the lock is given back.
    void Clear();

private:
    struct TEntry {
        THandleKind Kind;
        std::shared_ptr<void> Object;
    };
    std::shared_ptr<void> Find(uint32_t handle, THandleKind kind);

    std::mutex lock_;
    std::unordered_map<uint32_t, TEntry> entries_;
};

}  // namespace zeltra
