// Table streams as a cursor loads them (the server's request 580 hands the
// client's bytes to the same load). The first byte chooses the table (Leave,
// or Absence with its BLOB, auto-increment, bounds and unique key), the
// mode, and the version the stream claims; the rest is the stream after its
// signature digest, which the fuzzer could not guess. The tables are emptied
// now and then so they stay small.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "engine/cursor/transfer/table_stream_format.h"
#include "engine/cursor/transfer/table_transfer.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/rtl/endian.h"
#include "support/fuzz_input.h"
#include "support/fuzz_target.h"
#include "support/temp_folder.h"

namespace zeltra::fuzz {

namespace {

constexpr std::array<int64_t, 4> kVersions = {40100, kStreamWordSizeVersion, kStreamRecordHashVersion,
                                              kStreamVersion};
constexpr int kLoadsBetweenEmptying = 64;

class TStreamTables {
public:
    TStreamTables() : database_((cursortest::StartedEngine(), folder_.Path())) {
        cursortest::CreateLeave(database_, {{"Ann", 3}, {"Bob", 5}});
        leave_ = database_.NewCursor("Leave", true);
        leave_->OpenCursor();
        absence_ = database_.NewCursor("Absence", true);
        TTableDesign design = cursortest::AbsenceDesign();
        absence_->CreateTable(design, true);
        cursortest::AppendAbsence(*absence_, "Ann", 3);
    }

    void Load(uint8_t mode, std::span<const uint8_t> rest) {
        TDataCursor& cursor = (mode & 1) ? *absence_ : *leave_;
        std::vector<uint8_t> stream(16);
        const TMD5Digest& digest = cursortest::StartedEngine().SignatureDigest();
        std::copy(digest.begin(), digest.end(), stream.begin());
        // The version is the stream's own unless the fuzzer asks for a known one.
        if (mode & 8) {
            stream.resize(24);
            rtl::StoreLE<int64_t>(stream.data() + 16, kVersions[(mode >> 4) % kVersions.size()]);
        }
        stream.insert(stream.end(), rest.begin(), rest.end());
        try {
            cursor.LoadFromStream(stream, static_cast<TStreamMode>((mode >> 1) % 3), false, false);
        } catch (const EZELTRAEngineError&) {
        }
        if (++loads_ % kLoadsBetweenEmptying == 0) {
            leave_->EmptyTable();
            absence_->EmptyTable();
        }
    }

private:
    ostest::TempFolder folder_;
    cursortest::TDatabase database_;
    std::unique_ptr<TDataCursor> leave_;
    std::unique_ptr<TDataCursor> absence_;
    int loads_ = 0;
};

}  // namespace

}  // namespace zeltra::fuzz

ZELTRA_FUZZ_TARGET(table_stream) {
    static zeltra::fuzz::TStreamTables tables;
    zeltra::fuzz::TFuzzInput input(data, size);
    const uint8_t mode = input.TakeByte();
    tables.Load(mode, input.Rest());
    return 0;
}
