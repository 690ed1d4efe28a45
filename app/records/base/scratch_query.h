#pragma once
// A query of a record operation's own, on the session and database of a
// data module's table component, so that it sees and joins the
// operation's transaction. Each use has a query of its own, so a cascade can
// walk one list while the records it deletes run statements of their own.
// Closed and unprepared on every way out. Its SQL
// is built by the program from typed literals (statement_text.h), never
// from input.
#include <memory>
#include <string>

namespace zeltra {
class TZELTRAQuery;
class TZELTRATable;
}  // namespace zeltra

namespace holvane {

class TScratchQuery {
public:
    explicit TScratchQuery(const zeltra::TZELTRATable& sameDatabaseAs);
    ~TScratchQuery();
    TScratchQuery(const TScratchQuery&) = delete;
    TScratchQuery& operator=(const TScratchQuery&) = delete;

    // Runs a statement that returns no rows.
    void Exec(const std::string& sql);
    // Opens a select; the rows are read through the query.
    zeltra::TZELTRAQuery& Open(const std::string& sql);
    // Closes and unprepares it, as after each loop over its rows.
    void Close();

private:
    void SetStatement(const std::string& sql);

    std::unique_ptr<zeltra::TZELTRAQuery> query_;
};

}  // namespace holvane
