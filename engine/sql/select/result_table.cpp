// The table a canned SELECT fills: where it lives, its columns, its hidden
// auxiliary columns and its indexes.
//
// A temporary result table goes where the engine keeps its temporary
// tables: the database's folder when the engine is told so, else the
// session's private directory. Several copies of the program share those
// folders, so its name carries the computer and the process, and a name
// whose files exist already is passed over, never overwritten. An INTO table
// replaces an existing one only when nothing else has it open.

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/table_design.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/path_names.h"
#include "engine/sql/data_query.h"
#include "engine/sql/definitions/descending_rule.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/files/index_descriptor.h"
#include "engine/storage/files/index_page_layout.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra {

namespace {

// Writing a table out to a file is more than reading it: a client of the
// server kept to reading exports nothing, so one of the writing rights is
// needed too. Without any, the session's check of the last raises its refusal.
void CheckExportRight(const TDataDirectory& database) {
    const TDataSession& session = database.Session();
    if (!session.IsServerSession()) return;
    uint32_t rights = 0;
    session.DoGetDatabaseRights(database.DatabaseName(), rights);
    for (const uint32_t writing : {databaseright::Insert, databaseright::Update, databaseright::Delete})
        if ((rights >> writing & 1u) != 0) return;
    session.DoCheckDatabaseRight(database.Directory(), databaseright::Delete);
}

// The database's fresh temporary name without its data-file extension.
rtl::ShortString NewResultTableName(TDataDirectory& database) {
    return RemoveFileExt(database.MakeTempTableName(), GetDataEngine().TableDataExtension);
}

TIndexDescriptor NewIndex(std::string_view name, bool unique, uint8_t compression) {
    TIndexDescriptor index;
    index.SetName(name);
    index.SetUnique(unique);
    index.SetCompression(compression);
    return index;
}

void AddKeyField(TIndexDescriptor& index, int16_t fieldNo, bool descending) {
    const int32_t k = index.KeyFieldCount() + 1;
    if (k > kMaxIndexKeyFields) return;
    index.SetKeyFieldCount(static_cast<uint8_t>(k));
    index.SetKeyFieldNo(k, fieldNo);
    index.SetFieldDescending(k, descending);
}

void SetDescendingByFields(TIndexDescriptor& index) {
    std::array<bool, kMaxIndexKeyFields> flags{};
    for (int32_t k = 1; k <= index.KeyFieldCount(); ++k)
        flags[static_cast<std::size_t>(k - 1)] = index.FieldDescending(k);
    index.SetDescending(IndexIsDescending(std::span<const bool>(flags.data(), index.KeyFieldCount())));
}

TFieldDefinition AuxiliaryColumn(std::string_view name, int16_t fieldNo, uint8_t type) {
    TFieldDefinition def;
    def.SetFieldNumber(fieldNo);
    def.SetName(std::string(name) + std::to_string(fieldNo));
    def.SetFieldType(type);
    def.SetHidden(true);
    return def;
}

}  // namespace

void TDataQuery::OpenTargetCursor() {
    const rtl::ShortString target = NormalizePathDelimiters(TargetTable);
    TDataSession& session = GetSession();
    std::unique_ptr<TDataCursor> cursor;
    if (target.empty()) {
        const rtl::ShortString directory = GetDataEngine().CreateTempTablesInDatabase
                                               ? GetDatabase().Directory()
                                               : session.GetPrivateDirectory();
        ResultDatabase = &WithoutStatementUse(
            *this, session.OpenDataDirectory(rtl::ShortString(), directory, false, false));
        cursor = std::make_unique<TDataCursor>(*ResultDatabase);
        const rtl::ShortString name = NewResultTableName(*ResultDatabase);
        cursor->SetTableName(name);
        cursor->SetDisplayName(rtl::ShortString("query (" + name.str() + ")"));
        cursor->Temporary = true;
    } else {
        const TTableLocation location = LocateTable(*this, target);
        // A SELECT INTO creates its table; every other statement asks the right of its kind.
        const uint32_t right = Kind == statementkind::Select
                                   ? databaseright::Create
                                   : RightOfStatementKind(Kind).value_or(databaseright::Create);
        ResultDatabase = &OpenTableDatabase(*this, location.DatabaseName, right);
        if (Kind == statementkind::ExportTable) CheckExportRight(*ResultDatabase);
        cursor = std::make_unique<TDataCursor>(*ResultDatabase);
        cursor->SetTableName(location.TableName);
    }
    cursor->Exclusive = true;
    cursor->ResultCursor = true;
    cursor->NoTriggers = true;
    ResultCursor = cursor.release();
}

