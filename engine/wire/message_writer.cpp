/*
 * Builds a message in one reusable buffer, with room kept at the front for a header that can only
 * be filled in last. Begin starts a message, WriteParam appends to it, and Finish turns the same
 * buffer into the wire form. Parameters belong between Begin and Finish, because afterwards the
 * buffer may hold compressed or enciphered bytes.
 */
#include "engine/wire/message_writer.h"

#include <cstring>
#include <limits>

#include "engine/foundation/core/data_engine.h"
#include "engine/wire/wire_buffer.h"
#include "engine/wire/wire_cipher.h"

namespace zeltra {

void TMessageWriter::Begin(uint16_t code) {
    code_ = code;
    writePosition_ = wire_header::kSize;
    total_ = 0;
    GrowWireBuffer(buffer_, wire_header::kSize);
}

void TMessageWriter::WriteParam(std::span<const uint8_t> bytes) {
    // A message must stay within what its int32 total can say.
    if (bytes.size() > std::numeric_limits<int32_t>::max() - 8 - 4 - writePosition_)
        engine_->RaiseError(ZELTRA_COMPRESS);
    GrowWireBuffer(buffer_, writePosition_ + 4 + bytes.size());
    // The length is stored for an empty parameter too, so the reader still finds it in its place.
    // Three bytes of data take 7 in the buffer.
    rtl::StoreLE<int32_t>(buffer_.data() + writePosition_, static_cast<int32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(buffer_.data() + writePosition_ + 4, bytes.data(), bytes.size());
    writePosition_ += 4 + bytes.size();
}

std::span<const uint8_t> TMessageWriter::Finish(const TFramingOptions& options) {
    std::size_t payloadLength = PayloadLength();
    const uint8_t level = ChooseCompressionLevel(options.PeerVersion, options.Level, payloadLength);
    if (level != 0) {
        std::vector<uint8_t> compressed = engine_->CompressBuffer(
            std::span<const uint8_t>(buffer_.data() + wire_header::kSize, payloadLength), level);
        payloadLength = compressed.size();
        // The compressed bytes can outnumber the original ones, so room is made before they are
        // copied back.
        GrowWireBuffer(buffer_, wire_header::kSize + payloadLength);
        std::memcpy(buffer_.data() + wire_header::kSize, compressed.data(), payloadLength);
    }
    total_ = PaddedTotal(payloadLength);
    // Cut to the payload first, so the filler comes out as fresh zeros.
    buffer_.resize(wire_header::kSize + payloadLength);
    GrowWireBuffer(buffer_, total_);
    // Total counts the filler and PayloadLength does not, which tells the two apart.
    header_ = TWireHeader{.Digest = engine_->SignatureDigest(),
                          .Total = static_cast<int32_t>(total_),
                          .Compression = MakeCompressionByte(level, options.Level),
                          .Code = code_,
                          .PayloadLength = static_cast<int32_t>(payloadLength)};
    WriteWireHeader(header_, buffer_);
    // Encryption comes last, over the finished header and filler; header_ keeps the readable copy.
    if (options.Cipher != nullptr) options.Cipher->Encrypt({buffer_.data(), total_});
    writePosition_ = wire_header::kSize + payloadLength;
    return Message();
}

void TMessageWriter::Shrink() {
    ShrinkWireBuffer(buffer_);
    writePosition_ = wire_header::kSize;
    // With a total of 0, Message answers an empty span instead of bytes that may be gone.
    total_ = 0;
}

}  // namespace zeltra
