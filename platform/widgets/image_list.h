#pragma once
// A list of small images of one size, each drawn through its mask: where the
// mask is set the image shows, elsewhere whatever lies below.
#include <QBitmap>
#include <QImage>
#include <QPixmap>
#include <vector>

namespace widgets {

class TImageList {
public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    // A new size empties the list.
    void SetSize(int width, int height);
    // The image and its mask must have the list's size; returns the new image's index.
    int Add(const QImage& image, const QBitmap& mask);
    int Count() const { return static_cast<int>(images_.size()); }
    const QPixmap& Image(int index) const { return images_.at(static_cast<std::size_t>(index)); }

private:
    int width_ = 16;
    int height_ = 16;
    std::vector<QPixmap> images_;
};

}  // namespace widgets
