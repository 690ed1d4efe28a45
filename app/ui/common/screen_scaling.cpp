/*
 * Reads the primary screen's logical dots per inch and scales pixel sizes by their ratio to 96.
 */
#include "app/ui/common/screen_scaling.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace holvane {

namespace {

constexpr int64_t kDesignDpi = 96;

}  // namespace

bool IsSmallFonts() {
    ScreenLogPixels =
        static_cast<int32_t>(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
    return ScreenLogPixels == kDesignDpi;
}

void InitScreenDpi() {
    // IsSmallFonts must run first, as it refreshes the ScreenLogPixels read after it. A reading of
    // 0 or less gives 96, which keeps the divisor in UnscaleByDpi above zero.
    ScreenDpi = IsSmallFonts() || ScreenLogPixels <= 0 ? static_cast<int32_t>(kDesignDpi) : ScreenLogPixels;
}

int32_t ScaleByDpi(int32_t value) {
    // The product is formed in 64 bits so it cannot overflow. At 120 dots per inch, 17 gives 2040
    // / 96 = 21.
    return static_cast<int32_t>(static_cast<int64_t>(value) * ScreenDpi / kDesignDpi);
}

int32_t UnscaleByDpi(int32_t value) {
    // Truncation can lose a pixel on the way back: at 120, 21 gives 2016 / 120 = 16.
    return static_cast<int32_t>(static_cast<int64_t>(value) * kDesignDpi / ScreenDpi);
}

uint16_t GetColorDepth() {
    return static_cast<uint16_t>(QGuiApplication::primaryScreen()->depth());
}

}  // namespace holvane
