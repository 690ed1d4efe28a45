/*
 * Draws the two sort arrows in memory: one routine turns a table of row widths into a picture and
 * a mask, and the loader sizes the list, then runs that routine for the upward and the downward
 * table.
 */
#include "app/ui/lists/sort_images.h"

#include <QApplication>
#include <QPalette>
#include <array>

#include "app/ui/common/screen_scaling.h"

namespace holvane {

namespace {

constexpr int kWidth = 9;
constexpr int kHeight = 6;
// The widths of the triangle's rows from the top, each centred.
constexpr std::array<int, 5> kUpwardRows = {1, 3, 5, 7, 9};
constexpr std::array<int, 5> kDownwardRows = {9, 7, 5, 3, 1};

void AddArrow(widgets::TImageList& list, const std::array<int, 5>& rows) {
    // Screens with few colours get a palette image.
    const QImage::Format format = GetColorDepth() < 16 ? QImage::Format_Indexed8 : QImage::Format_RGB888;
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    image.fill(Qt::white);
    QImage mask(kWidth, kHeight, QImage::Format_Mono);
    mask.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});  // 1 shows the image
    mask.fill(0);
    const QColor shadow = QApplication::palette().color(QPalette::Dark);
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        const int width = rows[static_cast<std::size_t>(y)];
        // Centres the row: width 1 gives x = 4 alone, width 9 gives 0 to 8. The sixth pixel row
        // has no table entry and stays masked out.
        for (int x = (kWidth - width) / 2; x < (kWidth + width) / 2; ++x) {
            image.setPixelColor(x, y, shadow);
            mask.setPixel(x, y, 1);
        }
    }
    list.Add(image.convertToFormat(format), QBitmap::fromImage(mask, Qt::MonoOnly));
}

}  // namespace

void LoadSortImages(widgets::TImageList& list) {
    list.SetSize(kWidth, kHeight);
    // The order of these two calls fixes the image indexes, 0 for up and 1 for down.
    AddArrow(list, kUpwardRows);
    AddArrow(list, kDownwardRows);
}

}  // namespace holvane
