/*
 * Supplies the common base of the test cursors: log messages are collected in Lines, while
 * operations that need a table or a server throw std::logic_error. A derived cursor overrides the
 * ones its tests use, as TTableCursor does for the data and BLOB files.
 */
#include "storage/support/test_cursor.h"

#include <stdexcept>

namespace zeltra::fixtures {

TTestCursor::TTestCursor() {
    // The callback holds this cursor's address, so a copied or moved cursor would carry a callback
    // that still writes to the first one's Lines.
    SetLogMessageCallback({[this](void*, const std::string& text) { Lines.push_back(text); }, nullptr});
}

TDataFile& TTestCursor::TableDataFile() {
    throw std::logic_error("a log-only cursor has no table");
}

TBlobFile& TTestCursor::TableBlobFile() {
    throw std::logic_error("a log-only cursor has no table");
}

void TTestCursor::CopyIndexFileTo() {
    throw std::logic_error("a log-only cursor has no table");
}

void TTestCursor::RestoreIndexBackup(bool) {
    throw std::logic_error("a log-only cursor has no table");
}

void TTestCursor::DiscardBuffers(bool, bool) {
    throw std::logic_error("a log-only cursor has no table");
}

void TTestCursor::PurgeRecord(int32_t, std::span<const uint8_t>) {
    throw std::logic_error("a log-only cursor has no table");
}

void TTestCursor::RequestIndexSwitch(uint8_t, const ShortString&) {
    throw std::logic_error("a test cursor has no server");
}

// Throwing matters here: a quiet return would leave params unfilled and the caller would carry on
// with them.
void TTestCursor::RequestTextIndexParams(TTextIndexParams&) {
    throw std::logic_error("a test cursor has no server");
}

void TTestCursor::RequestIndexAdd(const TIndexDescriptor&, bool, const std::function<void()>&) {
    throw std::logic_error("a test cursor has no server");
}

void TTestCursor::RequestIndexDelete(const ShortString*, const std::function<void()>&) {
    throw std::logic_error("a test cursor has no server");
}

// Likewise, returning would leave the caller with a buffer that was never filled.
void TTestCursor::RequestOpenBlob(int16_t, std::span<uint8_t>, const TBlobOpenOptions&, TBlobBuffer&) {
    throw std::logic_error("a test cursor has no server");
}

void TTestCursor::RequestFreeBlob(int16_t, std::span<const uint8_t>, bool) {
    throw std::logic_error("a test cursor has no server");
}

void TTestCursor::RequestFreeAllBlobs(TBlobsToFree) {
    throw std::logic_error("a test cursor has no server");
}

}  // namespace zeltra::fixtures
