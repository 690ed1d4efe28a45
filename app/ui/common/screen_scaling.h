#pragma once
// Pixel sizes in the program are written for 96 dots per inch and pass
// through ScaleByDpi. Qt already measures widgets in device-independent
// pixels, so its screens report 96 unless the desktop asks for larger type
// without scaling; only then do the sizes grow here.
#include <cstdint>

namespace holvane {

// The dots per inch the scaling uses: 96 on a small-fonts screen, else the
// screen's logical pixels per inch; fixed by InitScreenDpi at start-up.
inline int32_t ScreenDpi = 96;
// The screen's logical pixels per inch as IsSmallFonts last read them.
inline int32_t ScreenLogPixels = 96;

// The screen has exactly 96 logical pixels per inch; stores ScreenLogPixels.
bool IsSmallFonts();
// Sets ScreenDpi from the primary screen; needs the application object.
void InitScreenDpi();

// Value x ScreenDpi / 96 and back, truncated toward zero.
int32_t ScaleByDpi(int32_t value);
int32_t UnscaleByDpi(int32_t value);

// Bits per pixel of the primary screen.
uint16_t GetColorDepth();

}  // namespace holvane
