#pragma once
// The comparison of a column with a constant that a condition makes for
// every record it tests, decided once for the node: how the column's stored
// value is read, the constant's value read in the same way, and the
// operator's answer for each order of the two. It answers only the pairs the
// comparison operator compares in their own type (any two whole numbers, and
// floats, timestamps, dates, times or BCDs of one type) and so answers as the
// operator does, a NULL column value among them; a NaN, texts, Booleans,
// bytes and mixed types are left to the general evaluation.
#include <cmath>
#include <cstdint>
#include <optional>

#include "engine/expr/expression_tree.h"
#include "engine/foundation/values/bcd_conversion.h"
#include "platform/rtl/endian.h"

namespace zeltra {

class TColumnComparisonPlan {
public:
    // Node compares its column with its constant, which is not NULL, either
    // way round, as a pair of the kinds above; nothing for any other node.
    // The constant's value is read now: a plan serves while it stays.
    static std::optional<TColumnComparisonPlan> For(TExpToken& Node);

    TExpToken& Column() const { return *column_; }
    // How many bytes of the column's stored value Test reads.
    uint32_t ValueWidth() const;
    // The comparison's truth for a column value that is not NULL, given in
    // the stored form of the column node's type; nothing where only the
    // general evaluation answers (a NaN, whose comparison it raises for).
    // Inline: a filter asks it for every record it tests.
    std::optional<bool> Test(const uint8_t* Value) const;
    // The comparison's truth for a NULL column value.
    bool NullHolds() const { return nullHolds_; }

private:
    // How a stored value is read into the order of the plan.
    enum class Form : uint8_t { Int16, UInt16, Int32, Int64, Double, Bcd };

    explicit TColumnComparisonPlan(TExpToken& column) : column_(&column) {}
    bool Holds(int order) const { return outcomes_[order + 1]; }
    template <typename Number>
    bool Ordered(Number value, Number constant) const {
        return Holds(value < constant ? -1 : (value > constant ? 1 : 0));
    }

    TExpToken* column_;
    Form form_ = Form::Int32;
    // The constant: whole numbers, dates, times and BCDs' raw values in Whole; floats in Float.
    int64_t whole_ = 0;
    double float_ = 0;
    // The truth when the column's value orders before, with and after the constant.
    bool outcomes_[3] = {};
    bool nullHolds_ = false;
};

inline std::optional<bool> TColumnComparisonPlan::Test(const uint8_t* Value) const {
    switch (form_) {
        case Form::Int16:
            return Ordered<int64_t>(rtl::LoadLE<int16_t>(Value), whole_);
        case Form::UInt16:
            return Ordered<int64_t>(rtl::LoadLE<uint16_t>(Value), whole_);
        case Form::Int32:
            return Ordered<int64_t>(rtl::LoadLE<int32_t>(Value), whole_);
        case Form::Int64:
            return Ordered<int64_t>(rtl::LoadLE<int64_t>(Value), whole_);
        case Form::Double: {
            const double value = rtl::LoadLE<double>(Value);
            if (std::isunordered(value, float_)) return std::nullopt;
            return Ordered(value, float_);
        }
        case Form::Bcd:
            return Ordered<int64_t>(StoredBcdToCurrency(Value).raw, whole_);
    }
    return std::nullopt;
}

}  // namespace zeltra
