#pragma once
// What the index file asks of its neighbours: the table that owns it (its
// data file's header and fields, its password) and the cursor that verifies
// or repairs it. The table and the cursor implement these; tests give fakes.
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/foundation/buffered_file_services.h"
#include "engine/storage/index_descriptor.h"

namespace zeltra {

class IIndexFileTable : public IBufferedFileTable, public IIndexFieldLookup {
public:
    // From the data file's header.
    virtual int32_t GetIndexPageSize() const = 0;
    virtual bool IsEncrypted() const = 0;
    // With the table password's cipher, in place.
    virtual void EncryptBuffer(std::span<uint8_t> buffer) const = 0;
    virtual void DecryptBuffer(std::span<uint8_t> buffer) const = 0;
};

// Where verification and repair report each finding, one line of text each.
class IRepairLog {
public:
    virtual ~IRepairLog() = default;
    virtual void DoLogMessage(std::string_view text) = 0;
};

}  // namespace zeltra
