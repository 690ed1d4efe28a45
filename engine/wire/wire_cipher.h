#pragma once
// The cipher of one connection. Each side keys its own context from the wire
// key, so no cipher state is shared between connections or threads.
#include <memory>
#include <span>
#include <string_view>

#include "engine/foundation/crypto/md5.h"

namespace zeltra {

class TCryptoContext;
class TDataEngine;

// The wire key of a password: its MD5 digest.
inline TMD5Digest WireKeyOf(std::string_view password) {
    return MD5DigestOfText(password);
}

class TWireCipher {
public:
    TWireCipher(TDataEngine& engine, const TMD5Digest& key);
    ~TWireCipher();
    TWireCipher(const TWireCipher&) = delete;
    TWireCipher& operator=(const TWireCipher&) = delete;

    // A whole message, in place: the whole 8-byte blocks from offset 20; the
    // digest and the total stay clear for the receiver, and so does the
    // 4-byte tail a padded total leaves.
    void Encrypt(std::span<uint8_t> message);
    void Decrypt(std::span<uint8_t> message);
    // A block of its own (the login block): its whole 8-byte blocks, in place.
    void EncryptBlock(std::span<uint8_t> block);
    void DecryptBlock(std::span<uint8_t> block);

private:
    TDataEngine& engine_;
    std::unique_ptr<TCryptoContext> context_;
};

}  // namespace zeltra
