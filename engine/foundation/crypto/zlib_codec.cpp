#include "engine/foundation/crypto/zlib_codec.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace zeltra {
namespace {

constexpr std::size_t kCompressGrowth = 256;
constexpr std::size_t kDecompressGrowth = 65536;
// No deflate stream expands to more than this many times its own size: the
// longest match (258 bytes) costs at least two bits.
constexpr std::size_t kMaxInflateRatio = 1032;

// zlib counts in 32-bit units; larger buffers are out of the engine's range.
bool FitsZlib(std::size_t size) {
    return size <= std::numeric_limits<uInt>::max();
}

void PointOutput(z_stream& stream, std::vector<uint8_t>& output, std::size_t produced) {
    stream.next_out = output.data() + produced;
    stream.avail_out = static_cast<uInt>(output.size() - produced);
}

// A deflate stream kept per thread: setting one up allocates and clears about
// 256 KB, which costs more than compressing a typical message. A reset stream
// compresses exactly like a new one.
class TDeflater {
public:
    TDeflater() = default;
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;
    ~TDeflater() { Release(); }

    z_stream* Ready(int level) {
        if (ready_ && level == level_ && deflateReset(&stream_) == Z_OK) return &stream_;
        Release();
        if (deflateInit2(&stream_, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
        ready_ = true;
        level_ = level;
        return &stream_;
    }

private:
    void Release() {
        if (ready_) deflateEnd(&stream_);
        stream_ = z_stream{};
        ready_ = false;
    }

    z_stream stream_{};
    bool ready_ = false;
    int level_ = 0;
};

}  // namespace

std::optional<std::vector<uint8_t>> ZlibCompress(std::span<const uint8_t> input, int level) {
    if (!FitsZlib(input.size() + input.size() / 10 + kCompressGrowth)) return std::nullopt;
    thread_local TDeflater deflater;
    z_stream* deflating = deflater.Ready(level);
    if (deflating == nullptr) return std::nullopt;
    z_stream& stream = *deflating;
    std::size_t start = input.size() + input.size() / 10 + 12;
    start = (start + kCompressGrowth - 1) / kCompressGrowth * kCompressGrowth;
    std::vector<uint8_t> output(start);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    PointOutput(stream, output, 0);
    int result;
    while ((result = deflate(&stream, Z_FINISH)) == Z_OK ||
           (result == Z_BUF_ERROR && stream.avail_out == 0)) {
        const std::size_t produced = output.size() - stream.avail_out;
        if (!FitsZlib(output.size() + kCompressGrowth)) break;
        output.resize(output.size() + kCompressGrowth);
        PointOutput(stream, output, produced);
    }
    if (result != Z_STREAM_END) return std::nullopt;
    output.resize(stream.total_out);
    return output;
}

std::optional<std::vector<uint8_t>> ZlibDecompress(std::span<const uint8_t> input, std::size_t maxOutBytes) {
    if (!FitsZlib(input.size())) return std::nullopt;
    // One byte past the limit tells a stream that ends at the limit from one that goes on.
    const std::size_t capacity = std::min(maxOutBytes, std::numeric_limits<std::size_t>::max() - 1) + 1;
    // The room is taken once, up to the limit or what the input can expand
    // to, and the output grows into it in steps. Growing by reallocation
    // would hold the old and the new buffer at once (and a doubling vector
    // even passes the limit), so the peak would be about twice the limit.
    const std::size_t room = std::min(
        {capacity, input.size() * kMaxInflateRatio + 1, std::size_t{std::numeric_limits<uInt>::max()}});
    std::vector<uint8_t> output;
    output.reserve(room);
    output.resize(std::min(kDecompressGrowth, room));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    PointOutput(stream, output, 0);
    int result;
    while ((result = inflate(&stream, Z_NO_FLUSH)) == Z_OK || result == Z_BUF_ERROR) {
        // Room left after a pass means the input ran out before the stream ended.
        if (stream.avail_out != 0 || output.size() >= capacity) break;
        const std::size_t produced = output.size();
        const std::size_t grown = std::min(produced + kDecompressGrowth, capacity);
        if (!FitsZlib(grown)) break;
        output.resize(grown);
        PointOutput(stream, output, produced);
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END || stream.total_out > maxOutBytes) return std::nullopt;
    output.resize(stream.total_out);
    // An output that uses less than half its room moves into a buffer of its
    // own size; both together still take no more than the room did.
    if (output.capacity() - output.size() > output.size()) output.shrink_to_fit();
    return output;
}

}  // namespace zeltra
