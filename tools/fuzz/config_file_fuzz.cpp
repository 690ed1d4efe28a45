// The server's configuration file. The first byte chooses what the rest is:
// the image a file holds once deciphered and inflated (read, written back,
// and read again to the same bytes), a compressed body, or a whole file
// loaded by the configuration as the server loads it at start; and with
// which layout version the image is read.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/server/configuration/config_image.h"
#include "engine/server/configuration/configuration.h"
#include "engine/server/server_log.h"
#include "support/fuzz_input.h"
#include "support/fuzz_target.h"
#include "support/fuzz_wire.h"
#include "support/temp_folder.h"

namespace zeltra::fuzz {

namespace {

constexpr std::array<int64_t, 8> kVersions = {40000, 40400, 40401, 40900, 42200, 42300, 43000, 99999};

void ReadImage(std::span<const uint8_t> image, int64_t version) {
    TConfigState state;
    try {
        state = ReadConfigImage(image, version);
    } catch (const TConfigDamage&) {
        return;
    }
    // What was read is written in the current layout and must read back alike.
    const std::vector<uint8_t> written = WriteConfigImage(state);
    if (WriteConfigImage(ReadConfigImage(written, kConfigVersionWritten)) != written) std::abort();
}

void ReadBody(std::span<const uint8_t> body, int64_t version) {
    std::vector<uint8_t> image;
    try {
        image = WireEngine().DecompressBuffer(body, kFuzzMessageCap);
    } catch (const std::exception&) {
        return;
    }
    ReadImage(image, version);
}

// The file loaded as at the server's start: never raises, and a damaged
// file leaves the defaults.
void LoadFile(std::span<const uint8_t> bytes) {
    static ostest::TempFolder folder;
    const std::string fileName = folder / "dbsrvr.scf";
    std::ofstream(fileName, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    TServerLog log(WireEngine());
    TConfiguration configuration(log, WireEngine());
    configuration.SetFileName(fileName);
    configuration.SetPassword("config secret");
    configuration.Load();
    (void)configuration.GetSettings();
    std::remove((fileName + ".unreadable").c_str());
}

}  // namespace

}  // namespace zeltra::fuzz

ZELTRA_FUZZ_TARGET(config_file) {
    using namespace zeltra;
    fuzz::TFuzzInput input(data, size);
    const uint8_t mode = input.TakeByte();
    const int64_t version = fuzz::kVersions[(mode >> 2) % fuzz::kVersions.size()];
    switch (mode % 3) {
        case 0:
            fuzz::ReadImage(input.Rest(), version);
            break;
        case 1:
            fuzz::ReadBody(input.Rest(), version);
            break;
        default:
            fuzz::LoadFile(input.Rest());
            break;
    }
    return 0;
}
