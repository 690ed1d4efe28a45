#pragma once
// The twenty statement kinds, the numbers the wire and the components use,
// and the database right each one asks the session for.
#include <cstdint>
#include <optional>

namespace zeltra {

namespace statementkind {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t Select = 1;
inline constexpr uint8_t Insert = 2;
inline constexpr uint8_t Update = 3;
inline constexpr uint8_t Delete = 4;
inline constexpr uint8_t CreateTable = 5;
inline constexpr uint8_t AlterTable = 6;
inline constexpr uint8_t EmptyTable = 7;
inline constexpr uint8_t OptimizeTable = 8;
inline constexpr uint8_t ExportTable = 9;
inline constexpr uint8_t ImportTable = 10;
inline constexpr uint8_t VerifyTable = 11;
inline constexpr uint8_t RepairTable = 12;
inline constexpr uint8_t UpgradeTable = 13;
inline constexpr uint8_t DropTable = 14;
inline constexpr uint8_t RenameTable = 15;
inline constexpr uint8_t CreateIndex = 16;
inline constexpr uint8_t DropIndex = 17;
inline constexpr uint8_t StartTransaction = 18;
inline constexpr uint8_t Rollback = 19;
inline constexpr uint8_t Commit = 20;
}  // namespace statementkind

// The rights a session checks before a statement touches a database.
namespace databaseright {
inline constexpr uint32_t Read = 0;
inline constexpr uint32_t Insert = 1;
inline constexpr uint32_t Update = 2;
inline constexpr uint32_t Delete = 3;
inline constexpr uint32_t Create = 4;
inline constexpr uint32_t Alter = 5;
inline constexpr uint32_t Drop = 6;
inline constexpr uint32_t Rename = 7;
inline constexpr uint32_t Maintain = 8;
}  // namespace databaseright

// Nothing for the transaction statements (and for no kind at all).
std::optional<uint32_t> RightOfStatementKind(uint8_t kind);

// The set operations of a UNION, INTERSECT or EXCEPT chain member.
namespace setoperation {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t Union = 1;
inline constexpr uint8_t UnionAll = 2;
inline constexpr uint8_t Intersect = 3;
inline constexpr uint8_t IntersectAll = 4;
inline constexpr uint8_t Except = 5;
inline constexpr uint8_t ExceptAll = 6;
}  // namespace setoperation

// Where a query stands in its statement.
namespace nestingkind {
inline constexpr uint8_t Own = 0;           // a statement of its own
inline constexpr uint8_t InsertSource = 1;  // the SELECT of INSERT ... SELECT
inline constexpr uint8_t InSubQuery = 2;    // IN (SELECT ...)
}  // namespace nestingkind

// The kinds of a join step and of a parsed JOIN clause.
namespace joinkind {
inline constexpr uint8_t Cartesian = 0;
inline constexpr uint8_t Inner = 1;
inline constexpr uint8_t LeftOuter = 2;
inline constexpr uint8_t RightOuter = 3;
}  // namespace joinkind

// What an aggregate select item computes.
namespace aggregatekind {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t Sum = 1;
inline constexpr uint8_t RunSum = 2;
inline constexpr uint8_t Min = 3;
inline constexpr uint8_t Max = 4;
inline constexpr uint8_t Avg = 5;
inline constexpr uint8_t StdDev = 6;
inline constexpr uint8_t Count = 8;
inline constexpr uint8_t List = 9;
}  // namespace aggregatekind

}  // namespace zeltra
