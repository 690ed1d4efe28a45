#pragma once
// What one recorded page holds. Positions and sizes are inches from the
// paper's top left edge; a text run is placed by the top of its line, and its
// baseline lies BaselineInEm x the font size below that. Colours are resolved RGB
// values in the 0x00BBGGRR layout, so every renderer draws the same page.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace report {

// Where the baseline sits in a line of 1.2 em: the Liberation faces reach
// 0.89 em above it and 0.22 em below, so their glyphs stay inside the line.
inline constexpr double BaselineInEm = 0.95;

enum TFontStyle : uint8_t {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};
inline constexpr uint8_t AllFontStyles = fsBold | fsItalic | fsUnderline | fsStrikeOut;

struct TTextRun {
    double X = 0;
    double Y = 0;
    std::string FontName;
    double FontSize = 0;  // points
    uint8_t Style = 0;    // TFontStyle bits
    uint32_t Color = 0;
    std::string Text;  // UTF-8
    bool operator==(const TTextRun&) const = default;
};

struct TLineItem {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    double Width = 0;  // pen width
    uint32_t Color = 0;
    bool operator==(const TLineItem&) const = default;
};

// The frame of a tab cell: a pen width per side, 0 for no line.
struct TBoxItem {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    double LeftWidth = 0, TopWidth = 0, RightWidth = 0, BottomWidth = 0;
    bool operator==(const TBoxItem&) const = default;
};

// A grey fill behind a tab cell, in percent of black.
struct TShadeItem {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    uint8_t Percent = 0;
    bool operator==(const TShadeItem&) const = default;
};

struct TImageItem {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::vector<uint8_t> Png;
    bool operator==(const TImageItem&) const = default;
};

using TPageItem = std::variant<TTextRun, TLineItem, TBoxItem, TShadeItem, TImageItem>;

// The four sides of a cell frame as black lines; sides of width 0 included.
inline std::array<TLineItem, 4> SidesOf(const TBoxItem& box) {
    return {{{box.Left, box.Top, box.Left, box.Bottom, box.LeftWidth, 0},
             {box.Right, box.Top, box.Right, box.Bottom, box.RightWidth, 0},
             {box.Left, box.Top, box.Right, box.Top, box.TopWidth, 0},
             {box.Left, box.Bottom, box.Right, box.Bottom, box.BottomWidth, 0}}};
}

// The grey of a shade, 0 (black) to 255 (white), the same on every renderer.
inline int GreyOf(const TShadeItem& shade) {
    return 255 * (100 - shade.Percent) / 100;
}

struct TReportPage {
    double Width = 0;
    double Height = 0;
    std::vector<TPageItem> Items;
    bool operator==(const TReportPage&) const = default;
};

}  // namespace report
