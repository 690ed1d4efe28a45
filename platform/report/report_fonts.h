#pragma once
// Fonts of the report pages. Measuring and painting use one font object per
// face at a fixed scale of FontUnitsPerInch, so a text is as wide in the page
// writer as on every renderer, whatever the device's resolution.
#include <QFont>
#include <QFontMetricsF>
#include <optional>
#include <string>
#include <string_view>

namespace report {

inline constexpr double FontUnitsPerInch = 7200;

// The installed family standing in for a family a report names: the
// metric-compatible Liberation faces for Times New Roman, Arial and Courier New.
QString ResolveFontFamily(std::string_view name);

// The font for a face, sized in FontUnitsPerInch units.
QFont MakeReportFont(std::string_view name, double points, uint8_t style);

// The height of one printed line: 1.2 x the point size, in inches. Pagination
// depends on this rule only, never on a renderer.
constexpr double LineHeightOf(double points) {
    return 1.2 * points / 72.0;
}

// Widths of texts in one face, in inches; keeps the metrics of the last face.
class TTextMeasure {
public:
    double Width(std::string_view name, double points, uint8_t style, std::string_view utf8);

private:
    std::string name_;
    double points_ = 0;
    uint8_t style_ = 0;
    std::optional<QFontMetricsF> metrics_;
};

}  // namespace report
