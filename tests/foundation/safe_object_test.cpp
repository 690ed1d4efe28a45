/*
 * Checks how safe objects are tracked by address and by handle. Both lookups take a value that may
 * outlive its object, so each test keeps a raw pointer or handle, destroys the object and asks
 * again. A sign flip for handles is checked at compile time.
 */
#include "engine/foundation/core/safe_object.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <new>

namespace zeltra {
namespace {

TEST(SafeObject, ValidFromConstructionUntilDestruction) {
    EXPECT_FALSE(TSafeObject::IsValid(nullptr));
    auto object = std::make_unique<TSafeObject>();
    const TSafeObject* pointer = object.get();
    EXPECT_TRUE(TSafeObject::IsValid(pointer));
    object.reset();
    EXPECT_FALSE(TSafeObject::IsValid(pointer));  // compared only, never followed
}

TEST(SafeObject, DestroyedObjectWhoseMemoryIsStillReadableIsInvalid) {
    // Storage on the stack separates the end of the object from the release of its memory.
    alignas(TSafeObject) unsigned char storage[sizeof(TSafeObject)];
    auto* object = new (storage) TSafeObject;
    EXPECT_TRUE(TSafeObject::IsValid(object));
    // The explicit destructor call ends the object but leaves its bytes in place, so leftover
    // contents must not make it look valid.
    object->~TSafeObject();
    EXPECT_FALSE(TSafeObject::IsValid(object));
    // Nor is any address that never held a safe object.
    EXPECT_FALSE(TSafeObject::IsValid(reinterpret_cast<const TSafeObject*>(storage + 1)));
}

TEST(SafeObject, HandlesAreUniquePositiveAndDieWithTheirObject) {
    auto first = std::make_unique<TSafeObject>();
    auto second = std::make_unique<TSafeObject>();
    EXPECT_GT(first->Handle(), 0);
    EXPECT_NE(first->Handle(), second->Handle());
    EXPECT_EQ(TSafeObject::FindByHandle(second->Handle()), second.get());
    // Copied out first, since the object cannot be asked after the reset.
    int32_t handle = first->Handle();
    first.reset();
    EXPECT_EQ(TSafeObject::FindByHandle(handle), nullptr);
    // A new object does not take the freed handle, so a stale one stays dead.
    auto third = std::make_unique<TSafeObject>();
    EXPECT_NE(third->Handle(), handle);
    EXPECT_EQ(TSafeObject::FindByHandle(0), nullptr);
}

TEST(SafeObject, FlipHandleTurnsSignsBackAndForth) {
    static_assert(FlipHandle(7) == -7 && FlipHandle(FlipHandle(7)) == 7 && FlipHandle(0) == 0);
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
    // 2147483648 does not fit in 32 bits, so the lowest value maps to itself. Signed overflow in a
    // constant expression would not compile.
    static_assert(FlipHandle(lowest) == lowest);
}

}  // namespace
}  // namespace zeltra
