#pragma once
// The table the stress program works on. Stress: Id (integer, the unique
// primary key), Code (string, unique secondary index ByCode), Grp (integer,
// secondary index ByGroup), Version (integer), Payload (string) and Notes
// (a memo several BLOB blocks long). Every value but Id and Version follows
// from those two, so a record whose parts come from different writes (a
// torn record) shows at once. Each writer
// owns the Ids of its own range, so writers never touch each other's rows
// and the outcome of a run is the sum of what each writer logged.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "cursor/support/editing_fixture.h"

namespace zeltra::stresstest {

inline constexpr const char* kStressTable = "Stress";
inline constexpr uint8_t kByCode = 1;
inline constexpr uint8_t kByGroup = 2;
inline constexpr uint8_t kIndexSlotsUsed = 3;

// A row as the logs know it: which row, and which of its writes.
struct TStressRow {
    int32_t Id = 0;
    int32_t Version = 0;
    friend bool operator==(const TStressRow&, const TStressRow&) = default;
};

// The first Id of a writer's range.
int32_t FirstIdOf(int32_t writer);

// Makes Stress, small index pages so that a few hundred rows make trees of several levels.
void CreateStressTable(cursortest::TDatabase& database);

// The row a record image holds; nullopt (and Problem set) for an image
// whose values do not belong together.
std::optional<TStressRow> RowOf(const cursortest::TImage& image, std::string& problem);

// What is wrong with the memo of the row in record RecordNo; empty when it
// is the row's own.
std::string NotesProblem(TDataCursor& cursor, int32_t recordNo, const TStressRow& row);

// A row its writer committed that the table does not show: lost, or out of
// reach through a damaged index; the check after the round tells which.
class ERowMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes through a cursor of Stress, as a user's program would: an append,
// and a change or delete of the record found by its Id. A change or delete
// of a row that is not there raises ERowMissing.
void AppendRow(TDataCursor& cursor, const TStressRow& row);
void ChangeRow(TDataCursor& cursor, const TStressRow& row);
void DeleteRow(TDataCursor& cursor, int32_t id);

// Whether an engine error code is one of the lock time-outs a busy table gives.
bool IsLockTimeout(uint16_t code);
// Whether it reports damaged table files, which the program answers with a
// repair: what a process killed between writing its units and its headers
// leaves to the others until the check after the kill repairs the table.
bool IsDamage(uint16_t code);

// The exit code of a writer or reader stopped by damage.
inline constexpr int kStoppedByDamage = 4;

}  // namespace zeltra::stresstest
