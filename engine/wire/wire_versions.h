#pragma once
// The peer versions at which the message format changed. Versions are fixed
// point x 10000 (4.30 is 43000) and travel as 8-byte integers.
#include <cstdint>

namespace zeltra::wire_version {

// A transaction start names its tables (restricted transactions).
inline constexpr int64_t kTransactionTables = 40600;
// A filter's activation replies with its evaluation time first.
inline constexpr int64_t kFilterEvaluationTime = 40600;
// Error replies carry the line and the column after the eight texts.
inline constexpr int64_t kErrorPosition = 40900;
// Small payloads go plain or at level 1 whatever level was asked.
inline constexpr int64_t kCompressionBySize = 41100;
// A filter's options no longer carry an unused byte.
inline constexpr int64_t kFilterOptionsWithoutFiller = 41100;
// Opening a database sends whether it keeps its tables open.
inline constexpr int64_t kKeepTablesOpen = 41700;
// Table streams carry their mode, and a load asks for its record errors.
inline constexpr int64_t kStreamModes = 41700;
// A record-error callback carries one more byte.
inline constexpr int64_t kRecordErrorExtraByte = 41900;
// An index add asks whether the data-loss callback is to be called.
inline constexpr int64_t kIndexDataLost = 42500;

}  // namespace zeltra::wire_version
