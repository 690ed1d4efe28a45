#pragma once
// A table password: its text, the MD5 digest of the text (the cipher key) and
// the cipher context made from that key.
//
// Ownership: the objects in a session's password lists own their contexts and
// live as long as the session, so that a table may borrow one (Assign) for as
// long as it is open without the password ever being freed under it.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/foundation/core/engine_hooks.h"
#include "engine/foundation/crypto/md5.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataSession;

// The digest of a password encrypted with the password's own context: what a
// table's data header stores to tell whether a password fits.
using TPasswordCheckValue = std::array<uint8_t, 16>;

class TDataPassword {
public:
    explicit TDataPassword(TDataSession& session) : session_(session) {}
    TDataPassword(const TDataPassword&) = delete;
    TDataPassword& operator=(const TDataPassword&) = delete;

    TDataSession& Session() const { return session_; }
    const rtl::ShortString& Password() const { return password_; }
    const TMD5Digest& Digest() const { return digest_; }
    // Null until the object has a password.
    TCryptoContext* CipherContext() const { return cipherContext_; }
    // The size of an owned context; 0 for a borrowed one.
    int32_t ContextSize() const { return contextSize_; }

    // Makes the digest and an owned context of the text.
    void SetPassword(const rtl::ShortString& text);
    // Passwords compare byte for byte: letter case and accents count.
    bool MatchesText(const rtl::ShortString& text) const;
    bool MatchesCheckValue(const TPasswordCheckValue& checkValue) const;
    // Borrows the text, digest and context of source, which must outlive this object's use of it.
    void Assign(const TDataPassword& source);

    TPasswordCheckValue MakeCheckValue() const;
    // Whole 8-byte blocks, each buffer chained on its own; a shorter tail stays plain.
    // Without a password they raise 10498: nothing may reach the disk unencrypted.
    void EncryptBuffer(std::span<uint8_t> buffer) const;
    void DecryptBuffer(std::span<uint8_t> buffer) const;

private:
    TCryptoContext& RequireContext() const;

    TDataSession& session_;
    rtl::ShortString password_;
    TMD5Digest digest_{};
    TCryptoContext* cipherContext_ = nullptr;
    int32_t contextSize_ = 0;
    std::unique_ptr<TCryptoContext> ownedContext_;
};

}  // namespace zeltra
