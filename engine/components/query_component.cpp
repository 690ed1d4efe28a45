/*
 * Runs a SQL text, which may be a script of several statements, and opens the dataset on the rows
 * of the last one. A change of the text closes everything and scans the first statement; ExecSQL
 * or opening the dataset then leads to ExecuteScript, which prepares, runs and scans one statement
 * after another. scan_ marks the place behind the statement at hand, savedScan_ the place it was
 * scanned from, and preparedAt_ the place the engine statement belongs to; retrying and
 * re-preparing depend on these. The result cursor is kept by statement_, so unpreparing ends it.
 */
#include "engine/components/query_component.h"

#include "engine/components/component_messages.h"
#include "engine/components/database_component.h"
#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_kinds.h"
#include "platform/dataset/components/database_error.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {

namespace {

// The silent abort's text; callers end it quietly.
constexpr const char* kOperationAborted = "Operation aborted";

// Takes CR, LF or CR LF as one break and keeps empty lines between breaks, but a break at the very
// end adds no line: "a\r\n\r\nb\r\n" gives "a", "" and "b". The closing break that Text appends is
// therefore harmless.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The table-operation events a maintenance statement reports through.
struct TOperationRoute {
    uint8_t Kind;
    TProgressEvent TTableOperationEvents::*Progress = nullptr;
    TSteppedProgressEvent TTableOperationEvents::*SteppedProgress = nullptr;
    TLogEvent TTableOperationEvents::*Log = nullptr;
    bool DataLost = false;
};

constexpr TOperationRoute kOperationRoutes[] = {
    {.Kind = statementkind::AlterTable,
     .Progress = &TTableOperationEvents::OnAlterProgress,
     .DataLost = true},
    {.Kind = statementkind::OptimizeTable, .Progress = &TTableOperationEvents::OnOptimizeProgress},
    {.Kind = statementkind::ExportTable, .Progress = &TTableOperationEvents::OnExportProgress},
    {.Kind = statementkind::ImportTable, .Progress = &TTableOperationEvents::OnImportProgress},
    {.Kind = statementkind::VerifyTable,
     .SteppedProgress = &TTableOperationEvents::OnVerifyProgress,
     .Log = &TTableOperationEvents::OnVerifyLog},
    {.Kind = statementkind::RepairTable,
     .SteppedProgress = &TTableOperationEvents::OnRepairProgress,
     .Log = &TTableOperationEvents::OnRepairLog},
    {.Kind = statementkind::UpgradeTable,
     .SteppedProgress = &TTableOperationEvents::OnUpgradeProgress,
     .Log = &TTableOperationEvents::OnUpgradeLog},
    {.Kind = statementkind::CreateIndex,
     .Progress = &TTableOperationEvents::OnIndexProgress,
     .DataLost = true},
};

bool ChangesRows(uint8_t kind) {
    // Relies on the numbering of the statement kinds. Select lies in the range too, so it also
    // gets query progress and parameter values.
    return kind >= statementkind::Select && kind <= statementkind::Delete;
}

// The statement's callbacks last as long as one execution.
class CallbackScope {
public:
    explicit CallbackScope(TQueryStatement& statement) : statement_(statement) {}
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
    ~CallbackScope() {
        statement_.SetQueryProgressCallback({});
        statement_.SetProgressCallback({});
        statement_.SetSteppedProgressCallback({});
        statement_.SetDataLostCallback({});
        statement_.SetLogMessageCallback({});
    }

private:
    TQueryStatement& statement_;
};

}  // namespace

// ---- TQuerySQL -------------------------------------------------------------------

void TQuerySQL::Clear() {
    if (!lines_.empty()) Change({});
}

void TQuerySQL::Add(const std::string& line) {
    std::vector<std::string> lines = lines_;
    lines.push_back(line);
    Change(std::move(lines));
}

std::string TQuerySQL::Text() const {
    std::string text;
    for (const std::string& line : lines_) text += line + "\r\n";
    return text;
}

void TQuerySQL::SetText(const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    // The comparison is by lines, so the same text again, or one that differs just in its style of
    // line breaks, leaves an open result alone.
    if (lines != lines_) Change(std::move(lines));
}

