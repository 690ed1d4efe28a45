#pragma once
// The BLOB values of a table of an older format, read chain by chain from its
// BLOB file. Before version 5 the file's numbers are byte offsets; they are
// turned into block numbers as they are read. Every number is outside input:
// a chain that leaves the file, comes back on itself or ends before its size
// is damage.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/storage/legacy/old_table_format.h"
#include "engine/storage/legacy/old_table_reader.h"

namespace zeltra {

class TOldBlobChains {
public:
    // Reads the BLOB header; 8961 for a block size no old table was made
    // with, 8963 for a header or file too short.
    TOldBlobChains(TOldTableReader& files, const oldformat::TDataHeaderValues& header);

    // A BLOB reference of a record as a block number: 0 stays 0.
    int32_t BlockOfReference(int32_t reference) const;
    int32_t BlockCount() const { return blockCount_; }
    // The value whose chain starts at the block; none when the chain is damaged.
    std::optional<std::vector<uint8_t>> ReadValue(int32_t firstBlock);

private:
    struct TOldBlock {
        int32_t Next = 0;
        uint16_t DataLength = 0;
        uint32_t Size = 0;
    };
    TOldBlock ReadBlock(int32_t blockNo);

    TOldTableReader& files_;
    const oldformat::TDataHeaderValues& header_;
    int32_t blockCount_ = 0;
    std::vector<uint8_t> block_;
};

}  // namespace zeltra
