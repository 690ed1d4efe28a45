#pragma once
// A pinned index page, released when the guard goes: every path out of a
// search or a tree change, errors included, gives its pages back to the
// cache. Moving hands the pin over; Reset releases the page held and takes
// another.
#include <utility>

#include "engine/storage/files/index_file.h"
#include "engine/storage/files/index_page.h"

namespace zeltra {

class TPagePin {
public:
    explicit TPagePin(TIndexFile& file) : file_(&file) {}
    TPagePin(TPagePin&& other) noexcept : file_(other.file_), page_(std::exchange(other.page_, nullptr)) {}
    TPagePin& operator=(TPagePin&& other) noexcept {
        if (this != &other) {
            Reset();
            file_ = other.file_;
            page_ = std::exchange(other.page_, nullptr);
        }
        return *this;
    }
    TPagePin(const TPagePin&) = delete;
    TPagePin& operator=(const TPagePin&) = delete;
    ~TPagePin() { Reset(); }

    void Reset(TPage* page = nullptr) {
        if (page_ != nullptr) file_->ReleaseBuffer(page_);
        page_ = page;
    }
    // Another pin on a page that something else holds already.
    void Share(TPage& page) {
        page.Pin();
        Reset(&page);
    }
    TPage* get() const { return page_; }
    TPage* operator->() const { return page_; }
    TPage& operator*() const { return *page_; }
    explicit operator bool() const { return page_ != nullptr; }
    int32_t PageNo() const { return page_->UnitNumber(); }

private:
    TIndexFile* file_;
    TPage* page_ = nullptr;
};

}  // namespace zeltra
