/*
 * Joins each image with its mask into one pixmap when it is added.
 */
#include "platform/widgets/image_list.h"

#include <stdexcept>

namespace widgets {

void TImageList::SetSize(int width, int height) {
    width_ = width;
    height_ = height;
    images_.clear();
}

int TImageList::Add(const QImage& image, const QBitmap& mask) {
    // Checked before anything is stored, so a refused image leaves the list and its indexes
    // unchanged.
    if (image.size() != QSize(width_, height_) || mask.size() != image.size())
        throw std::invalid_argument("an image of another size than the list's");
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setMask(mask);
    images_.push_back(pixmap);
    return Count() - 1;
}

}  // namespace widgets
