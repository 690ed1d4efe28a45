#pragma once
// The report snapshot (".ndr"): the recorded pages in a versioned binary
// format of our own, little-endian throughout.
//
//   header  magic "HVNDR\r\n\x1a", u32 version, u32 page count, u64 index offset
//   pages   one body per page, back to back from the end of the header
//   index   per page u64 offset and u32 length; it ends the stream
//
// A page body: f64 width, f64 height, u32 item count, then each item as a
// kind byte and its fields (see snapshot_format.cpp). Texts are UTF-8 with a
// length before them; images are PNG.
//
// The reader trusts nothing: every count and length is checked against the
// bytes that back it and against the fixed limits below before anything is
// allocated, so a damaged or hostile file ends in ESnapshotError, never in a
// crash, a hang or an allocation beyond the file's own size.
#include <cstdint>
#include <vector>

#include "platform/report/report_page.h"
#include "platform/report/snapshot_stream.h"

namespace report {

inline constexpr uint32_t SnapshotVersion = 1;
inline constexpr uint32_t HeaderSize = 24;
inline constexpr uint32_t IndexEntrySize = 12;

struct TSnapshotLimits {
    static constexpr uint32_t MaxPages = 100000;
    static constexpr uint32_t MaxPageBytes = 64u << 20;
    static constexpr uint32_t MaxTextBytes = 64u << 10;
    static constexpr uint32_t MaxFontNameBytes = 255;
    static constexpr uint32_t MaxImageBytes = 32u << 20;
    static constexpr double MaxCoordinate = 1000;  // inches, either sign
    static constexpr double MaxPageSide = 100;
    static constexpr double MaxFontSize = 500;  // points
    static constexpr double MaxPenWidth = 1;    // inch
};

// Writes pages one at a time into an empty stream; Finish adds the index and
// completes the header. A stream left unfinished reads as damaged.
class TSnapshotWriter {
public:
    explicit TSnapshotWriter(TSnapshotStream& stream);
    void AddPage(const TReportPage& page);
    void Finish();
    uint32_t PageCount() const { return static_cast<uint32_t>(index_.size()); }

private:
    struct TIndexEntry {
        uint64_t Offset;
        uint32_t Length;
    };
    TSnapshotStream& stream_;
    uint64_t end_ = HeaderSize;
    std::vector<TIndexEntry> index_;
};

// Checks the header and the index at once; pages are read on demand.
class TSnapshotReader {
public:
    explicit TSnapshotReader(const TSnapshotStream& stream);
    uint32_t PageCount() const { return static_cast<uint32_t>(offsets_.size()); }
    // pageIndex from 0.
    TReportPage ReadPage(uint32_t pageIndex) const;
    std::vector<TReportPage> ReadAllPages() const;

private:
    const TSnapshotStream& stream_;
    std::vector<uint64_t> offsets_;
    std::vector<uint32_t> lengths_;
};

}  // namespace report
