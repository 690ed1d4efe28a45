/*
 * Applies the engine's cipher in place with a context built once from the key; whole-message calls
 * skip the clear prefix, block calls do not.
 */
#include "engine/wire/wire_cipher.h"

#include "engine/foundation/core/data_engine.h"
#include "engine/wire/wire_format.h"

namespace zeltra {

TWireCipher::TWireCipher(TDataEngine& engine, const TMD5Digest& key) : engine_(engine) {
    int32_t contextBytes = 0;
    context_ = engine_.CryptoInit(key, contextBytes);
}

// Defined here because unique_ptr needs the complete TCryptoContext to delete it, and the header
// only declares it.
TWireCipher::~TWireCipher() = default;

void TWireCipher::Encrypt(std::span<uint8_t> message) {
    if (message.size() > kWirePrefixSize) engine_.EncryptBuffer(*context_, message.subspan(kWirePrefixSize));
}

void TWireCipher::Decrypt(std::span<uint8_t> message) {
    if (message.size() > kWirePrefixSize) engine_.DecryptBuffer(*context_, message.subspan(kWirePrefixSize));
}

void TWireCipher::EncryptBlock(std::span<uint8_t> block) {
    engine_.EncryptBuffer(*context_, block);
}

void TWireCipher::DecryptBlock(std::span<uint8_t> block) {
    engine_.DecryptBuffer(*context_, block);
}

}  // namespace zeltra
