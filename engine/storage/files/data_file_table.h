#pragma once
// What a table's data file asks of the table that owns it, beyond what every
// buffered file asks: the password of an encrypted table. The table
// implements it; tests give a small one over a real session.
#include <cstdint>
#include <span>

#include "engine/foundation/files/buffered_file_services.h"
#include "engine/storage/tables/data_password.h"

namespace zeltra {

class IDataFileTable : public IBufferedFileTable {
public:
    // Makes the table's password the session password that fits the check
    // value, asking the session's password callback when none does; raises
    // 10498 when none comes.
    virtual void CheckPassword(const TPasswordCheckValue& checkValue) = 0;
    // With the table's password, in place: whole 8-byte blocks, each buffer
    // chained on its own.
    virtual void EncryptBuffer(std::span<uint8_t> buffer) = 0;
    virtual void DecryptBuffer(std::span<uint8_t> buffer) = 0;
};

}  // namespace zeltra
