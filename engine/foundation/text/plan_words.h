#pragma once
// The fixed words the engine writes into query plans and the SQL type names
// of field types used when an expression is written back as SQL. Every code
// outside a vocabulary gives the empty string.
#include <cstdint>

#include "platform/rtl/short_string.h"

namespace zeltra {

rtl::ShortString OptimizationLevelText(uint8_t level);
rtl::ShortString JoinTypeText(uint8_t joinType);
rtl::ShortString SetOperationText(uint8_t operation);

// size is the field's declared size: for strings it counts the terminating
// zero, which the SQL length does not.
rtl::ShortString FieldTypeToSQLText(uint8_t fieldType, uint8_t subType, uint16_t size, uint8_t scale);

}  // namespace zeltra
