#pragma once
// What the preparation of CREATE TABLE, CREATE INDEX and ALTER TABLE builds
// for the table operation that runs the statement: the table's definition
// in the engine's own form, or the one new index, and whether ALTER TABLE
// changes anything at all.
#include "engine/cursor/maintenance/table_design.h"
#include "engine/storage/files/index_descriptor.h"

namespace zeltra {

struct TStatementDefinition {
    // CREATE TABLE: the new table; ALTER TABLE: the table as the changes leave it.
    TTableDesign Design;
    // CREATE INDEX.
    TIndexDescriptor Index;
    // ALTER TABLE: a change was given; without one the table is left alone.
    bool Changed = false;
};

}  // namespace zeltra
