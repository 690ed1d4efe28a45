// The engine's cipher dispatchers: a registered hook or Blowfish in CBC mode.
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/crypto/blowfish.h"

namespace zeltra {
namespace {

// Puts the Blowfish state behind the general context type, so callers hold the same kind of object
// whether a hook or the built-in cipher made it.
class TBlowfishCryptoContext final : public TCryptoContext {
public:
    TBlowfishContext Cipher{};
};

// The reference cast throws std::bad_cast for a context of another type, so a CryptoInit hook that
// returns its own type needs the block and reset hooks registered as well.
TBlowfishContext& DefaultCipher(TCryptoContext& context) {
    return dynamic_cast<TBlowfishCryptoContext&>(context).Cipher;
}

using TBlowfishChainStep = void (*)(TBlowfishContext&, const uint8_t*, uint8_t*);

void CipherBlocks(TCryptoContext& context, std::span<uint8_t> buffer, const TCryptoBlockHook& hook,
                  TBlowfishChainStep defaultStep) {
    // Only whole blocks are ciphered: of 20 bytes the first 16 change and the last 4 stay as they
    // were.
    const std::size_t whole = buffer.size() / 8 * 8;
    if (hook) {
        for (std::size_t offset = 0; offset < whole; offset += 8) {
            hook(context, buffer.subspan(offset).first<8>());
        }
        return;
    }
    // Cast only once the hook is ruled out, since a hook's context need not hold a Blowfish state.
    TBlowfishContext& cipher = DefaultCipher(context);
    for (std::size_t offset = 0; offset < whole; offset += 8) {
        defaultStep(cipher, buffer.data() + offset, buffer.data() + offset);
    }
}

// The chain restarts after every buffer, also when a block fails, so one bad
// buffer never garbles the next.
void CipherBuffer(TDataEngine& engine, TCryptoContext& context, std::span<uint8_t> buffer,
                  const TCryptoBlockHook& hook, TBlowfishChainStep defaultStep) {
    try {
        CipherBlocks(context, buffer, hook, defaultStep);
    } catch (...) {
        engine.CryptoReset(context);
        throw;
    }
    engine.CryptoReset(context);
}

}  // namespace

std::unique_ptr<TCryptoContext> TDataEngine::CryptoInit(std::span<const uint8_t> key, int32_t& contextBytes) {
    if (hooks_.CryptoInit) return hooks_.CryptoInit(key, contextBytes);
    auto context = std::make_unique<TBlowfishCryptoContext>();
    BlowfishInit(context->Cipher, key.data(), key.size(), nullptr);
    // Reports the size of the cipher state alone, not of the object wrapped around it. With a
    // hook, setting this value is left to the hook.
    contextBytes = sizeof(TBlowfishContext);
    return context;
}

// Moves the chain on and does not restart it, unlike EncryptBuffer; a caller ciphering block by
// block calls CryptoReset between sequences.
void TDataEngine::EncryptBlock(TCryptoContext& context, std::span<uint8_t, 8> block) {
    if (hooks_.EncryptBlock)
        hooks_.EncryptBlock(context, block);
    else
        BlowfishEncryptCBC(DefaultCipher(context), block.data(), block.data());
}

void TDataEngine::DecryptBlock(TCryptoContext& context, std::span<uint8_t, 8> block) {
    if (hooks_.DecryptBlock)
        hooks_.DecryptBlock(context, block);
    else
        BlowfishDecryptCBC(DefaultCipher(context), block.data(), block.data());
}

// Only the chaining value returns to its start; the key tables stay, so the context can be used
// again without another CryptoInit.
void TDataEngine::CryptoReset(TCryptoContext& context) {
    if (hooks_.CryptoReset)
        hooks_.CryptoReset(context);
    else
        BlowfishResetChain(DefaultCipher(context));
}

void TDataEngine::EncryptBuffer(TCryptoContext& context, std::span<uint8_t> buffer) {
    CipherBuffer(*this, context, buffer, hooks_.EncryptBlock, BlowfishEncryptCBC);
}

// The chain restarts with each buffer, so data must be decrypted in the same buffer divisions in
// which it was encrypted.
void TDataEngine::DecryptBuffer(TCryptoContext& context, std::span<uint8_t> buffer) {
    CipherBuffer(*this, context, buffer, hooks_.DecryptBlock, BlowfishDecryptCBC);
}

}  // namespace zeltra
