/*
 * Creates, deletes, inspects and repairs the table behind a table component through an engine
 * cursor. Each public function passes its step to WithTableCursor, which opens the database,
 * prepares a cursor on the table's name and closes the database afterwards. For creation, DesignOf
 * turns a table spec into the engine's design: fields are numbered from 1 in spec order, and
 * indexes refer to them by those numbers.
 */
#include "app/records/table_operations.h"

#include <stdexcept>

#include "app/records/database_schema.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/field_type_map.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/table_design.h"

namespace holvane {

namespace {

// Counts from 1, as DesignOf numbers the fields: the third field of a spec gives 3. Letter case
// must match.
int16_t FieldNumberOf(const TTableSpec& spec, std::string_view name) {
    for (std::size_t k = 0; k < spec.Fields.size(); ++k)
        if (spec.Fields[k].Name == name) return static_cast<int16_t>(k + 1);
    throw std::invalid_argument("no field " + std::string(name) + " in " + spec.TableName);
}

zeltra::TIndexDescriptor DescriptorOf(const TTableSpec& spec, const TIndexSpec& index) {
    using dataset::TIndexOption;
    zeltra::TIndexDescriptor desc;
    desc.SetName(index.Name);
    // A primary index is made unique even when its spec does not say so.
    desc.SetUnique(index.Options.Contains(TIndexOption::ixUnique) ||
                   index.Options.Contains(TIndexOption::ixPrimary));
    desc.SetCaseInsensitive(index.Options.Contains(TIndexOption::ixCaseInsensitive));
    int32_t k = 1;
    std::string_view rest = index.Fields;
    while (!rest.empty()) {
        // For "A;B" the first pass cuts "A" as key field 1 and leaves "B"; the second finds no
        // ';', takes the whole of "B" as key field 2 and leaves nothing, which ends the loop.
        const std::size_t end = rest.find(';');
        desc.SetKeyFieldNo(k++, FieldNumberOf(spec, rest.substr(0, end)));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return desc;
}

zeltra::TTableDesign DesignOf(const TTableSpec& spec) {
    zeltra::TTableDesign design;
    design.Options.UserMajorVersion = 1;
    design.Options.UserMinorVersion = 0;
    int16_t number = 1;
    for (const TFieldSpec& field : spec.Fields) {
        const zeltra::TEngineFieldType type = zeltra::EngineFieldType(field.Type);
        zeltra::TFieldDefinition def;
        def.SetFieldNumber(number++);
        def.SetName(field.Name);
        def.SetFieldType(type.Type);
        def.SetSubType(type.SubType);
        def.SetDeclaredSize(static_cast<uint16_t>(field.Size));
        def.SetRequired(field.Required);
        design.Fields.push_back(def);
    }
    for (const TIndexSpec& index : spec.Indexes) {
        // The primary index has its own slot and is not counted; each other index raises
        // IndexCount first and takes the slot of the new count.
        if (index.Options.Contains(dataset::TIndexOption::ixPrimary))
            design.Indexes[zeltra::kPrimaryIndexSlot] = DescriptorOf(spec, index);
        else
            design.Indexes[++design.IndexCount] = DescriptorOf(spec, index);
    }
    return design;
}

// Runs Work with an exclusive cursor on the component's table.
template <typename Work>
auto WithTableCursor(const zeltra::TZELTRATable& table, Work&& work) {
    zeltra::TZELTRASession& session = zeltra::GlobalEngine->GetSession(table.SessionName());
    zeltra::TZELTRADatabase& database = session.OpenDatabase(table.DatabaseName());
    // Declared before the cursor, so destroyed after it: the database is closed only once the
    // cursor is gone, also when work throws.
    struct Release {
        zeltra::TZELTRASession& session;
        zeltra::TZELTRADatabase* database;
        ~Release() { session.CloseDatabase(database); }
    } release{session, &database};
    zeltra::TDataCursor cursor(*database.CoreDatabase());
    cursor.SetTableName(table.TableName());
    cursor.Exclusive = true;
    return work(cursor);
}

}  // namespace

void CreateTableFromSpec(zeltra::TZELTRATable& table, const TTableSpec& spec) {
    // Comes before WithTableCursor, which reads the session, database and table names from the
    // component.
    ApplyTableSpec(table, spec);
    WithTableCursor(table, [&](zeltra::TDataCursor& cursor) {
        zeltra::TTableDesign design = DesignOf(spec);
        cursor.CreateTable(design, false);
    });
}

void DeleteTableOf(zeltra::TZELTRATable& table) {
    WithTableCursor(table, [](zeltra::TDataCursor& cursor) { cursor.DeleteTable(); });
}

std::string TableVersionOf(zeltra::TZELTRATable& table) {
    return WithTableCursor(table, [](zeltra::TDataCursor& cursor) {
        cursor.Exclusive = false;
        cursor.OpenCursor();
        std::string version = cursor.GetTableVersion().str();
        cursor.CloseCursor();
        return version;
    });
}

bool VerifyTableOf(zeltra::TZELTRATable& table) {
    return WithTableCursor(table, [](zeltra::TDataCursor& cursor) {
        // True as the first argument sets this call apart from RepairTableOf, which passes false
        // there and its index choice fifth.
        return cursor.RepairTable(true, false, false, false, false, false);
    });
}

bool RepairTableOf(zeltra::TZELTRATable& table, bool forceIndexRebuild, int32_t& rowsLost) {
    return WithTableCursor(table, [&](zeltra::TDataCursor& cursor) {
        zeltra::TDataLostCallback counter;
        // Adds to the caller's count without resetting it: starting at 3, two reports give 5. Each
        // report counts one whatever its kind, and both flags are left as they come in.
        counter.Code = [&rowsLost](void*, zeltra::TDataLoss, const std::string&, bool&, bool&) {
            ++rowsLost;
        };
        cursor.SetDataLostCallback(counter);
        return cursor.RepairTable(false, false, false, false, forceIndexRebuild, false);
    });
}

}  // namespace holvane
