// The login request on a new connection, as the main server reads it: the
// block's length and the block, or the block alone. The first byte chooses
// the shape, whether the rest is enciphered with the connection's key as a
// client does (else it arrives as it is), and whether the length sent is
// the block's own or the next four bytes. An accepted login logs out again.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/foundation/core/request_codes.h"
#include "engine/wire/wire_cipher.h"
#include "platform/rtl/endian.h"
#include "support/fuzz_input.h"
#include "support/fuzz_target.h"
#include "support/served_session.h"

ZELTRA_FUZZ_TARGET(login_block) {
    using namespace zeltra;
    fuzz::TFuzzInput input(data, size);
    const uint8_t mode = input.TakeByte();
    int32_t length = 0;
    if (mode & 4) {
        const std::span<const uint8_t> given = input.Take(4);
        uint8_t bytes[4] = {};
        std::copy(given.begin(), given.end(), bytes);
        length = rtl::LoadLE<int32_t>(bytes);
    }
    const std::span<const uint8_t> rest = input.Rest();
    std::vector<uint8_t> block(rest.begin(), rest.end());
    if (mode & 2) {
        block.resize((block.size() + 7) / 8 * 8);
        TWireCipher(fuzz::ServedSession().ClientEngine(), WireKeyOf(testing::kWirePassword))
            .EncryptBlock(block);
    }
    if (!(mode & 4)) length = static_cast<int32_t>(block.size());
    fuzz::TServedSession& served = fuzz::ServedSession();
    served.NewConnection();
    served.Send(REQUEST_LOGIN, [&](TMessageWriter& w) {
        if (mode & 1) w.WriteValue<int32_t>(length);
        w.WriteParam(block);
    });
    served.LogOutIfAccepted();
    return 0;
}
