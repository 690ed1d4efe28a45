/*
 * Carries each connection on two threads, one per direction, started by an acceptor thread that
 * pairs the client with a server socket of its own. Client bytes are gathered into whole messages,
 * recorded and then forwarded, while replies pass back in whatever chunks arrive. The recorded
 * messages, the list of links and the armed request codes share one lock. A code is cleared by the
 * first request that matches it, on whichever connection, so it has to be armed before that
 * request is sent.
 */
#include "server/support/recording_proxy.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "engine/wire/wire_format.h"
#include "platform/rtl/endian.h"

namespace zeltra::testing {

using namespace std::chrono_literals;

uint16_t TRecordingProxy::TMessage::ClearCode() const {
    return rtl::LoadLE<uint16_t>(Bytes.data() + wire_header::kCode);
}

TRecordingProxy::TRecordingProxy(uint16_t serverPort) : serverPort_(serverPort) {
    acceptor_ = std::thread([this] { Accept(); });
}

// The acceptor is joined first, so no link can be added once CutAll has closed the sockets that
// the pumps wait on. ToServer is joined before ToClient is looked at, because CutBeforeEnd may
// join ToClient from that thread.
TRecordingProxy::~TRecordingProxy() {
    stopping_ = true;
    acceptor_.join();
    CutAll();
    for (auto& link : links_) {
        link->ToServer.join();
        if (link->ToClient.joinable()) link->ToClient.join();
    }
}

void TRecordingProxy::Accept() {
    while (!stopping_) {
        std::optional<TWireSocket> client = listener_.Accept(50ms);
        if (!client) continue;
        int error = 0;
        std::optional<TWireSocket> server = ConnectWireSocket("127.0.0.1", serverPort_, error);
        if (!server) throw std::runtime_error("the proxy cannot reach the server");
        std::lock_guard guard(lock_);
        auto link = std::make_unique<TLink>();
        link->Number = static_cast<int>(links_.size());
        link->Client = std::move(*client);
        link->Server = std::move(*server);
        // The link lives on the heap, so this reference stays good for both threads when links_
        // grows.
        TLink& started = *link;
        links_.push_back(std::move(link));
        started.ToServer = std::thread([this, &started] { PumpToServer(started); });
        started.ToClient = std::thread([this, &started] { PumpToClient(started); });
    }
}

namespace {

bool SendAll(TWireSocket& socket, const uint8_t* data, std::size_t size) {
    // SendBuf may take only part: if 4 of 10 bytes go, the next call starts at byte 4.
    for (std::size_t sent = 0; sent < size;) {
        const std::size_t done = socket.SendBuf(data + sent, size - sent);
        if (done == 0) return false;
        sent += done;
    }
    return true;
}

}  // namespace

void TRecordingProxy::PumpToServer(TLink& link) {
    std::vector<uint8_t> pending;
    uint8_t buffer[65536];
    for (;;) {
        const std::size_t received = link.Client.ReceiveBuf(buffer, sizeof buffer);
        if (received == 0) break;
        pending.insert(pending.end(), buffer, buffer + received);
        // One read may bring several messages or a piece of one; an unfinished rest stays in
        // pending for the next read.
        while (pending.size() >= wire_header::kCompression) {
            if (CutBeforeEnd(link, pending)) return;
            const uint32_t total = rtl::LoadLE<uint32_t>(pending.data() + wire_header::kTotal);
            if (pending.size() < total) break;
            std::vector<uint8_t> message(pending.begin(), pending.begin() + total);
            pending.erase(pending.begin(), pending.begin() + total);
            bool cut = false;
            bool swallowed = false;
            {
                std::lock_guard guard(lock_);
                TMessage recorded{link.Number, message};
                cut = cutAfter_ && recorded.ClearCode() == *cutAfter_;
                if (cut) {
                    cutAfter_.reset();
                    // Set before the request is forwarded, so its reply cannot slip through to the
                    // client.
                    link.DropReplies = true;
                }
                swallowed = swallow_ && recorded.ClearCode() == *swallow_;
                if (swallowed) swallow_.reset();
                messages_.push_back(std::move(recorded));
                changed_.notify_all();
            }
            if (!swallowed) SendAll(link.Server, message.data(), message.size());
            if (cut) {
                link.Client.Close();
                link.Server.Close();
            }
        }
    }
    link.Server.Close();
}

bool TRecordingProxy::CutBeforeEnd(TLink& link, const std::vector<uint8_t>& pending) {
    if (pending.size() < wire_header::kCode + sizeof(uint16_t)) return false;
    {
        std::lock_guard guard(lock_);
        if (!cutBefore_ || rtl::LoadLE<uint16_t>(pending.data() + wire_header::kCode) != *cutBefore_)
            return false;
        cutBefore_.reset();
        messages_.push_back({link.Number, pending});
        changed_.notify_all();
    }
    const uint32_t total = rtl::LoadLE<uint32_t>(pending.data() + wire_header::kTotal);
    // With a total of 100, 40 bytes received are all sent, but of a full 100 only 99 are.
    SendAll(link.Server, pending.data(), std::min<std::size_t>(pending.size(), total - 1));
    link.DropReplies = true;
    // This also ends PumpToClient's wait on the server, without which the join below would not
    // return.
    link.Server.Close();
    // Once nothing else uses the client's socket it is closed with the
    // request's rest unread: the client's send fails instead of waiting for
    // a reader that never comes.
    link.ToClient.join();
    link.Client = TWireSocket();
    return true;
}

void TRecordingProxy::PumpToClient(TLink& link) {
    uint8_t buffer[65536];
    for (;;) {
        const std::size_t received = link.Server.ReceiveBuf(buffer, sizeof buffer);
        // The flag is tested after the read, so a chunk that arrived once it was set is dropped.
        if (received == 0 || link.DropReplies) break;
        if (!SendAll(link.Client, buffer, received)) break;
    }
    link.Client.Close();
}

std::vector<TRecordingProxy::TMessage> TRecordingProxy::Messages() {
    std::lock_guard guard(lock_);
    return messages_;
}

// Counts messages since the proxy started, over all connections, including swallowed and partly
// sent ones. A message is counted just before it is forwarded, so the server may not have it yet.
// Returns false if the count is not reached in time.
bool TRecordingProxy::WaitForMessages(std::size_t count) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, 60s, [&] { return messages_.size() >= count; });
}

void TRecordingProxy::CutAfterRequest(uint16_t code) {
    std::lock_guard guard(lock_);
    cutAfter_ = code;
}

void TRecordingProxy::CutBeforeLastByte(uint16_t code) {
    std::lock_guard guard(lock_);
    cutBefore_ = code;
}

void TRecordingProxy::SwallowRequest(uint16_t code) {
    std::lock_guard guard(lock_);
    swallow_ = code;
}

void TRecordingProxy::CutAll() {
    std::lock_guard guard(lock_);
    for (auto& link : links_) {
        link->Client.Close();
        link->Server.Close();
    }
}

}  // namespace zeltra::testing
