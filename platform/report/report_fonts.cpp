/*
 * Builds the fonts of report pages at one large fixed scale and measures texts with them, so that
 * widths come out in inches without a device being involved.
 */
#include "platform/report/report_fonts.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/report/report_page.h"

namespace report {

QString ResolveFontFamily(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, const char*>, 3> standIns{{
        {"times new roman", "Liberation Serif"},
        {"arial", "Liberation Sans"},
        {"courier new", "Liberation Mono"},
    }};
    const QString given = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // The whole name must match, in any case; other families go to Qt as they are.
    for (const auto& [family, standIn] : standIns) {
        if (given.compare(QLatin1String(family.data(), static_cast<qsizetype>(family.size())),
                          Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(standIn);
    }
    return given;
}

QFont MakeReportFont(std::string_view name, double points, uint8_t style) {
    QFont font(ResolveFontFamily(name));
    // One point is 7200 / 72 = 100 units, so 12 points become 1200 pixels. Qt rejects a pixel size
    // of 0, hence the lower bound.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * FontUnitsPerInch / 72.0))));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setBold((style & fsBold) != 0);
    font.setItalic((style & fsItalic) != 0);
    font.setUnderline((style & fsUnderline) != 0);
    font.setStrikeOut((style & fsStrikeOut) != 0);
    return font;
}

double TTextMeasure::Width(std::string_view name, double points, uint8_t style, std::string_view utf8) {
    // Runs of one face tend to follow each other, so the metrics are rebuilt only when name, size
    // or style changes.
    if (!metrics_ || name != name_ || points != points_ || style != style_) {
        metrics_.emplace(MakeReportFont(name, points, style));
        name_ = name;
        points_ = points;
        style_ = style;
    }
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return metrics_->horizontalAdvance(text) / FontUnitsPerInch;
}

}  // namespace report
