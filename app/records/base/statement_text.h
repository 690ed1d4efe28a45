#pragma once
// The only ways a value enters the text of an SQL statement or a filter:
// typed literals (an integer, a date as 'yyyy-mm-dd', a cascade tag of one
// letter and a key). A text value is never written into a statement; it goes
// through a parameter.
#include <cstdint>
#include <string>

#include "platform/rtl/date_time.h"

namespace holvane {

// The letters of the cascade tags: the kind of parent whose deletion took
// the row with it.
enum class TCascadeKind : char {
    Benefit = 'B',
    Employee = 'E',
    Reason = 'R',
    Field = 'F',
    PoliciesOff = 'X'
};

struct TCascadeTag {
    TCascadeKind Kind;
    int32_t Key;
    // "E12"
    std::string Text() const;
};

std::string SqlInteger(int32_t value);
// 'yyyy-mm-dd' of the date part.
std::string SqlDate(rtl::TDateTime date);

// Filter texts over a column named by the program (never by input).
std::string FilterColumnEquals(const std::string& column, int32_t value);
// "DeletedBy = 'E12'"
std::string FilterDeletedBy(const TCascadeTag& tag);
// "DeletedBy is null": the rows the user deleted.
std::string FilterDeletedByUser();

}  // namespace holvane
