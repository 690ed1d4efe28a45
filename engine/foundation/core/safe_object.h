#pragma once
// Base of every engine object whose handle crosses the engine's programming
// interface. Validity is a lookup in the registry of live objects: a stale
// pointer is never read, so a destroyed object tests invalid even while its
// memory is still mapped, and a handle is never reused while its object lives.
#include <cstdint>

namespace zeltra {

class TSafeObject {
public:
    TSafeObject();
    virtual ~TSafeObject();
    TSafeObject(const TSafeObject&) = delete;
    TSafeObject& operator=(const TSafeObject&) = delete;

    // False for nullptr and for any pointer that is not a live safe object;
    // the pointer itself is only compared, never followed.
    static bool IsValid(const TSafeObject* object);

    // A positive number naming this object at the interface in place of its
    // address; FindByHandle turns it back, nullptr once the object is gone.
    int32_t Handle() const { return handle_; }
    static TSafeObject* FindByHandle(int32_t handle);

private:
    int32_t handle_;
};

// The engine marks some handles by their sign and turns them back the same way.
constexpr int32_t FlipHandle(int32_t value) {
    // Through unsigned arithmetic so that the lowest value maps to itself
    // instead of overflowing.
    return static_cast<int32_t>(0u - static_cast<uint32_t>(value));
}

}  // namespace zeltra
