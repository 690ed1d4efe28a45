#pragma once
// What the index file asks of the table that owns it: its data file's header
// and fields, and its password. The table implements it; tests give a small
// one.
#include <cstdint>
#include <span>

#include "engine/foundation/files/buffered_file_services.h"
#include "engine/storage/files/index_descriptor.h"

namespace zeltra {

class IIndexFileTable : public IBufferedFileTable, public IIndexFieldLookup {
public:
    // From the data file's header.
    virtual int32_t GetIndexPageSize() const = 0;
    virtual bool IsEncrypted() const = 0;
    // With the table's password, in place: whole 8-byte blocks, each buffer
    // chained on its own.
    virtual void EncryptBuffer(std::span<uint8_t> buffer) = 0;
    virtual void DecryptBuffer(std::span<uint8_t> buffer) = 0;
};

}  // namespace zeltra