void TDataQuery::CreateResultTable() {
    TDataCursor& cursor = *ResultCursor;
    TTableDesign design;
    TIndexDescriptor& primary = design.Indexes[kPrimaryIndexSlot];
    primary = NewIndex("", true, keycompression::Full);
    if (SelectIdentity) {
        TFieldDefinition def;
        def.SetFieldNumber(1);
        def.SetName("Identity");
        def.SetFieldType(fieldtype::Integer);
        design.Fields.push_back(def);
    } else {
        const TDataDirectory& database = *ResultDatabase;
        const rtl::ShortString databaseName =
            database.Session().IsServerSession() ? database.DatabaseName() : database.Directory();
        for (const auto& item : ResultFields) {
            TFieldDefinition def;
            const bool plain = !item->Computed && item->AggregateKind == aggregatekind::None;
            if (plain) {
                def = *item->Source->Cursor->GetTableFieldDef(item->FieldNo);
                def.SetRequired(false);
                def.SetCharCase(0);
                def.SetMinValue("");
                def.SetMaxValue("");
                def.SetDefaultValue("");
                def.SetCompressionLevel(0);
                def.SetCalculated(false);
            } else {
                item->DescribeColumnType(def);
            }
            if (!item->Computed) {
                def.SetQualifiedName(item->CorrelationName.str() + "." + item->ColumnName.str());
                def.SetOriginDatabase(databaseName.view());
            }
            def.SetFieldNumber(item->Position);
            def.SetName(item->ResultName.view());
            def.SetHidden(item->Hidden);
            design.Fields.push_back(def);
        }
        auto next = static_cast<int16_t>(ResultFields.size());
        for (const auto& item : ResultFields) {
            if (item->AggregateKind == aggregatekind::Avg) {
                item->CountFieldNo = ++next;
                design.Fields.push_back(AuxiliaryColumn("Sys__Avg__Count", next, fieldtype::Integer));
            } else if (item->AggregateKind == aggregatekind::StdDev) {
                item->CountFieldNo = ++next;
                design.Fields.push_back(AuxiliaryColumn("Sys__StdDev__Count", next, fieldtype::Integer));
                item->SumFieldNo = ++next;
                design.Fields.push_back(AuxiliaryColumn("Sys__StdDev__Sum", next, fieldtype::Float));
            }
        }
        if (std::ranges::any_of(SetQueries, [](const auto& query) {
                return query->SetOperation == setoperation::Intersect ||
                       query->SetOperation == setoperation::IntersectAll;
            }))
            design.Fields.push_back(AuxiliaryColumn("Sys__Intersect__Mark", ++next, fieldtype::Boolean));

        TIndexDescriptor groupBy = NewIndex("GroupBy", false, keycompression::Full);
        for (const auto& item : GroupByItems) AddKeyField(groupBy, item->ColumnNumber, false);
        const bool grouped = HasGroupBy && !OneGroupedRow;
        if (!OrderByItems.empty()) {
            for (const auto& item : OrderByItems)
                AddKeyField(primary, item->ColumnNumber, item->Descending != 0);
            primary.SetCaseInsensitive(OrderByNoCase);
        } else if (grouped) {
            for (int32_t k = 1; k <= groupBy.KeyFieldCount(); ++k)
                AddKeyField(primary, groupBy.KeyFieldNo(k), false);
        } else if (TSourceTable* driver = FirstSourceTable()) {
            // The driver table's key order, where the select list shows its key fields.
            const TIndexDescriptor& key = driver->Cursor->GetIndexDesc(kPrimaryIndexSlot);
            for (int32_t k = 1; k <= key.KeyFieldCount(); ++k)
                for (const auto& item : ResultFields)
                    if (item->Source == driver && !item->Computed &&
                        item->AggregateKind == aggregatekind::None && item->FieldNo == key.KeyFieldNo(k) &&
                        item->DataType != fieldtype::Blob)
                        AddKeyField(primary, item->Position, key.FieldDescending(k));
        }
        SetDescendingByFields(primary);
        uint8_t secondary = 0;
        if (grouped) design.Indexes[++secondary] = groupBy;
        if (Distinct) {
            TIndexDescriptor distinct = NewIndex("Distinct", false, keycompression::DupByte);
            AddKeyField(distinct, TFieldDefinition::kRecordHashFieldNo, false);
            design.Indexes[++secondary] = distinct;
        }
        design.IndexCount = secondary;
    }
    AddKeyField(primary, TFieldDefinition::kRecordIDFieldNo, false);

    TTableOptions& options = design.Options;
    options.LocaleID = LocaleID;
    options.UserMajorVersion = static_cast<uint16_t>(UserMajorVersion);
    options.UserMinorVersion = UserMinorVersion;
    options.Description = Description;
    options.Encrypted = Encrypted;
    options.Password = Password;
    options.BlobBlockSize = BlobBlockSize;
    for (const auto& item : ResultFields)
        if (item->Source != nullptr && item->Source->Cursor && item->Source->Cursor->Table() != nullptr)
            options.BlobBlockSize =
                std::max(options.BlobBlockSize,
                         static_cast<int32_t>(item->Source->Cursor->Table()->DataFile().GetBlobBlockSize()));
    options.LastAutoIncValue = -1;
    options.IndexPageSize = cursor.GetDefaultIndexPageSize(design.Fields, design.IndexCount, design.Indexes);
    // A temporary table takes a name no file has; an INTO table replaces its
    // table, which must not be open elsewhere: opened exclusively first, the
    // open fails while any cursor or process has it.
    options.Overwrite = !cursor.Temporary;
    if (!cursor.Temporary && ResultDatabase->TableExists(cursor.TableName(), false, false)) {
        TDataSession& session = ResultDatabase->Session();
        if (session.IsServerSession())
            session.DoCheckDatabaseRight(ResultDatabase->Directory(), databaseright::Drop);
        TDataCursor existing(*ResultDatabase);
        existing.SetTableName(cursor.TableName());
        existing.Exclusive = true;
        existing.OpenCursor();
        existing.CloseCursor();
    }
    // A password the session does not have is lent to it for the creation only.
    TDataSession& session = cursor.GetSession();
    const bool lent = Encrypted && !session.HasPassword(Password);
    if (lent) session.AddPassword(Password);
    try {
        cursor.CreateTable(design, true);
    } catch (...) {
        if (lent) session.RemovePassword(Password);
        throw;
    }
    if (lent) session.RemovePassword(Password);
}

}  // namespace zeltra
