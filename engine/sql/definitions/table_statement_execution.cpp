// The definition and maintenance statements at run time: each hands what
// its preparation built, or its options, to one table operation of the
// target cursor, and reports through the statement's callbacks. Nothing is
// rolled back here: a failed operation leaves the table as it leaves it.
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/table_rebuild.h"
#include "engine/cursor/transfer/table_transfer.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "engine/sql/definitions/transfer_file_name.h"
#include "engine/storage/tables/data_directory.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

namespace {

bool TableExists(const TDataCursor& target) {
    return target.Database().TableExists(target.TableName(), false, false);
}

void SetModes(TDataCursor& target, bool exclusive) {
    target.Exclusive = exclusive;
    target.NoUseCount = false;
    target.Temporary = false;
    target.ResultCursor = false;
}

}  // namespace

void TDataQuery::ExecuteTableStatement(TDataCursor& target) {
    using namespace statementkind;
    const bool exclusive = Kind == ExportTable || Kind == ImportTable ? FileExclusive : true;
    SetModes(target, Kind == CreateIndex ? false : exclusive);
    // IF EXISTS of DROP INDEX names the index, CREATE takes IF NOT EXISTS.
    if (IfExists && Kind != DropIndex && !TableExists(target)) return;
    switch (Kind) {
        case CreateTable:
            return ExecuteCreateTable(target);
        case AlterTable:
            return ExecuteAlterTable(target);
        case CreateIndex:
            return ExecuteCreateIndex(target);
        case DropIndex:
            return ExecuteDropIndex(target);
        case EmptyTable:
            return ExecuteEmptyTable(target);
        case OptimizeTable:
            return ExecuteOptimizeTable(target);
        case ExportTable:
        case ImportTable:
            return ExecuteTransfer(target);
        case VerifyTable:
            return ExecuteRepairTable(target, true);
        case RepairTable:
            return ExecuteRepairTable(target, false);
        case UpgradeTable:
            InstallRepairCallbacks(target);
            return target.UpgradeTable(false, false);
        case DropTable:
            return target.DeleteTable();
        case RenameTable:
            return target.RenameTable(NewTableName);
        default:
            RaiseExecutionError(sqltext::kExecutionNotSupported);
    }
}

void TDataQuery::InstallProgressCallbacks(TDataCursor& target) {
    target.SetProgressCallback(TProgressCallback{.Code = &TDataQuery::CursorProgress, .Data = this});
    target.SetDataLostCallback(TDataLostCallback{.Code = &TDataQuery::CursorDataLost, .Data = this});
}

void TDataQuery::InstallRepairCallbacks(TDataCursor& target) {
    target.SetSteppedProgressCallback(
        TSteppedProgressCallback{.Code = &TDataQuery::CursorSteppedProgress, .Data = this});
    target.SetLogMessageCallback(TLogMessageCallback{.Code = &TDataQuery::CursorLogMessage, .Data = this});
}

// The operation completes the definition in place: it works on a copy, so
// that the statement can run again.
void TDataQuery::ExecuteCreateTable(TDataCursor& target) {
    if (IfNotExists && TableExists(target)) return;
    TTableDesign design = Definition->Design;
    design.Options.Overwrite = false;
    target.CreateTable(design, false);
}

void TDataQuery::ExecuteAlterTable(TDataCursor& target) {
    if (!Definition || !Definition->Changed) return;
    InstallProgressCallbacks(target);
    TTableDesign design = Definition->Design;
    target.AlterTable(design, NoBackup, false, false);
}

// An index that exists already is found through a shared open, so that
// IF NOT EXISTS needs no exclusive use of the table.
void TDataQuery::ExecuteCreateIndex(TDataCursor& target) {
    const TIndexDescriptor& index = Definition->Index;
    target.OpenCursor();
    {
        const TCloseOnError closer{target};
        const bool exists = target.IndexNameExists(index.Name().view());
        target.CloseCursor();
        if (IfNotExists && exists) return;
    }
    target.Exclusive = true;
    InstallProgressCallbacks(target);
    target.OpenCursor();
    const TCloseOnError closer{target};
    target.AddSecondaryIndex(index, false);
    target.CloseCursor();
}

// "PRIMARY" names the primary index, which goes back to the default RecordID index.
void TDataQuery::ExecuteDropIndex(TDataCursor& target) {
    target.OpenCursor();
    const TCloseOnError closer{target};
    if (rtl::AnsiSameText(IndexName.view(), "PRIMARY")) {
        if (!IfExists || !IsDefaultPrimaryIndex(target.GetIndexDesc(kPrimaryIndexSlot)))
            target.DeleteIndex(rtl::ShortString());
    } else if (!IfExists || target.IndexNameExists(IndexName.view())) {
        target.DeleteIndex(IndexName);
    }
    target.CloseCursor();
}

void TDataQuery::ExecuteEmptyTable(TDataCursor& target) {
    target.OpenCursor();
    const TCloseOnError closer{target};
    RowsAffected = target.GetRecordCount();
    target.EmptyTable();
    target.CloseCursor();
}

void TDataQuery::ExecuteOptimizeTable(TDataCursor& target) {
    InstallProgressCallbacks(target);
    RowsAffected = target.OptimizeTable(IndexName, NoBackup, false);
}

// The columns the statement names, each looked up (9985 when missing)
// before the file is touched, or every field of the table in order.
void TDataQuery::ExecuteTransfer(TDataCursor& target) {
    TTextFileOptions options;
    options.FileName = TransferFileName(target.Database(), FileName);
    options.Delimiter = Delimiter;
    options.WithHeaders = WithHeaders;
    options.DecimalSeparator = DecimalSeparator;
    options.DateFormat = DateFormat;
    options.TimeFormat = TimeFormat;
    InstallProgressCallbacks(target);
    target.OpenCursor();
    const TCloseOnError closer{target};
    if (Columns) {
        for (const std::string& column : *Columns) options.FieldDefs.push_back(&target.FindFieldDef(column));
    } else {
        for (const TFieldDefinition& def : target.FieldDefs()) options.FieldDefs.push_back(&def);
    }
    RowsAffected =
        Kind == statementkind::ExportTable ? target.ExportTable(options) : target.ImportTable(options);
}

void TDataQuery::ExecuteRepairTable(TDataCursor& target, bool verifyOnly) {
    InstallRepairCallbacks(target);
    target.RepairTable(verifyOnly, false, false, false, !verifyOnly && ForceIndexRebuild, false);
}

}  // namespace zeltra
