#pragma once
// A set of the members of a small enumeration (at most 32), as the
// framework's attribute, option and state sets are.
#include <cstdint>
#include <initializer_list>

namespace dataset {

template <typename E>
class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> members) {
        for (E member : members) Include(member);
    }

    constexpr bool Contains(E member) const { return (bits_ & Bit(member)) != 0; }
    constexpr void Include(E member) { bits_ |= Bit(member); }
    constexpr void Exclude(E member) { bits_ &= ~Bit(member); }
    constexpr bool Empty() const { return bits_ == 0; }

    friend constexpr bool operator==(TEnumSet a, TEnumSet b) = default;

private:
    static constexpr uint32_t Bit(E member) { return uint32_t{1} << static_cast<unsigned>(member); }

    uint32_t bits_ = 0;
};

}  // namespace dataset
