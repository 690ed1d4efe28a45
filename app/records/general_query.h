#pragma once
// A statement on the main database, run the way the data module's general
// query (qryBlank) runs them: text set, prepared, opened or run, then closed
// and unprepared on every way out. Each use has a query of its own, so a
// cascade can walk one list while the records it deletes run statements of
// their own. Values enter the text only through statement_text.h.
#include <memory>
#include <string>
#include <vector>

namespace zeltra {
class TZELTRAQuery;
class TZELTRATable;
}  // namespace zeltra

namespace holvane {

class TGeneralQuery {
public:
    // On the session and database of the table component.
    TGeneralQuery(const zeltra::TZELTRATable& onDatabaseOf, const std::vector<std::string>& lines);
    ~TGeneralQuery();
    TGeneralQuery(const TGeneralQuery&) = delete;
    TGeneralQuery& operator=(const TGeneralQuery&) = delete;

    // Opens the select; its rows are read through the query.
    zeltra::TZELTRAQuery& Open();
    // Runs a statement that returns no rows.
    void Run();

private:
    std::unique_ptr<zeltra::TZELTRAQuery> query_;
};

}  // namespace holvane
