#pragma once
// Two ends of one TCP connection on 127.0.0.1 (ephemeral port), and a peer
// that scripts raw bytes onto a connection.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/crypto/md5.h"
#include "engine/wire/wire_socket.h"

namespace zeltra::testing {

struct TLoopbackPair {
    TWireSocket Client;
    TWireSocket Server;
};
TLoopbackPair MakeLoopbackPair();

// Sends every byte or fails the test.
void SendAll(TWireSocket& socket, std::span<const uint8_t> bytes);
// A raw header: digest, total, compression byte, code, payload length.
std::vector<uint8_t> RawHeader(const TMD5Digest& digest, int32_t total, uint8_t compression, uint16_t code,
                               int32_t payloadLength);
// True once the peer has closed the connection (within a generous bound);
// bytes it sent before closing are read and dropped.
bool PeerCloses(TWireSocket& socket);

}  // namespace zeltra::testing
