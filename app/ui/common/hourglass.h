#pragma once
// The hourglass cursor of long operations, and the default cursor that
// windows put back when they appear.
namespace holvane {

// Shows the hourglass for its lifetime.
class TScopedHourglass {
public:
    TScopedHourglass();
    ~TScopedHourglass();
    TScopedHourglass(const TScopedHourglass&) = delete;
    TScopedHourglass& operator=(const TScopedHourglass&) = delete;
};

// Puts back the default cursor, whatever hourglass the opener left.
void RestoreDefaultCursor();

}  // namespace holvane
