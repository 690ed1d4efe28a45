/*
 * Turns a password text into an MD5 digest and a cipher context, then encrypts and decrypts
 * buffers with that context and tells whether a password fits a stored check value. SetPassword
 * gives an object its own context, Assign lends it another's, and the buffer methods work through
 * whichever one cipherContext_ points at.
 */
#include "engine/storage/tables/data_password.h"

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/tables/data_session.h"

namespace zeltra {

void TDataPassword::SetPassword(const rtl::ShortString& text) {
    const TMD5Digest digest = MD5DigestOfText(text);
    int32_t contextBytes = 0;
    // Made before anything changes, so a failing cipher leaves the object as it was.
    std::unique_ptr<TCryptoContext> context = session_.Engine().CryptoInit(digest, contextBytes);
    password_ = text;
    digest_ = digest;
    // Frees any context owned before, so no other object may still be borrowing it.
    ownedContext_ = std::move(context);
    cipherContext_ = ownedContext_.get();
    contextSize_ = contextBytes;
}

bool TDataPassword::MatchesText(const rtl::ShortString& text) const {
    return password_ == text;
}

bool TDataPassword::MatchesCheckValue(const TPasswordCheckValue& checkValue) const {
    if (cipherContext_ == nullptr) return false;
    // A check value is the digest encrypted under its own key, so only the matching context gives
    // digest_ back; its 16 bytes are two whole cipher blocks.
    TPasswordCheckValue decrypted = checkValue;
    session_.Engine().DecryptBuffer(*cipherContext_, decrypted);
    return SameDigest(decrypted, digest_);
}

void TDataPassword::Assign(const TDataPassword& source) {
    // Assigning to itself would free the context below while cipherContext_ still points at it.
    if (&source == this) return;
    password_ = source.password_;
    digest_ = source.digest_;
    cipherContext_ = source.cipherContext_;
    contextSize_ = 0;
    ownedContext_.reset();
}

TPasswordCheckValue TDataPassword::MakeCheckValue() const {
    TPasswordCheckValue checkValue = digest_;
    EncryptBuffer(checkValue);
    return checkValue;
}

void TDataPassword::EncryptBuffer(std::span<uint8_t> buffer) const {
    session_.Engine().EncryptBuffer(RequireContext(), buffer);
}

void TDataPassword::DecryptBuffer(std::span<uint8_t> buffer) const {
    session_.Engine().DecryptBuffer(RequireContext(), buffer);
}

TCryptoContext& TDataPassword::RequireContext() const {
    if (cipherContext_ == nullptr) GetDataEngine().RaiseError(ZELTRA_NOTSUFFTABLERIGHTS);
    return *cipherContext_;
}

}  // namespace zeltra
