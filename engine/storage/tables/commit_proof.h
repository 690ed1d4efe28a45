#pragma once
// What a flushed commit of one table writes to its data file, known before
// it writes it: the file's new size, its new header and a checksum of the new
// image of every unit it writes. A commit whose data file is written last and
// flushed makes that flush its commit point: a journal that still holds it
// after a crash is found done when the file holds all of this, and only then.
//
// Invariants:
// - every unit the commit writes to the data file is listed, those an
//   earlier attempt of the same commit wrote too: a file that holds what one
//   attempt listed but not what an earlier one wrote is no completed commit;
// - the header carries a new change counter, so no state of the file before
//   the commit matches;
// - index and BLOB files are flushed before the data file is written: a data
//   file that matches tells that they are whole.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace zeltra {

class TBufferedFile;
class TEngineFile;

// The checksum both the journal's images and the proof go by: 64 bits,
// eight bytes a step, every byte and the length moving it.
uint64_t ContentChecksum(std::span<const uint8_t> bytes);

struct TCommitProof {
    int64_t Size = 0;
    int32_t UnitSize = 0;
    std::vector<uint8_t> Header;
    std::map<int64_t, uint64_t> Units;  // checksum of each unit's new image, by offset

    // What flushing units' modified units, then header, does to file, after
    // what earlier (an earlier attempt's proof, or none) wrote.
    static TCommitProof Of(const TBufferedFile& units, TEngineFile& file, std::span<const uint8_t> header,
                           const TCommitProof* earlier);
    // Whether file holds everything listed, at the listed size.
    bool HeldBy(TEngineFile& file) const;
};

}  // namespace zeltra