void TQuerySQL::Change(std::vector<std::string> lines) {
    // A prepared statement or an open result of the old text must not outlive it.
    query_.SQLChanging();
    lines_ = std::move(lines);
    query_.SQLChanged();
}

// ---- TZELTRAQueryDataLink ------------------------------------------------------------

dataset::TDataSet* TZELTRAQueryDataLink::GetDetailDataSet() const {
    return &query_;
}

void TZELTRAQueryDataLink::ActiveChanged() {
    if (query_.Active()) query_.RefreshParams();
}

void TZELTRAQueryDataLink::RecordChanged(dataset::TField* field) {
    // A null field stands for a change of the whole record, such as a move to another row; an edit
    // of one master field does not run the query again.
    if (field == nullptr && query_.Active()) query_.RefreshParams();
}

void TZELTRAQueryDataLink::CheckBrowseMode() {
    if (query_.Active()) query_.CheckBrowseMode();
}

// ---- TZELTRAQuery: life and settings --------------------------------------------------

struct TZELTRAQuery::TScriptRun {
    TAbortAction action = TAbortAction::aaContinue;
    bool startedTransaction = false;
    bool severalStatements = false;
    int32_t retriesInARow = 0;
    bool wantProgress = false;
    bool wantDataLost = false;
    bool wantLog = false;
    // The last statement did not run to its end.
    bool stopped = false;
    std::size_t length = 0;
};

TZELTRAQuery::TZELTRAQuery(dataset::TComponent* owner) : TZELTRADBDataSet(owner) {}

TZELTRAQuery::~TZELTRAQuery() {
    // Closing has to happen here, while the overrides of this class still apply; from a base
    // destructor C++ would no longer call them.
    Destroying();
    CloseDataSet();
}

std::string TZELTRAQuery::EngineVersion() {
    return kEngineVersionText;
}

void TZELTRAQuery::SetMaxRowCount(int32_t value) {
    if (value == maxRowCount_) return;
    maxRowCount_ = value;
    if (statement_) statement_->SetMaxRowCount(value);
}

void TZELTRAQuery::SetReadOnly(bool value) {
    if (value == readOnly_) return;
    CheckInactive();
    readOnly_ = value;
}

bool TZELTRAQuery::GetCanModify() const {
    return TZELTRADBDataSet::GetCanModify() && !readOnly_;
}

void TZELTRAQuery::CloseDataSet() {
    Close();
    UnPrepare();
}

// Drops the statement only if no other reason keeps the database linked. After Prepare, an UPDATE
// run by ExecSQL gives back lrOpenCursor while lrPrepare remains, so the statement survives for
// the next run; without Prepare it is freed.
bool TZELTRAQuery::SetDatabaseLink(TLinkReason reason, bool value) {
    // The statement goes before the database it was prepared on.
    if (!value && (LinkReasons() & ~std::bitset<16>().set(static_cast<std::size_t>(reason))).none())
        SetPrepared(false);
    return TZELTRADBDataSet::SetDatabaseLink(reason, value);
}

// ---- The script scanner ------------------------------------------------------------

void TZELTRAQuery::SQLChanging() {
    CloseDataSet();
}

void TZELTRAQuery::SQLChanged() {
    scan_ = TScanPosition();
    // While the component is loading, the parameter list is not rebuilt and only the statement
    // text is taken from the scan.
    ScanNextStatement(!IsLoading() && CreatesParams());
    DataEvent(dataset::TDataEvent::dePropertyChange);
}

void TZELTRAQuery::ScanNextStatement(bool createParams) {
    // Saved before ParseSQL moves scan_ on, so that it names the start of this statement; a retry
    // goes back to it and SetPrepared compares it with preparedAt_.
    savedScan_ = scan_;
    const std::string text = sql_.Text();
    if (!createParams) {
        statementText_ = params_.ParseSQL(text, scan_, false);
        return;
    }
    TZELTRAParams fresh(this);
    statementText_ = fresh.ParseSQL(text, scan_, true);
    fresh.AssignValues(params_);
    params_.Clear();
    params_.Assign(fresh);
}

