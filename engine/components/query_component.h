#pragma once
// The query component: SQL text of one or more statements run against a
// database component, each statement prepared through a statement handle
// and executed with the values of its parameters; when the last statement
// is a SELECT its result is the dataset.
//
// Invariants:
// - StatementText and Params describe the statement the scanner stands on:
//   the first one, except while a script runs;
// - a statement handle exists exactly while Prepared, and only while the
//   database link holds (open cursor, or Prepare's own reason);
// - the result cursor belongs to the statement handle: the dataset reads it
//   and never frees it;
// - a script stops with the error of a failed statement unless OnQueryError
//   says otherwise, and never leaves a transaction it started itself open
//   behind that error.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/query_params.h"
#include "engine/components/table_component.h"
#include "platform/dataset/core/data_link.h"

namespace zeltra {

class TQueryStatement;
class TZELTRAQuery;

enum class TAbortAction : uint8_t { aaContinue, aaRetry, aaAbort };

// The SQL text as lines; a change of the text closes and unprepares the
// query, then scans its first statement again.
class TQuerySQL {
public:
    explicit TQuerySQL(TZELTRAQuery& query) : query_(query) {}

    int32_t Count() const { return static_cast<int32_t>(lines_.size()); }
    const std::string& Strings(int32_t index) const { return lines_.at(static_cast<std::size_t>(index)); }
    void Clear();
    void Add(const std::string& line);
    // The lines joined by CR LF.
    std::string Text() const;
    // Split at CR LF, CR or LF. The same text changes nothing.
    void SetText(const std::string& text);

private:
    void Change(std::vector<std::string> lines);

    TZELTRAQuery& query_;
    std::vector<std::string> lines_;
};

// The link through which a query follows its master's current record.
class TZELTRAQueryDataLink : public dataset::TDetailDataLink {
public:
    explicit TZELTRAQueryDataLink(TZELTRAQuery& query) : query_(query) {}
    dataset::TDataSet* GetDetailDataSet() const override;

protected:
    void ActiveChanged() override;
    void RecordChanged(dataset::TField* field) override;
    void CheckBrowseMode() override;

private:
    TZELTRAQuery& query_;
};

class TZELTRAQuery : public TZELTRADBDataSet {
public:
    using TQueryNotifyEvent = std::function<void(TZELTRAQuery& sender)>;
    using TAbortProgressEvent = std::function<void(TZELTRAQuery& sender, int32_t percentDone, bool& abort)>;
    using TAbortErrorEvent =
        std::function<void(TZELTRAQuery& sender, const std::exception& error, TAbortAction& action)>;

    // A statement retried this often in a row by OnQueryError fails as without a handler.
    static constexpr int32_t kMaxRetriesInARow = 16;

    explicit TZELTRAQuery(dataset::TComponent* owner);
    ~TZELTRAQuery() override;

    static std::string EngineVersion();

    TQuerySQL& SQL() { return sql_; }
    const TQuerySQL& SQL() const { return sql_; }
    TZELTRAParams& Params() { return params_; }
    // Copies the values of equally named parameters.
    void SetParams(const TZELTRAParams& value) { params_.AssignValues(value); }
    // The current statement with its markers replaced by "?".
    const std::string& StatementText() const { return statementText_; }

    bool ParamCheck = true;
    bool RequestLive = false;
    bool GeneratePlan = false;
    int32_t MaxRowCount() const { return maxRowCount_; }
    // Reaches a prepared statement at once.
    void SetMaxRowCount(int32_t value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    dataset::TDataSource* DataSource() const { return masterLink_.DataSource(); }
    // "Circular data links are not allowed" for a source that leads back here.
    void SetDataSource(dataset::TDataSource* source) { masterLink_.SetDataSource(source); }
    dataset::TDataSource* GetDataSource() const override { return DataSource(); }

    bool Prepared() const { return prepared_; }
    void Prepare();
    void UnPrepare();
    // Runs the whole text; opens the dataset when the last statement is a SELECT.
    void ExecSQL();
    // Sums over the statements of the last run.
    int32_t RowsAffected() const { return rowsAffected_; }
    double ExecutionTime() const { return executionTime_; }
    // The plan of the last statement run, when GeneratePlan asked for one.
    const std::vector<std::string>& Plan() const { return plan_; }

    void CloseDataSet() override;
    bool SetDatabaseLink(TLinkReason reason, bool value) override;
    void GetDetailLinkFields(std::vector<dataset::TField*>& masterFields,
                             std::vector<dataset::TField*>& detailFields) override;

    TAbortProgressEvent OnQueryProgress;
    TQueryNotifyEvent OnGetParams;
    TQueryNotifyEvent BeforeExecute;
    TQueryNotifyEvent AfterExecute;
    TAbortErrorEvent OnQueryError;

protected:
    std::unique_ptr<TDataCursor> CreateCursor() override;
    TDataCursor* OpenDataCursor() override;
    bool GetCanModify() const override;
    void DatabaseChanging() override { UnPrepare(); }

private:
    friend class TQuerySQL;
    friend class TZELTRAQueryDataLink;

    struct TScriptRun;

    void SQLChanging();
    void SQLChanged();
    void ScanNextStatement(bool createParams);
    void SetPrepared(bool value);
    void PrepareStatement();
    // "No SQL statement available" for an empty text; the last statement's result.
    TDataCursor* ExecuteSQLText();
    TDataCursor* ExecuteScript();
    TDataCursor* ExecuteStatement(TScriptRun& run);
    void SetStatementCallbacks(TScriptRun& run);
    // What OnQueryError decides; raises when the script stops.
    void HandleStatementError(TScriptRun& run, const std::exception& error);
    void RollbackScriptTransaction(const TScriptRun& run);
    // After a statement ran: whether the script now holds a transaction of its own.
    void NoteTransactionStatement(TScriptRun& run) const;
    void SetParamsFromMaster();
    void RefreshParams();
    bool CreatesParams() const { return ParamCheck || IsDesigning(); }

    std::unique_ptr<TQueryStatement> statement_;
    std::vector<std::string> plan_;
    TQuerySQL sql_{*this};
    bool prepared_ = false;
    // Where the statement of the handle starts in the text.
    int32_t preparedAt_ = 0;
    TZELTRAParams params_{this};
    std::string statementText_;
    TScanPosition scan_;
    TScanPosition savedScan_;
    TZELTRAQueryDataLink masterLink_{*this};
    int32_t maxRowCount_ = -1;
    int32_t rowsAffected_ = 0;
    double executionTime_ = 0;
    bool readOnly_ = false;
    // Set only while ExecSQL opens the dataset on the result it already has
    // (which a failed SELECT that OnQueryError passed over leaves null).
    bool openingOnResult_ = false;
    TDataCursor* resultToOpen_ = nullptr;
};

}  // namespace zeltra
