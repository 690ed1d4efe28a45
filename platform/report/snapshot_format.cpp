/*
 * Stores report pages in a binary stream and reads them back, checking what it reads. The stream
 * holds a header, the page bodies back to back and an index of their offsets and lengths. The
 * writer appends bodies through AddPage, and Finish adds the index and then completes the header,
 * so a snapshot without Finish is refused. The reader checks header and index when it is opened,
 * but decodes a body only when that page is asked for, so damage inside a page shows up in
 * ReadPage. Each Encode and its Decode counterpart must agree on the order and width of the
 * fields.
 */
#include "platform/report/snapshot_format.h"

#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

#include "platform/report/report_errors.h"
#include "platform/rtl/endian.h"

namespace report {

namespace {

constexpr std::array<uint8_t, 8> Magic{'H', 'V', 'N', 'D', 'R', '\r', '\n', 0x1A};

// These values are stored in the snapshot as the first byte of each item, so changing one makes
// existing snapshots unreadable.
enum TItemKind : uint8_t { ikText = 1, ikLine = 2, ikBox = 3, ikShade = 4, ikImage = 5 };

// The fewest bytes an item can take (a shade: kind, four coordinates, percent);
// item counts are checked against it before the item list is allocated.
constexpr uint32_t MinItemBytes = 1 + 4 * 8 + 1;
// Width, height and item count: the 20 bytes of a page without items.
constexpr uint32_t MinPageBytes = 8 + 8 + 4;

[[noreturn]] void Damaged(const std::string& what) {
    throw ESnapshotError("The report snapshot is damaged: " + what);
}

// ---- writing ----

class TByteSink {
public:
    // The type of the argument decides how many bytes are written, so callers cast sizes to the
    // width the reader expects. Little-endian order keeps snapshots the same on every machine.
    template <typename T>
    void Put(T value) {
        uint8_t raw[sizeof(T)];
        rtl::StoreLE(raw, value);
        bytes_.insert(bytes_.end(), raw, raw + sizeof(T));
    }
    void PutBytes(std::span<const uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    void PutText32(const std::string& text) {
        Put(static_cast<uint32_t>(text.size()));
        PutBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    }
    void PutRect(double left, double top, double right, double bottom) {
        Put(left);
        Put(top);
        Put(right);
        Put(bottom);
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// One overload per item type of TPageItem; AddPage picks it through std::visit, so a new item type
// needs an overload here, a kind and a case in DecodeItem.
void Encode(TByteSink& sink, const TTextRun& run) {
    // Checked before anything is put, since the name's length is stored in one byte and the reader
    // refuses texts above the same limit.
    if (run.FontName.size() > TSnapshotLimits::MaxFontNameBytes ||
        run.Text.size() > TSnapshotLimits::MaxTextBytes)
        throw ESnapshotError("A text of the report is too long to be recorded");
    sink.Put<uint8_t>(ikText);
    sink.Put(run.X);
    sink.Put(run.Y);
    sink.Put(static_cast<uint8_t>(run.FontName.size()));
    sink.PutBytes({reinterpret_cast<const uint8_t*>(run.FontName.data()), run.FontName.size()});
    sink.Put(run.FontSize);
    sink.Put(run.Style);
    sink.Put(run.Color);
    sink.PutText32(run.Text);
}

void Encode(TByteSink& sink, const TLineItem& line) {
    sink.Put<uint8_t>(ikLine);
    sink.PutRect(line.X1, line.Y1, line.X2, line.Y2);
    sink.Put(line.Width);
    sink.Put(line.Color);
}

void Encode(TByteSink& sink, const TBoxItem& box) {
    sink.Put<uint8_t>(ikBox);
    sink.PutRect(box.Left, box.Top, box.Right, box.Bottom);
    // The four pen widths go out in the order left, top, right, bottom, which DecodeBox repeats.
    sink.PutRect(box.LeftWidth, box.TopWidth, box.RightWidth, box.BottomWidth);
}

void Encode(TByteSink& sink, const TShadeItem& shade) {
    sink.Put<uint8_t>(ikShade);
    sink.PutRect(shade.Left, shade.Top, shade.Right, shade.Bottom);
    sink.Put(shade.Percent);
}

void Encode(TByteSink& sink, const TImageItem& image) {
    if (image.Png.size() > TSnapshotLimits::MaxImageBytes)
        throw ESnapshotError("An image of the report is too large to be recorded");
    sink.Put<uint8_t>(ikImage);
    sink.PutRect(image.Left, image.Top, image.Right, image.Bottom);
    sink.Put(static_cast<uint32_t>(image.Png.size()));
    sink.PutBytes(image.Png);
}

// ---- reading ----

class TByteSource {
public:
    explicit TByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t Remaining() const { return bytes_.size() - position_; }

    template <typename T>
    T Get() {
        Need(sizeof(T));
        const T value = rtl::LoadLE<T>(bytes_.data() + position_);
        position_ += sizeof(T);
        return value;
    }
    std::span<const uint8_t> GetBytes(size_t length) {
        Need(length);
        const auto part = bytes_.subspan(position_, length);
        position_ += length;
        return part;
    }
    std::string GetText(size_t length) {
        const auto part = GetBytes(length);
        return std::string(reinterpret_cast<const char*>(part.data()), part.size());
    }
    // The range is inclusive. NaN compares false with both bounds, so it needs the separate test
    // for finite values.
    double GetNumber(double lowest, double highest, const char* what) {
        const double value = Get<double>();
        if (!std::isfinite(value) || value < lowest || value > highest) Damaged(std::string("a bad ") + what);
        return value;
    }
    double GetCoordinate() {
        return GetNumber(-TSnapshotLimits::MaxCoordinate, TSnapshotLimits::MaxCoordinate, "position");
    }
    // Only resolved RGB values are accepted; a set high byte, as in a system colour, counts as
    // damage.
    uint32_t GetColor() {
        const auto color = Get<uint32_t>();
        if (color > 0xFFFFFF) Damaged("a bad colour");
        return color;
    }

private:
    // Compared with what remains rather than by adding to the position, so a huge length from the
    // file cannot overflow.
    void Need(size_t length) const {
        if (length > Remaining()) Damaged("a page ends inside an item");
    }
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

template <typename TRect>
void DecodeRect(TByteSource& source, TRect& rect) {
    rect.Left = source.GetCoordinate();
    rect.Top = source.GetCoordinate();
    rect.Right = source.GetCoordinate();
    rect.Bottom = source.GetCoordinate();
    // Equal edges are allowed, so a rectangle may have no width or height.
    if (rect.Left > rect.Right || rect.Top > rect.Bottom) Damaged("a rectangle with negative size");
}

TTextRun DecodeText(TByteSource& source) {
    TTextRun run;
    run.X = source.GetCoordinate();
    run.Y = source.GetCoordinate();
    run.FontName = source.GetText(source.Get<uint8_t>());
    run.FontSize = source.GetNumber(0.01, TSnapshotLimits::MaxFontSize, "font size");
    run.Style = source.Get<uint8_t>();
    // Bits outside the four known styles are refused rather than ignored: 16 is damage, while 3 is
    // bold and italic.
    if ((run.Style & ~AllFontStyles) != 0) Damaged("a bad font style");
    run.Color = source.GetColor();
    const auto length = source.Get<uint32_t>();
    // The limit is tested before the text is copied; GetText then checks that the page holds that
    // many bytes.
    if (length > TSnapshotLimits::MaxTextBytes) Damaged("a text that is too long");
    run.Text = source.GetText(length);
    return run;
}

TLineItem DecodeLine(TByteSource& source) {
    TLineItem line;
    line.X1 = source.GetCoordinate();
    line.Y1 = source.GetCoordinate();
    line.X2 = source.GetCoordinate();
    line.Y2 = source.GetCoordinate();
    line.Width = source.GetNumber(0, TSnapshotLimits::MaxPenWidth, "pen width");
    line.Color = source.GetColor();
    return line;
}

TBoxItem DecodeBox(TByteSource& source) {
    TBoxItem box;
    DecodeRect(source, box);
    for (double* width : {&box.LeftWidth, &box.TopWidth, &box.RightWidth, &box.BottomWidth})
        *width = source.GetNumber(0, TSnapshotLimits::MaxPenWidth, "pen width");
    return box;
}

TShadeItem DecodeShade(TByteSource& source) {
    TShadeItem shade;
    DecodeRect(source, shade);
    shade.Percent = source.Get<uint8_t>();
    if (shade.Percent > 100) Damaged("a shade above 100 percent");
    return shade;
}

TImageItem DecodeImage(TByteSource& source) {
    TImageItem image;
    DecodeRect(source, image);
    const auto length = source.Get<uint32_t>();
    if (length > TSnapshotLimits::MaxImageBytes) Damaged("an image that is too large");
    const auto png = source.GetBytes(length);
    image.Png.assign(png.begin(), png.end());
    return image;
}

TPageItem DecodeItem(TByteSource& source) {
    switch (source.Get<uint8_t>()) {
        case ikText:
            return DecodeText(source);
        case ikLine:
            return DecodeLine(source);
        case ikBox:
            return DecodeBox(source);
        case ikShade:
            return DecodeShade(source);
        case ikImage:
            return DecodeImage(source);
        default:
            // Items carry no length of their own, so an unknown kind cannot be skipped.
            Damaged("an unknown item");
    }
}

TReportPage DecodePage(std::span<const uint8_t> body) {
    TByteSource source(body);
    TReportPage page;
    page.Width = source.GetNumber(1, TSnapshotLimits::MaxPageSide, "page size");
    page.Height = source.GetNumber(1, TSnapshotLimits::MaxPageSide, "page size");
    const auto count = source.Get<uint32_t>();
    // With 340 bytes left at most 10 items of 34 bytes fit, so a count of 11 is refused before
    // memory is reserved for it. Dividing avoids the overflow that multiplying the count could
    // cause.
    if (count > source.Remaining() / MinItemBytes) Damaged("more items than the page holds");
    page.Items.reserve(count);
    for (uint32_t i = 0; i < count; ++i) page.Items.push_back(DecodeItem(source));
    // The items must use up the body exactly; leftover bytes mean that count and content disagree.
    if (source.Remaining() != 0) Damaged("bytes after the last item of a page");
    return page;
}

}  // namespace

TSnapshotWriter::TSnapshotWriter(TSnapshotStream& stream) : stream_(stream) {
    if (stream_.Size() != 0)
        throw ESnapshotError("A report snapshot is written into a stream that is not empty");
    // A zero index offset marks the snapshot as unfinished until Finish.
    TByteSink header;
    // The order is magic, version, page count, index offset. Finish overwrites the last two in
    // place.
    header.PutBytes(Magic);
    header.Put(SnapshotVersion);
    header.Put(uint32_t{0});
    header.Put(uint64_t{0});
    stream_.WriteAt(0, header.Bytes());
}

void TSnapshotWriter::AddPage(const TReportPage& page) {
    if (index_.size() >= TSnapshotLimits::MaxPages) throw ESnapshotError("The report has too many pages");
    // The page is encoded in memory first, so one that breaks a limit throws before the stream is
    // touched, and the pages recorded earlier stay intact.
    TByteSink sink;
    sink.Put(page.Width);
    sink.Put(page.Height);
    sink.Put(static_cast<uint32_t>(page.Items.size()));
    for (const auto& item : page.Items) std::visit([&sink](const auto& each) { Encode(sink, each); }, item);
    if (sink.Bytes().size() > TSnapshotLimits::MaxPageBytes)
        throw ESnapshotError("A page of the report is too large to be recorded");
    stream_.WriteAt(end_, sink.Bytes());
    // Recorded only after the write succeeded; if it throws, neither the index nor the end moves.
    index_.push_back({end_, static_cast<uint32_t>(sink.Bytes().size())});
    end_ += sink.Bytes().size();
}

// Writes the index right behind the last page, then the page count and index offset into the
// header. The header comes last: if writing the index fails, the offset is still zero and the
// reader reports an unfinished snapshot.
void TSnapshotWriter::Finish() {
    TByteSink index;
    for (const auto& entry : index_) {
        index.Put(entry.Offset);
        index.Put(entry.Length);
    }
    stream_.WriteAt(end_, index.Bytes());
    TByteSink counts;
    counts.Put(PageCount());
    counts.Put(end_);
    // Byte 12, just past the 8 bytes of magic and the 4 of the version.
    stream_.WriteAt(Magic.size() + sizeof(uint32_t), counts.Bytes());
}

TSnapshotReader::TSnapshotReader(const TSnapshotStream& stream) : stream_(stream) {
    const uint64_t size = stream_.Size();
    if (size < HeaderSize) Damaged("it is shorter than its header");
    std::array<uint8_t, HeaderSize> raw;
    stream_.ReadAt(0, raw);
    TByteSource header(raw);
    const auto magic = header.GetBytes(Magic.size());
    // A foreign file gets its own message, as does another version below; neither is reported as
    // damage.
    if (!std::equal(magic.begin(), magic.end(), Magic.begin()))
        throw ESnapshotError("The file is not a report snapshot");
    const auto version = header.Get<uint32_t>();
    if (version != SnapshotVersion)
        throw ESnapshotError("The report snapshot has version " + std::to_string(version) +
                             ", this program reads " + std::to_string(SnapshotVersion));
    const auto count = header.Get<uint32_t>();
    const auto indexOffset = header.Get<uint64_t>();
    if (indexOffset == 0) Damaged("it was never finished");
    if (count > TSnapshotLimits::MaxPages) Damaged("too many pages");
    // The order matters: once the offset is known not to exceed the size, the subtraction cannot
    // wrap. The index must fill the rest of the stream exactly, so neither a cut nor an extended
    // file passes.
    if (indexOffset < HeaderSize || indexOffset > size ||
        size - indexOffset != uint64_t{count} * IndexEntrySize)
        Damaged("its page index does not end the file");

    // The checks above limit this buffer to the index of MaxPages pages.
    std::vector<uint8_t> rawIndex(size - indexOffset);
    stream_.ReadAt(indexOffset, rawIndex);
    TByteSource index(rawIndex);
    offsets_.reserve(count);
    lengths_.reserve(count);
    // Where the next page has to start. A first page of 100 bytes puts the second at HeaderSize +
    // 100; a gap or an overlap is damage. It never exceeds the index offset, since each length is
    // checked against the room left, so that subtraction cannot wrap either.
    uint64_t expected = HeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        const auto offset = index.Get<uint64_t>();
        const auto length = index.Get<uint32_t>();
        // Pages lie back to back between the header and the index.
        if (offset != expected || length < MinPageBytes || length > TSnapshotLimits::MaxPageBytes ||
            length > indexOffset - offset)
            Damaged("a page lies outside its place");
        offsets_.push_back(offset);
        lengths_.push_back(length);
        expected = offset + length;
    }
    // With no pages the index must follow the header directly.
    if (expected != indexOffset) Damaged("bytes between the last page and the index");
}

// The index counts from 0, while the message names the page from 1. Offset and length were checked
// on opening, so only the body itself can still prove damaged here.
TReportPage TSnapshotReader::ReadPage(uint32_t pageIndex) const {
    if (pageIndex >= PageCount())
        throw ESnapshotError("The report has no page " + std::to_string(pageIndex + 1));
    std::vector<uint8_t> body(lengths_[pageIndex]);
    stream_.ReadAt(offsets_[pageIndex], body);
    return DecodePage(body);
}

// Holds all pages in memory at once; a single damaged page makes the whole call throw.
std::vector<TReportPage> TSnapshotReader::ReadAllPages() const {
    std::vector<TReportPage> pages;
    pages.reserve(PageCount());
    for (uint32_t i = 0; i < PageCount(); ++i) pages.push_back(ReadPage(i));
    return pages;
}

}  // namespace report
