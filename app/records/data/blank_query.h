#pragma once
// The main data module's queries opened for a scope and closed at its end,
// also when reading fails. qryBlank has no SQL of its own: a user sets its
// statement and leaves it unprepared as well for the next user.
#include <string>
#include <vector>

namespace zeltra {
class TZELTRAQuery;
}

namespace holvane {

// A prepared query with its parameters set.
class TOpenQuery {
public:
    explicit TOpenQuery(zeltra::TZELTRAQuery& query);
    ~TOpenQuery();
    TOpenQuery(const TOpenQuery&) = delete;
    TOpenQuery& operator=(const TOpenQuery&) = delete;

private:
    zeltra::TZELTRAQuery& query_;
};

class TBlankQuery {
public:
    // Sets the statement (one line each) and opens it.
    explicit TBlankQuery(const std::vector<std::string>& lines);
    ~TBlankQuery();
    TBlankQuery(const TBlankQuery&) = delete;
    TBlankQuery& operator=(const TBlankQuery&) = delete;

    zeltra::TZELTRAQuery& Query() const { return query_; }

private:
    zeltra::TZELTRAQuery& query_;
};

}  // namespace holvane
