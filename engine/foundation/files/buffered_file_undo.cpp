// The undo of one write through a cache that holds earlier writes not yet on
// disk: what the write changed is put back in the cache itself, since the
// disk holds neither the earlier writes nor this one.
#include <memory>
#include <utility>
#include <vector>

#include "engine/foundation/files/buffered_file.h"

namespace zeltra {

void TBufferedFile::KeepUndo() {
    // Room before the write, so that it finds clean units to reuse: past a
    // limit grown by an earlier write, or with every cached unit modified.
    if (cacheLimit_ > GetMaxBuffers()) TrimCache();
    if (CachedCount() >= cacheLimit_ && FindFreeBuffer() == nullptr) table_.SpillUnits(*this);
    SaveHeaderForUndo();
    undoUnitCount_ = GetUnitCount();
    keepingUndo_ = true;
}

void TBufferedFile::SaveUnitForUndo(TBuffer& buffer) {
    // A unit the write added leaves the cache instead.
    if (buffer.unitNumber_ > undoUnitCount_) return;
    for (const std::unique_ptr<TBuffer>& saved : undoUnits_) {
        if (saved->unitNumber_ == buffer.unitNumber_) return;
    }
    std::unique_ptr<TBuffer> copy;
    if (undoSpares_.empty()) {
        copy = NewBuffer();
    } else {
        copy = std::move(undoSpares_.back());
        undoSpares_.pop_back();
    }
    copy->Assign(buffer);
    undoUnits_.push_back(std::move(copy));
}

void TBufferedFile::DropUndo() {
    keepingUndo_ = false;
    for (std::unique_ptr<TBuffer>& saved : undoUnits_) undoSpares_.push_back(std::move(saved));
    undoUnits_.clear();
}

void TBufferedFile::DropUnit(TBuffer& buffer) {
    Unlink(buffer);
    if (buffer.modified_) UnlinkModified(buffer);
    std::unique_ptr<TBuffer> dropped = buffers_.Extract(buffer.unitNumber_);
    buffer.cached_ = false;
    if (buffer.useCount_ > 0) droppedPinned_.push_back(std::move(dropped));
}

void TBufferedFile::Undo() {
    if (!keepingUndo_) return;
    RestoreHeaderForUndo();
    for (const std::unique_ptr<TBuffer>& saved : undoUnits_) {
        // Nothing was written meanwhile: a unit that left the cache was
        // clean, as the disk holds it.
        TBuffer* buffer = FindBuffer(saved->unitNumber_);
        if (buffer != nullptr && (buffer->modified_ != saved->modified_ || !buffer->SameAs(*saved)))
            buffer->Assign(*saved);
    }
    std::vector<TBuffer*> added;
    buffers_.ForEach([&](const TBuffer& buffer) {
        if (buffer.unitNumber_ > undoUnitCount_) added.push_back(FindBuffer(buffer.unitNumber_));
    });
    for (TBuffer* buffer : added) DropUnit(*buffer);
    DropUndo();
}

}  // namespace zeltra
