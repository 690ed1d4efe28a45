#pragma once
// The frame of a query plan: the header that names the statement and shows
// its text, and the footer with the rows affected and the time taken. The
// text shown never carries the password of ENCRYPTED WITH: plans are shown
// to users and written to logs, so the literal is shown as '****', as error
// messages show it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zeltra {

enum class TPlanScope {
    Statement,     // the top-level statement
    SubQuery,      // an IN sub-query or the SELECT of INSERT ... SELECT
    SetOperation,  // a later member of a UNION, INTERSECT or EXCEPT chain
};

// The statement's text with trailing blanks removed and every string literal
// after ENCRYPTED WITH replaced by '****'. A text the scanner cannot read is
// shown as far as it goes; a literal after ENCRYPTED WITH that never ends is
// replaced up to the end. Raises nothing of its own: the parser reports what
// is wrong with the text.
std::string PlanStatementText(std::string_view sql);

// One entry per plan line; setOperation is the set operation's code for SetOperation.
std::vector<std::string> PlanHeader(TPlanScope scope, uint8_t setOperation, std::string_view sql);
std::vector<std::string> PlanFooter(TPlanScope scope, int32_t rowsAffected, double seconds);

}  // namespace zeltra