// ---- Preparing -------------------------------------------------------------------

void TZELTRAQuery::Prepare() {
    // The link comes first because PrepareStatement needs the database; a failed preparation gives
    // it back, so no lrPrepare reason is left behind.
    SetDatabaseLink(lrPrepare, true);
    try {
        SetPrepared(true);
    } catch (...) {
        SetDatabaseLink(lrPrepare, false);
        throw;
    }
}

void TZELTRAQuery::UnPrepare() {
    SetPrepared(false);
    SetDatabaseLink(lrPrepare, false);
}

void TZELTRAQuery::SetPrepared(bool value) {
    // A script runs while the dataset opens on its result.
    if (State() != dataset::TDataSetState::dsOpening) CheckInactive();
    // A handle left by a script belongs to its last statement, not to the one scanned now.
    if (value && prepared_ && preparedAt_ != savedScan_.Position) SetPrepared(false);
    // A handle dropped just above leaves prepared_ false, so this does not return early and the
    // scanned statement is prepared. If both positions match, as after a single statement, the
    // handle is used again.
    if (value == prepared_) return;
    if (value) {
        if (statementText_.empty()) dataset::DatabaseError(messages::kNoSQLStatement, this);
        PrepareStatement();
    } else {
        statement_.reset();
    }
    prepared_ = value;
}

void TZELTRAQuery::PrepareStatement() {
    // Built in a local pointer, so if Prepare raises, statement_ stays as it was and prepared_ is
    // not set. RequestLive and the row limit are handed over before Prepare.
    auto statement = std::make_unique<TQueryStatement>(*Database()->CoreDatabase());
    statement->RequestLive = RequestLive;
    statement->SetMaxRowCount(maxRowCount_);
    statement->Prepare(statementText_, scan_.StartLine, scan_.StartColumn);
    statement_ = std::move(statement);
    preparedAt_ = savedScan_.Position;
}

// ---- Running ---------------------------------------------------------------------

void TZELTRAQuery::ExecSQL() {
    CheckInactive();
    SetDatabaseLink(lrOpenCursor, true);
    try {
        TDataCursor* result = ExecuteSQLText();
        // A Select has already produced its cursor, so the dataset opens on that one: with
        // openingOnResult_ set, OpenDataCursor hands out resultToOpen_ instead of running the
        // script a second time. The link is kept for the open dataset; after other statements it
        // is given back.
        if (statement_ && statement_->StatementKind() == statementkind::Select) {
            openingOnResult_ = true;
            resultToOpen_ = result;
            try {
                Open();
            } catch (...) {
                openingOnResult_ = false;
                throw;
            }
            openingOnResult_ = false;
        } else {
            SetDatabaseLink(lrOpenCursor, false);
        }
    } catch (...) {
        SetDatabaseLink(lrOpenCursor, false);
        throw;
    }
}

std::unique_ptr<TDataCursor> TZELTRAQuery::CreateCursor() {
    // A query's rows come from its statement, which keeps the cursor.
    return nullptr;
}

TDataCursor* TZELTRAQuery::OpenDataCursor() {
    if (openingOnResult_) return resultToOpen_;
    return ExecuteSQLText();
}

TDataCursor* TZELTRAQuery::ExecuteSQLText() {
    if (sql_.Count() == 0) dataset::DatabaseError(messages::kNoSQLStatement, this);
    return ExecuteScript();
}

