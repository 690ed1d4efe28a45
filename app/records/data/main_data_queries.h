#pragma once
// The prepared queries of the main data module: their component names, in
// component order, and their SQL text line by line. qryBlank has none of
// its own; qryDayView is finished by the rights mask (day_view_query.h).
#include <string>
#include <vector>

namespace holvane {

struct TPreparedQuery {
    std::string Name;
    std::vector<std::string> Lines;
    bool RequestLive = false;
};

// qryBlank first, then the queries with SQL of their own.
const std::vector<TPreparedQuery>& MainDataQueries();

// The order in which start-up prepares them (qryDayView comes after, with
// its tail).
const std::vector<std::string>& QueryPrepareOrder();

}  // namespace holvane
