#pragma once
// The three number masks of a number edit shown in the general form: for
// positive, negative and zero values (float_format.h). A mask holds at most
// 25 characters; a longer one is cut. Every change tells the owner, which
// shows its value again.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace holvane {

class TMasks {
public:
    static constexpr std::size_t kMaxLength = 25;

    explicit TMasks(std::function<void()> changed) : changed_(std::move(changed)) {}

    const std::string& PositiveMask() const { return positive_; }
    const std::string& NegativeMask() const { return negative_; }
    const std::string& ZeroMask() const { return zero_; }
    void SetPositiveMask(std::string_view mask) { Set(positive_, mask); }
    void SetNegativeMask(std::string_view mask) { Set(negative_, mask); }
    void SetZeroMask(std::string_view mask) { Set(zero_, mask); }

    // The three sections joined; empty when there is no positive mask.
    std::string Joined() const;

private:
    void Set(std::string& mask, std::string_view value);

    std::string positive_ = "#,##0";
    std::string negative_;
    std::string zero_;
    std::function<void()> changed_;
};

}  // namespace holvane