// Runs the statements in turn and returns the cursor of the last one, or null if that one failed
// and the handler chose to continue. Errors go through the inner catch to HandleStatementError: if
// it returns, the loop goes on; if it throws, the script ends by way of the outer catch.
TDataCursor* TZELTRAQuery::ExecuteScript() {
    rowsAffected_ = 0;
    executionTime_ = 0;
    TScriptRun run;
    run.length = sql_.Text().size();
    TDataCursor* result = nullptr;
    // However the script ends, StatementText and Params describe its first statement again.
    const auto rescanFirst = [&] {
        if (!run.severalStatements) return;
        scan_ = TScanPosition();
        ScanNextStatement(CreatesParams());
    };
    try {
        for (;;) {
            try {
                result = ExecuteStatement(run);
                run.retriesInARow = 0;
            } catch (const std::exception& error) {
                result = nullptr;
                HandleStatementError(run, error);
            }
            // A statement stopped by its progress handler keeps what it did, but
            // neither it nor the script is taken for complete.
            if (run.stopped) {
                RollbackScriptTransaction(run);
                // Thrown outside the inner try, so an abort by the progress handler does not reach
                // OnQueryError.
                throw rtl::EAbort(kOperationAborted);
            }
            if (AfterExecute) AfterExecute(*this);
            // A single character after the last ";" is never run.
            if (static_cast<std::size_t>(scan_.Position) >= run.length) break;
            ScanNextStatement(CreatesParams());
            // Leaving before SetPrepared(false) keeps the last statement alive, and with it the
            // cursor in result.
            if (statementText_.empty()) break;
            SetPrepared(false);
        }
    } catch (...) {
        rescanFirst();
        throw;
    }
    rescanFirst();
    if (result != nullptr && result->ReadOnly) readOnly_ = true;
    return result;
}

TDataCursor* TZELTRAQuery::ExecuteStatement(TScriptRun& run) {
    if (static_cast<std::size_t>(scan_.Position) < run.length) run.severalStatements = true;
    SetPrepared(true);
    // Needs the statement, so it follows SetPrepared; it is created before the callbacks are set,
    // so they are removed even if a later step raises.
    CallbackScope callbacks(*statement_);
    SetStatementCallbacks(run);
    if (BeforeExecute) BeforeExecute(*this);
    plan_.clear();
    // Built after BeforeExecute and SetStatementCallbacks, since handlers and the master may still
    // set parameter values there.
    TParamBlock block = params_.BuildParamDefs();
    std::string planText;
    TDataCursor* result = nullptr;
    const bool complete = statement_->Execute(result, block.View(), GeneratePlan, planText, run.wantProgress,
                                              run.wantDataLost, run.wantLog);
    // Adds up over the script; ExecuteScript sets both totals to zero at the start. A statement
    // that raises in Execute adds nothing.
    rowsAffected_ += statement_->RowsAffected();
    executionTime_ += statement_->ExecutionTime();
    plan_ = SplitLines(planText);
    run.stopped = !complete;
    NoteTransactionStatement(run);
    return result;
}

void TZELTRAQuery::NoteTransactionStatement(TScriptRun& run) const {
    // Noted only once the statement has run: a refused START TRANSACTION
    // leaves the transaction the application had open to the application,
    // and a failed COMMIT leaves the script's own one to be rolled back.
    const uint8_t kind = statement_->StatementKind();
    if (kind == statementkind::StartTransaction)
        run.startedTransaction = true;
    else if (kind == statementkind::Rollback || kind == statementkind::Commit)
        run.startedTransaction = false;
}

void TZELTRAQuery::SetStatementCallbacks(TScriptRun& run) {
    const uint8_t kind = statement_->StatementKind();
    run.wantProgress = run.wantDataLost = run.wantLog = false;
    if (ChangesRows(kind)) {
        if (OnQueryProgress) {
            // The engine's Abort goes to the handler and back; the call itself always succeeds.
            statement_->SetQueryProgressCallback({.Code = [this](void*, int32_t percent, bool& abort) {
                OnQueryProgress(*this, percent, abort);
            }});
            run.wantProgress = true;
        }
        // The handler runs before the master's values are taken, and SetParamsFromMaster passes
        // over parameters that are bound by then.
        if (OnGetParams && params_.Count() > 0) OnGetParams(*this);
        if (DataSource() != nullptr) SetParamsFromMaster();
    }
    for (const TOperationRoute& route : kOperationRoutes) {
        if (route.Kind != kind) continue;
        // The adapters fire only assigned events; a server is asked only for those.
        if (route.Progress != nullptr) {
            statement_->SetProgressCallback(ProgressAdapter(route.Progress));
            run.wantProgress = static_cast<bool>(this->*route.Progress);
        }
        if (route.SteppedProgress != nullptr) {
            statement_->SetSteppedProgressCallback(SteppedProgressAdapter(route.SteppedProgress));
            run.wantProgress = static_cast<bool>(this->*route.SteppedProgress);
        }
        if (route.Log != nullptr) {
            statement_->SetLogMessageCallback(LogAdapter(route.Log));
            run.wantLog = static_cast<bool>(this->*route.Log);
        }
        if (route.DataLost) {
            statement_->SetDataLostCallback(DataLostAdapter());
            run.wantDataLost = static_cast<bool>(OnDataLost);
        }
    }
}

