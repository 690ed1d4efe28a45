/*
 * Collects one framed message from a socket in three stages: up to the total field, up to the end
 * of the prefix, then up to the announced total. Receive picks the stage from received_ and
 * total_, which survive a time-out, so the next call goes on where the last one stopped. ReadUpTo
 * does the waiting and reading for each stage.
 */
#include "engine/wire/message_receiver.h"

#include <algorithm>

#include "engine/foundation/core/data_engine.h"
#include "engine/wire/wire_buffer.h"
#include "engine/wire/wire_socket.h"
#include "platform/rtl/endian.h"

namespace zeltra {

void TMessageReceiver::Reset() {
    received_ = 0;
    total_ = 0;
    message_.clear();
}

void TMessageReceiver::Shrink() {
    // Once a message is begun, its bytes must stay for the next Receive to go on with.
    if (received_ == 0) ShrinkWireBuffer(message_);
}

bool TMessageReceiver::AcceptsDigest() const {
    TMD5Digest digest;
    std::copy_n(message_.begin() + wire_header::kDigest, digest.size(), digest.begin());
    return engine_->AcceptsSignatureDigest(digest);
}

bool TMessageReceiver::AcceptsTotal(const TReceiveRules& rules) {
    const int32_t total = rtl::LoadLE<int32_t>(message_.data() + wire_header::kTotal);
    if (!IsAcceptableTotal(total, rules.MaxMessageSize)) return false;
    total_ = static_cast<std::size_t>(total);
    return true;
}

TReceiveResult TMessageReceiver::ReadUpTo(TWireSocket& socket, const TReceiveRules& rules, std::size_t size) {
    while (received_ < size) {
        auto wait = rules.Wait;
        if (rules.WholeWithinWait && received_ > 0) {
            // What is left of the wait, counted from the first byte: 1,000 ms into a 300,000 ms
            // wait leaves 299,000. Less than a whole millisecond rounds down to 0 and fails.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                firstByte_ + rules.Wait - std::chrono::steady_clock::now());
            if (left.count() <= 0) return TReceiveResult::Failed;
            wait = left;
        }
        if (!socket.WaitForData(wait)) {
            if (!socket.IsConnected()) return TReceiveResult::Failed;
            if (rules.WholeWithinWait && received_ > 0) return TReceiveResult::Failed;
            return TReceiveResult::TimedOut;
        }
        if (received_ == 0) {
            firstByte_ = std::chrono::steady_clock::now();
            if (rules.Progress) rules.Progress(0, 0);
        }
        const std::size_t piece = std::min(size - received_, kWireChunkSize);
        // The buffer grows by one piece and is cut back after the read, so its size matches
        // received_ even when fewer bytes came.
        GrowWireBuffer(message_, received_ + piece, size);
        const std::size_t got = socket.ReceiveBuf(message_.data() + received_, piece);
        if (got == 0) return TReceiveResult::Failed;
        received_ += got;
        message_.resize(received_);
        if (total_ != 0 && rules.Progress) rules.Progress(received_, total_);
    }
    return TReceiveResult::Received;
}

TReceiveResult TMessageReceiver::Receive(TWireSocket& socket, const TReceiveRules& rules) {
    if (received_ == 0) message_.clear();
    // The digest is judged as soon as it is in, before anything else is waited for.
    TReceiveResult result = TReceiveResult::Received;
    // With more bytes than this, a resumed message has already passed the digest check, since a
    // refused digest sets received_ back to 0.
    if (received_ < wire_header::kTotal) {
        result = ReadUpTo(socket, rules, wire_header::kTotal);
        if (result == TReceiveResult::Received && !AcceptsDigest()) result = TReceiveResult::Failed;
    }
    if (result == TReceiveResult::Received && total_ == 0) {
        result = ReadUpTo(socket, rules, kWirePrefixSize);
        if (result == TReceiveResult::Received && !AcceptsTotal(rules)) result = TReceiveResult::Failed;
    }
    if (result == TReceiveResult::Received) result = ReadUpTo(socket, rules, total_);
    // A time-out leaves before the counters are cleared, which is what lets the message be
    // resumed.
    if (result == TReceiveResult::TimedOut) return result;
    const bool whole = result == TReceiveResult::Received;
    // The counters start over for the next message, while a whole one stays in message_ until the
    // next Receive clears it.
    received_ = 0;
    total_ = 0;
    if (!whole) message_.clear();
    return result;
}

}  // namespace zeltra
