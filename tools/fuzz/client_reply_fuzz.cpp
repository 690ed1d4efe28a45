// Replies as the client receives them: up to three messages from the server
// (callbacks the reply loop answers itself, then the reply), received and
// decoded by the client's message layer, then read as an error reply, a
// list of names or any parameters. Each message is a length byte pair and
// its bytes; the first byte chooses the cipher, totals and readers. The
// server's side sends on a thread of its own while the client receives, as
// a server does: a message larger than the socket's buffers cannot wait for
// the client to start reading.
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/wire/error_fields.h"
#include "engine/wire/text_lists.h"
#include "engine/wire/wire_cipher.h"
#include "engine/wire/wire_client.h"
#include "engine/wire/wire_socket.h"
#include "platform/rtl/exceptions.h"
#include "support/fuzz_input.h"
#include "support/fuzz_target.h"
#include "support/fuzz_wire.h"

namespace zeltra::fuzz {

namespace {

// What the server side of the connection sends: the messages, then its close.
void SendAndClose(int server, bool keepTotals, TFuzzInput input) {
    for (int message = 0; message < 3 && !input.Empty(); ++message) {
        const std::size_t length = input.TakeLength();
        std::vector<uint8_t> bytes = ReceivedMessage(input.Take(length), keepTotals);
        if (bytes.empty() ||
            ::send(server, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size()))
            break;
    }
    ::shutdown(server, SHUT_WR);
}

// The server's side runs on one thread for the whole run: a thread started
// and ended per input cost more than the input itself.
class TServerSide {
public:
    TServerSide() : thread_([this] { Serve(); }) {}
    ~TServerSide() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void Start(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        work_ = std::move(work);
        changed_.notify_all();
    }

    void AwaitEnd() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !work_; });
    }

private:
    void Serve() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return stopping_ || work_; });
            if (stopping_) return;
            lock.unlock();
            work_();
            lock.lock();
            work_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> work_;
    bool stopping_ = false;
    std::thread thread_;
};

void ReadReply(TWireClient& client, uint8_t mode) {
    switch (mode % 4) {
        case 0:
            client.CheckReplyError();
            break;
        case 1:
            (void)ReadTextList(client.Reply());
            break;
        case 2:
            (void)ReadErrorFields(client.Reply(), mode & 16 ? 40800 : 43000);
            break;
        default:
            ReadEveryParameter(client.Reply(), mode);
            break;
    }
}

}  // namespace

}  // namespace zeltra::fuzz

ZELTRA_FUZZ_TARGET(client_reply) {
    using namespace zeltra;
    fuzz::TFuzzInput input(data, size);
    const uint8_t mode = input.TakeByte();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
    TWireSocket clientSocket(ends[0]);
    // The server's end: the request it is sent is never read.
    const std::unique_ptr<int, void (*)(int*)> serverEnd(&ends[1], [](int* end) { ::close(*end); });
    TWireClient client(fuzz::WireEngine(), TClientWireSettings{.RemoteTimeout = 60,
                                                               .RemoteEncryption = (mode & 1) != 0,
                                                               .MaxMessageSize = fuzz::kFuzzMessageCap,
                                                               .RemoteName = "fuzz"});
    client.SetSocket(&clientSocket);
    client.SetWireKey(WireKeyOf(fuzz::kFuzzWirePassword));
    client.SetServerVersion(43000);
    try {
        client.ResetRequest(REQUEST_GETSERVERNAME);
        client.FinishRequest();
        client.SendRequest();
    } catch (const EZELTRAEngineError&) {
        return 0;
    }
    static fuzz::TServerSide serverSide;
    serverSide.Start([&] { fuzz::SendAndClose(ends[1], (mode & 2) != 0, input); });
    try {
        uint16_t callbackType = 0;
        client.ReceiveReply(callbackType);
        fuzz::ReadReply(client, static_cast<uint8_t>(mode >> 2));
    } catch (const EZELTRAEngineError&) {
    } catch (const rtl::EAbort&) {
    }
    // Messages the client did not read end the server's sending.
    clientSocket.Close();
    serverSide.AwaitEnd();
    return 0;
}
