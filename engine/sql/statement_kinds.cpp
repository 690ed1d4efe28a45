#include "engine/sql/statement_kinds.h"

#include <array>

namespace zeltra {

std::optional<uint32_t> RightOfStatementKind(uint8_t kind) {
    using namespace databaseright;
    // Indexed by kind; the transaction statements (18 to 20) need no right.
    static constexpr std::array<uint32_t, 18> kRights = {
        0,    Read,   Insert,   Update,   Delete,   Create, Alter,  Delete, Maintain,
        Read, Insert, Maintain, Maintain, Maintain, Drop,   Rename, Create, Drop,
    };
    if (kind == statementkind::None || kind >= kRights.size()) return std::nullopt;
    return kRights[kind];
}

}  // namespace zeltra