void TZELTRAQuery::HandleStatementError(TScriptRun& run, const std::exception& error) {
    // The plain rethrows in this method need the exception that ExecuteScript is handling, so it
    // may be called only from within a catch block; elsewhere C++ would end the program.
    if (!OnQueryError || IsDesigning()) {
        RollbackScriptTransaction(run);
        throw;
    }
    // Whatever the handler answered last time, it answers afresh.
    run.action = TAbortAction::aaContinue;
    OnQueryError(*this, error, run.action);
    switch (run.action) {
        case TAbortAction::aaAbort:
            RollbackScriptTransaction(run);
            throw rtl::EAbort(kOperationAborted);
        // With a limit of 3, the third failure in a row is still retried and the fourth raises.
        // Success or aaContinue starts the count anew.
        case TAbortAction::aaRetry:
            // A statement that keeps failing ends as if nobody handled it.
            if (++run.retriesInARow > kMaxRetriesInARow) {
                RollbackScriptTransaction(run);
                throw;
            }
            // Moves the scan back to the start of the failed statement, so the next
            // ScanNextStatement in ExecuteScript yields the same text again.
            scan_ = savedScan_;
            return;
        case TAbortAction::aaContinue:
            run.retriesInARow = 0;
            return;
    }
}

void TZELTRAQuery::RollbackScriptTransaction(const TScriptRun& run) {
    // A transaction that the application began is left alone, and nothing is rolled back once the
    // database is no longer in a transaction.
    if (run.startedTransaction && Database() != nullptr && Database()->InTransaction())
        Database()->Rollback();
}

// ---- Master and detail -------------------------------------------------------------

void TZELTRAQuery::SetParamsFromMaster() {
    dataset::TDataSet* master = DataSource() != nullptr ? DataSource()->DataSet() : nullptr;
    if (master == nullptr) return;
    master->FieldDefs().Update();
    for (int32_t i = 0; i < params_.Count(); ++i) {
        TZELTRAParam& param = params_[i];
        if (param.Bound()) continue;
        param.Assign(master->FieldByName(param.Name()));
        // It follows the master next time too.
        param.SetBound(false);
    }
}

// Reruns the query for the master's present row: Close and Open lead to SetParamsFromMaster, which
// picks up the new values. With the master closed or in dsSetKey, where its fields hold search
// keys, the present rows stay. DisableControls must be matched by EnableControls, also when Open
// raises.
void TZELTRAQuery::RefreshParams() {
    DisableControls();
    try {
        dataset::TDataSet* master = DataSource() != nullptr ? DataSource()->DataSet() : nullptr;
        if (master != nullptr && master->Active() && master->State() != dataset::TDataSetState::dsSetKey) {
            Close();
            Open();
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TZELTRAQuery::GetDetailLinkFields(std::vector<dataset::TField*>& masterFields,
                                       std::vector<dataset::TField*>& detailFields) {
    masterFields.clear();
    detailFields.clear();
    dataset::TDataSet* master = DataSource() != nullptr ? DataSource()->DataSet() : nullptr;
    if (master == nullptr) return;
    for (int32_t i = 0; i < params_.Count(); ++i) {
        dataset::TField* masterField = master->FindField(params_[i].Name());
        if (masterField == nullptr) continue;
        masterFields.push_back(masterField);
        // A master field is listed even if the query has no field of the same name, so
        // detailFields can be shorter than masterFields.
        if (dataset::TField* own = FindField(params_[i].Name())) detailFields.push_back(own);
    }
}

}  // namespace zeltra
