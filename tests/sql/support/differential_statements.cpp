/*
 * Builds random SQL statements as pairs of texts, Ours and Theirs, with one set of random choices
 * shaping both sides. Next draws a kind of statement by weight and hands over to one maker. Makers
 * that read tables set up a scope of aliases first, and the column and condition pickers then take
 * names from it. Compare and the predicates put the NULL rules into the SQLite text, and the pair
 * operators join the pieces. The generator and the database are shared by reference, and inserts
 * advance NextKey, so a statement depends on those made before it.
 */
#include "sql/support/differential_statements.h"

#include <algorithm>
#include <numeric>

#include "sql/support/differential_join_tree.h"

namespace zeltra::difftest {

namespace {

TDual Same(const std::string& text) {
    return {text, text};
}

TDual operator+(const TDual& a, const TDual& b) {
    return {a.Ours + b.Ours, a.Theirs + b.Theirs};
}
TDual operator+(const TDual& a, const std::string& b) {
    return {a.Ours + b, a.Theirs + b};
}
TDual operator+(const std::string& a, const TDual& b) {
    return {a + b.Ours, a + b.Theirs};
}

// Two conditions that must both hold; either may be missing.
std::string And(const std::string& a, const std::string& b) {
    // An empty text means no condition, not a false one: And("", "p") gives "p". Only the result
    // is parenthesised, so an operand holding an OR must bring its own parentheses, as Condition's
    // do.
    if (a.empty()) return b;
    if (b.empty()) return a;
    return "(" + a + " AND " + b + ")";
}
TDual And(const TDual& a, const TDual& b) {
    return {And(a.Ours, b.Ours), And(a.Theirs, b.Theirs)};
}

// The sides are tested apart because one can have a condition when the other has none: From leaves
// an INNER JOIN's extra condition in ON for Ours but moves it to WHERE for Theirs.
TDual WhereClause(const TDual& condition) {
    return {condition.Ours.empty() ? "" : " WHERE " + condition.Ours,
            condition.Theirs.empty() ? "" : " WHERE " + condition.Theirs};
}

bool IsNumeric(TKind kind) {
    return kind == TKind::Integer || kind == TKind::Float;
}

// The column names of the kind, the key included for integers.
std::vector<std::string> ColumnsOf(TKind kind) {
    std::vector<std::string> names;
    for (const TColumn& column : kColumns)
        if (column.Kind == kind) names.emplace_back(column.Name);
    return names;
}

// "c1, c2, ..." for count columns.
std::string NumberedColumns(std::size_t count) {
    std::string text;
    for (std::size_t n = 1; n <= count; ++n) text += (n == 1 ? "c" : ", c") + std::to_string(n);
    return text;
}

}  // namespace

// The database and the generator are held by reference and must outlive the maker. The maker also
// writes to the database: inserts move its NextKey.
TStatementMaker::TStatementMaker(TDatabase& database, std::mt19937& random, TTranslation translation,
                                 TStatementScope scope)
    : database_(database), random_(random), translation_(translation), scope_(scope) {}

bool TStatementMaker::Chance(int32_t percent) {
    return static_cast<int32_t>(random_() % 100) < percent;
}

int32_t TStatementMaker::Between(int32_t low, int32_t high) {
    // Both ends are included: Between(-1, 4) takes a remainder by 6 and gives -1 to 4. With high =
    // low - 1 the divisor would be zero.
    return low + static_cast<int32_t>(random_() % static_cast<uint32_t>(high - low + 1));
}

const std::string& TStatementMaker::AnyTable() {
    return database_.Tables[random_() % database_.Tables.size()].Name;
}

TStatementMaker::TItem TStatementMaker::Column(const TScope& scope, TKind kind) {
    // The source and the column name are drawn independently, so the tables must share one set of
    // columns. Neither the scope nor the list of names may be empty, as both sizes are divisors.
    const std::vector<std::string> names = ColumnsOf(kind);
    const TSource& source = scope[random_() % scope.size()];
    return {Same(source.Alias + "." + names[random_() % names.size()]), kind};
}

TStatementMaker::TItem TStatementMaker::AnyColumn(const TScope& scope) {
    // The drawn column only settles the kind; Column then draws a name of that kind afresh. Kinds
    // thus come up in proportion to their number of columns, and the bound keeps the memo out.
    return Column(scope, kColumns[random_() % kPlainColumnCount].Kind);
}

// A column, or a little arithmetic on numbers.
TStatementMaker::TItem TStatementMaker::Item(const TScope& scope) {
    if (Chance(75)) return AnyColumn(scope);
    const TKind kind = Chance(60) ? TKind::Integer : TKind::Float;
    const TItem left = Column(scope, kind);
    const TDual right = Chance(50) ? Column(scope, kind).Text : Literal(kind, false);
    return {"(" + left.Text + (Chance(50) ? " + " : " - ") + right + ")", kind};
}

TDual TStatementMaker::Literal(TKind kind, bool mayBeNull) {
    // mayBeNull governs only this spelled-out NULL. With it off, a string can still come out as ''
    // below, which is NULL on the SQLite side.
    if (mayBeNull && Chance(10)) return Same("NULL");
    switch (kind) {
        case TKind::Text:
        case TKind::Memo:
            // '' is a NULL string.
            if (Chance(8)) return {"''", "NULL"};
            return Same("'" + RandomText(random_) + "'");
        case TKind::Boolean:
            return Chance(50) ? TDual{"TRUE", "1"} : TDual{"FALSE", "0"};
        default:
            return Same(RandomValue(random_, kind));
    }
}

// Ours keeps the operator as written, while Theirs is built to answer 1 or 0 and not NULL. The
// callers depend on that, because NOT, AND and OR over a NULL would bring in a third answer. The
// text flag matters to the ordering operators only, as = and <> return before it is looked at.
TDual TStatementMaker::Compare(const TDual& left, const std::string& op, const TDual& right,
                               bool text) const {
    const std::string ours = left.Ours + " " + op + " " + right.Ours;
    const std::string& l = left.Theirs;
    const std::string& r = right.Theirs;
    if (op == "=" || op == "<>") {
        // With Equality off the plain operator stays, so NULL = NULL gives NULL on SQLite, where
        // IS would give 1.
        if (!translation_.Equality) return {ours, "(" + l + " " + op + " " + r + ")"};
        return {ours, "(" + l + (op == "=" ? " IS " : " IS NOT ") + r + ")"};
    }
    // NULL < 'a' becomes '' < 'a' and gives 1. NULL <= NULL becomes '' <= '' and gives 1 too, so
    // strings need no separate case for two NULLs.
    if (text) return {ours, "(COALESCE(" + l + ", '') " + op + " COALESCE(" + r + ", ''))"};
    if (op == "<" || op == ">") return {ours, "COALESCE(" + l + " " + op + " " + r + ", 0)"};
    // Two NULLs have to give 1 here, so they are caught before the operator runs. For <=, 3 and 5
    // give 1, while NULL and 5 reach the ELSE, where the NULL answer becomes 0.
    return {ours, "(CASE WHEN (" + l + ") IS NULL AND (" + r + ") IS NULL THEN 1 ELSE COALESCE(" + l + " " +
                      op + " " + r + ", 0) END)"};
}

TDual TStatementMaker::Comparison(const TScope& scope) {
    static constexpr TKind kKinds[] = {TKind::Integer, TKind::Integer, TKind::Float,  TKind::Text,
                                       TKind::Text,    TKind::Date,    TKind::Boolean};
    static constexpr const char* kOperators[] = {"=", "<>", "<", ">", "<=", ">="};
    const TKind kind = kKinds[random_() % std::size(kKinds)];
    // A Boolean divides by 2 and so reaches only = and <>, which must stay the first two entries
    // of kOperators.
    const std::string op = kOperators[random_() % (kind == TKind::Boolean ? 2 : std::size(kOperators))];
    const TItem left = Column(scope, kind);
    TDual right;
    // A date is compared with another column only, never with a literal. When the right side is a
    // column, an integer meets a float in 30% of the cases, while a float always meets a float.
    // The literal NULL is offered for = and <> alone.
    if (kind == TKind::Date || Chance(45))
        right = Column(scope, IsNumeric(kind) ? (Chance(70) ? kind : TKind::Float) : kind).Text;
    else
        right = Literal(kind, op == "=" || op == "<>");
    return Compare(left.Text, op, right, kind == TKind::Text);
}

TDual TStatementMaker::InSubQuery(const TScope& scope) {
    static constexpr TKind kKinds[] = {TKind::Integer, TKind::Float, TKind::Text};
    const TKind kind = kKinds[random_() % std::size(kKinds)];
    const TItem left = Column(scope, kind);
    // An alias of its own: the sub-query may sit inside INSERT ... SELECT, whose source is y1.
    const TScope inner = {{"z1", AnyTable()}};
    const TItem column = Column(inner, kind);
    TDual select = "SELECT " + column.Text + Same(" FROM " + inner[0].Table + " z1");
    // The inner condition may hold no sub-query of its own, so one z1 is never nested inside
    // another.
    if (Chance(60)) select = select + " WHERE " + Condition(inner, 1, false);
    const bool negated = Chance(40);
    // SQLite's IN can answer NULL when a NULL is involved, so the test is spelled with EXISTS and
    // IS, which give 1 or 0. The select is cut at its first " FROM " to name the column: "SELECT
    // z1.a FROM t z1" becomes "SELECT z1.a AS v FROM t z1". Only an alias and a column name stand
    // before the cut.
    const std::string exists = "EXISTS (SELECT 1 FROM (SELECT " + column.Text.Theirs + " AS v" +
                               select.Theirs.substr(select.Theirs.find(" FROM ")) + ") AS q WHERE q.v IS " +
                               left.Text.Theirs + ")";
    return {left.Text.Ours + (negated ? " NOT IN (" : " IN (") + select.Ours + ")",
            negated ? "NOT " + exists : exists};
}

TDual TStatementMaker::Predicate(const TScope& tables, bool subQueries) {
    // One table per predicate: comparisons across tables come from the joins.
    const TScope scope = {tables[random_() % tables.size()]};
    // One draw picks the form by rising limits: 40% comparison, 8% NULL test, 10% BETWEEN, 10% IN
    // list, 12% LIKE, 6% Boolean column and 14% sub-query. With sub-queries off the last share
    // goes to the Boolean column, making 20%.
    const int32_t pick = Between(0, 99);
    if (pick < 40) return Comparison(scope);
    if (pick < 48) {
        const TItem column = AnyColumn(scope);
        const std::string test = Chance(50) ? " IS NULL" : " IS NOT NULL";
        return {column.Text.Ours + test, "(" + column.Text.Theirs + test + ")"};
    }
    if (pick < 58) {
        static constexpr TKind kKinds[] = {TKind::Integer, TKind::Float, TKind::Text};
        const TKind kind = kKinds[random_() % std::size(kKinds)];
        const TItem value = Column(scope, kind);
        // The two bounds are drawn without regard to order, so empty ranges occur.
        const auto bound = [&] { return Chance(40) ? Column(scope, kind).Text : Literal(kind, false); };
        const TDual low = bound();
        const TDual high = bound();
        const bool text = kind == TKind::Text;
        // BETWEEN is split into >= low and <= high so that each half gets Compare's NULL rules;
        // only the Theirs halves are used. For a number, NULL BETWEEN NULL AND 5 gives 1 for the
        // first half and 0 for the second, so 0 in all.
        const TDual both = Compare(value.Text, ">=", low, text);
        const TDual upper = Compare(value.Text, "<=", high, text);
        const bool negated = Chance(30);
        const std::string theirs = "(" + both.Theirs + " AND " + upper.Theirs + ")";
        return {value.Text.Ours + (negated ? " NOT BETWEEN " : " BETWEEN ") + low.Ours + " AND " + high.Ours,
                negated ? "NOT " + theirs : theirs};
    }
    if (pick < 68) {
        static constexpr TKind kKinds[] = {TKind::Integer, TKind::Float, TKind::Text};
        const TKind kind = kKinds[random_() % std::size(kKinds)];
        const TItem value = Column(scope, kind);
        std::string ours;
        std::string theirs;
        // Both lists grow from the same literal in each pass. On SQLite a IN (3, NULL) becomes (a
        // IS 3 OR a IS NULL), which also finds a NULL column.
        for (int32_t n = Between(1, 4); n > 0; --n) {
            const TDual item = Literal(kind, true);
            ours += (ours.empty() ? "" : ", ") + item.Ours;
            theirs += (theirs.empty() ? "" : " OR ") + value.Text.Theirs + " IS " + item.Theirs;
        }
        const bool negated = Chance(30);
        return {value.Text.Ours + (negated ? " NOT IN (" : " IN (") + ours + ")",
                (negated ? "NOT (" : "(") + theirs + ")"};
    }
    if (pick < 80) {
        // The array also holds the closing zero byte, so the draw below is by 5 and not by the
        // array's size.
        static constexpr char kPattern[] = "abc%_";
        std::string pattern;
        // No "%%": a pattern that still holds two "%" when the text is used up
        // fails here, which SQLite's LIKE has no form for.
        while (pattern.empty() || pattern.find_first_not_of('%') == std::string::npos ||
               pattern.find("%%") != std::string::npos) {
            // A text of % signs alone is drawn again as well: "%" fails, while "a%" and "_" pass.
            // Each accepted pattern therefore needs at least one character to match.
            pattern.clear();
            for (int32_t n = Between(1, 3); n > 0; --n) pattern += kPattern[random_() % 5];
        }
        const TItem value = Column(scope, TKind::Text);
        const bool negated = Chance(30);
        // A NULL column gives 0 here. Since no accepted pattern matches the empty text, that is
        // also the answer for a NULL string read as ''.
        const std::string like = "COALESCE(" + value.Text.Theirs + " LIKE '" + pattern + "', 0)";
        return {value.Text.Ours + (negated ? " NOT LIKE '" : " LIKE '") + pattern + "'",
                negated ? "NOT " + like : like};
    }
    if (pick < 86 || !subQueries) {
        const TItem flag = Column(scope, TKind::Boolean);
        return {flag.Text.Ours, "COALESCE(" + flag.Text.Theirs + ", 0)"};
    }
    return InSubQuery(scope);
}

// Each level of AND, OR or NOT uses up one of depth, and at 0 only a plain predicate is made, so
// depth 2 yields at most four predicates. The brackets around AND and OR let callers append the
// result to other conditions without regrouping it.
TDual TStatementMaker::Condition(const TScope& scope, int32_t depth, bool subQueries) {
    if (depth > 0 && Chance(35)) {
        switch (Between(0, 2)) {
            case 0:
                return "(" + Condition(scope, depth - 1, subQueries) + " AND " +
                       Condition(scope, depth - 1, subQueries) + ")";
            case 1:
                return "(" + Condition(scope, depth - 1, subQueries) + " OR " +
                       Condition(scope, depth - 1, subQueries) + ")";
            default:
                return "NOT (" + Condition(scope, depth - 1, subQueries) + ")";
        }
    }
    return Predicate(scope, subQueries);
}

// Fills scope with the aliases x1, x2, ... and joinWhere with conditions for the caller's WHERE.
// Both must come in empty: the first source is read back as scope[0], and new aliases are numbered
// from the size of scope. The text for Ours grows join by join, while the joins for Theirs are
// collected in tree and rendered at the end, since a right outer join can turn round what came
// before.
TDual TStatementMaker::From(TScope& scope, int32_t maxSources, TDual& joinWhere) {
    scope.push_back({"x1", AnyTable()});
    const std::string first = scope[0].Table + " x1";
    std::string from = " FROM " + first;
    TJoinTree tree(first);
    // Either comma and INNER joins, or INNER and outer joins written as
    // JOIN ... ON: after a RIGHT OUTER join turns the tree round, the WHERE
    // comparison of a comma join may hang a table under two others, which
    // the engine refuses.
    const bool outerJoins = scope_.OuterJoins && Chance(50);
    for (int32_t n = Between(1, maxSources) - 1; n > 0; --n) {
        const TSource next{"x" + std::to_string(scope.size() + 1), AnyTable()};
        // The index stands for the same table in scope and in tree, so each pass must add exactly
        // one source to both, in the same order. It is drawn before next is added, so a source is
        // not joined to itself.
        const std::size_t outer = random_() % scope.size();
        const TScope pair = {scope[outer], next};
        int32_t join = outerJoins ? Between(1, 3) : Between(0, 1);
        // Turned round, the path to the compared table would cross a left
        // outer edge, and the table would hang under two others.
        if (join == 3 && tree.BelowLeftOuterEdge(outer)) join = 2;
        // A join condition compares as WHERE does: = and, on numbers, <.
        const TKind kind = Chance(70) ? TKind::Integer : TKind::Text;
        const std::string op = kind == TKind::Integer && Chance(20) ? "<" : "=";
        // Each side draws from a scope of one source, which ties the condition to both tables.
        // With < the earlier source is always on the left.
        const TDual comparison =
            Compare(Column({pair[0]}, kind).Text, op, Column({pair[1]}, kind).Text, kind == TKind::Text);
        // The part of an inner join's condition on the joined table alone
        // stays in the join or is applied as WHERE is, by its form; the two
        // differ below a NULL-filled row, so with outer joins it is left out.
        const bool extraAllowed = join != 1 || !outerJoins;
        const TDual extra = extraAllowed && Chance(25) ? Condition({next}, 0, false) : TDual{};
        const TDual on = extra.Ours.empty() ? comparison : "(" + comparison + " AND " + extra + ")";
        scope.push_back(next);
        const std::string source = next.Table + " " + next.Alias;
        if (join == 2 || join == 3) {
            static constexpr const char* kOuterJoins[] = {" LEFT OUTER JOIN ", " RIGHT OUTER JOIN "};
            from += kOuterJoins[join - 2] + source + " ON " + on.Ours;
            if (join == 2)
                tree.Join(outer, source, TJoinEdge::LeftOuter, on.Theirs);
            else
                tree.JoinRight(outer, source, on.Theirs);
            // The whole condition of an outer join stays in ON on both sides. In WHERE it would
            // also be tested on the NULL-filled rows and could drop them.
            continue;
        }
        // Without outer joins the two ways of applying it give the same rows.
        tree.Join(outer, source, TJoinEdge::Inner, comparison.Theirs);
        // Ours keeps the extra condition in ON for an INNER JOIN and sends it to WHERE for a comma
        // join. Theirs has it in WHERE in both cases and gives the tree only the comparison.
        joinWhere.Theirs = And(joinWhere.Theirs, extra.Theirs);
        if (join == 0) {
            from += ", " + source;
            joinWhere.Ours = And(joinWhere.Ours, on.Ours);
        } else {
            from += " INNER JOIN " + source + " ON " + on.Ours;
        }
    }
    return {from, " FROM " + tree.Render()};
}

// Appends to the finished statement, so it has to be the last step of a maker. There must be at
// least one column, because the count is the upper end of a Between that starts at 1.
void TStatementMaker::OrderBy(TStatement& statement, std::size_t columns) {
    if (!Chance(45)) return;
    std::vector<std::size_t> order(columns);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random_);
    const bool top = Chance(50);
    // Without TOP a random part of the shuffled columns is enough, and differing rows may tie.
    // With TOP the full list stays, so only rows equal in each column can.
    if (!top) order.resize(static_cast<std::size_t>(Between(1, static_cast<int32_t>(columns))));
    std::string text = " ORDER BY ";
    // SQL positions count from 1 and OrderColumns from 0: an order of {2, 0} is written ORDER BY
    // 3, 1. DESC goes into the text only and is not recorded in the statement.
    for (std::size_t n = 0; n < order.size(); ++n)
        text += (n == 0 ? "" : ", ") + std::to_string(order[n] + 1) + (Chance(40) ? " DESC" : "");
    statement.Text = statement.Text + text;
    statement.OrderColumns = order;
    if (top) {
        const std::string count = std::to_string(Between(1, 5));
        statement.Text = statement.Text + TDual{" TOP " + count, " LIMIT " + count};
    }
}

TStatement TStatementMaker::Select() {
    TScope scope;
    TDual where;
    // From has to run first, because the condition and the select items take their aliases from
    // the scope it fills. The join conditions it leaves in where are kept and joined to the random
    // one by AND.
    const TDual from = From(scope, 3, where);
    if (Chance(65)) {
        where = And(where, Condition(scope, 2, scope_.SubQueries));
    }
    TStatement statement;
    statement.Text = Same(Chance(20) ? "SELECT DISTINCT " : "SELECT ");
    const int32_t items = Between(1, 4);
    for (int32_t n = 0; n < items; ++n)
        statement.Text = statement.Text + (n == 0 ? "" : ", ") + Item(scope).Text;
    statement.Text = statement.Text + from + WhereClause(where);
    OrderBy(statement, static_cast<std::size_t>(items));
    return statement;
}

TStatement TStatementMaker::Grouped() {
    TScope scope;
    TDual where;
    const TDual from = From(scope, 2, where);
    if (Chance(50)) {
        where = And(where, Condition(scope, 1, scope_.SubQueries));
    }
    std::vector<TItem> groups;
    for (int32_t n = Chance(30) ? 0 : Between(1, 2); n > 0; --n) groups.push_back(AnyColumn(scope));
    std::vector<TDual> items;
    for (const TItem& group : groups) items.push_back(group.Text);
    std::vector<TDual> numericAggregates;
    for (int32_t n = Between(1, 3); n > 0; --n) {
        TDual aggregate;
        switch (Between(0, 5)) {
            case 0:
                aggregate = Same("COUNT(*)");
                break;
            case 1:
                aggregate = "COUNT(" + AnyColumn(scope).Text + ")";
                break;
            case 2: {
                const TKind kind = Chance(60) ? TKind::Integer : TKind::Float;
                const TDual column = Column(scope, kind).Text;
                // SQLite's AVG gives a fraction even for integers, so it is cast: 1 and 2 average
                // to 1.5, which becomes 1. A group with only NULLs stays NULL through the cast.
                aggregate = Chance(50)               ? "SUM(" + column + ")"
                            : kind == TKind::Integer ? TDual{"AVG(" + column.Ours + ")",
                                                             "CAST(AVG(" + column.Theirs + ") AS INTEGER)"}
                                                     : "AVG(" + column + ")";
                break;
            }
            case 3: {
                static constexpr TKind kKinds[] = {TKind::Integer, TKind::Float, TKind::Text, TKind::Date};
                const TKind kind = kKinds[random_() % std::size(kKinds)];
                aggregate = (Chance(50) ? "MIN(" : "MAX(") + Column(scope, kind).Text + ")";
                if (IsNumeric(kind)) numericAggregates.push_back(aggregate);
                items.push_back(aggregate);
                // Goes on to the next aggregate and skips the shared pushes after the switch,
                // which would list this one twice and offer strings and dates to HAVING as
                // numbers.
                continue;
            }
            case 4:
                // Not compared in HAVING: the two sides' roundings of a root may differ in the last bit.
                items.push_back("STDDEV(" + Column(scope, Chance(50) ? TKind::Integer : TKind::Float).Text +
                                ")");
                continue;
            default:
                aggregate = "SUM(" + Column(scope, TKind::Integer).Text + ")";
                break;
        }
        numericAggregates.push_back(aggregate);
        items.push_back(aggregate);
    }
    TStatement statement;
    statement.Text = Same("SELECT ");
    for (std::size_t n = 0; n < items.size(); ++n)
        statement.Text = statement.Text + (n == 0 ? "" : ", ") + items[n];
    statement.Text = statement.Text + from + WhereClause(where);
    if (!groups.empty()) {
        statement.Text = statement.Text + " GROUP BY ";
        for (std::size_t n = 0; n < groups.size(); ++n)
            statement.Text = statement.Text + (n == 0 ? "" : ", ") + groups[n].Text;
        // HavingOverNull picks one of the groups, so it may be called only inside this test for a
        // non-empty list.
        if (Chance(15)) {
            statement.Text = statement.Text + " HAVING " + HavingOverNull(groups, numericAggregates);
        } else if (!numericAggregates.empty() && Chance(35)) {
            static constexpr const char* kOperators[] = {"=", "<>", "<", ">", "<=", ">="};
            const TDual& aggregate = numericAggregates[random_() % numericAggregates.size()];
            // An aggregate can be NULL, as SUM is over a group of NULLs. Through Compare, SUM >= 0
            // then gives 0 and not NULL.
            statement.Text = statement.Text + " HAVING " +
                             Compare(aggregate, kOperators[random_() % std::size(kOperators)],
                                     Same(std::to_string(Between(-1, 4))), false);
        }
    }
    OrderBy(statement, items.size());
    return statement;
}

// A HAVING condition with a NULL constant, on a grouped column or an aggregate.
TDual TStatementMaker::HavingOverNull(const std::vector<TItem>& groups,
                                      const std::vector<TDual>& numericAggregates) {
    const TItem& group = groups[random_() % groups.size()];
    const TDual* aggregate =
        numericAggregates.empty() ? nullptr : &numericAggregates[random_() % numericAggregates.size()];
    // Lists and ranges take literals of numbers and strings only.
    const bool literals =
        group.Kind == TKind::Integer || group.Kind == TKind::Float || group.Kind == TKind::Text;
    // Form 0 is the NULL test at the end. Forms 2 and 3 fall through to it when their conditions
    // do not hold, for instance on a Boolean group with no numeric aggregate.
    const int32_t form = Between(0, 3);
    if (form == 1)
        return Compare(aggregate != nullptr && Chance(50) ? *aggregate : group.Text, Chance(50) ? "=" : "<>",
                       Same("NULL"), false);
    if (form == 2 && literals) {
        const TDual item = Literal(group.Kind, false);
        const bool negated = Chance(30);
        const std::string theirs =
            "(" + group.Text.Theirs + " IS " + item.Theirs + " OR " + group.Text.Theirs + " IS NULL)";
        return {group.Text.Ours + (negated ? " NOT IN (" : " IN (") + item.Ours + ", NULL)",
                negated ? "NOT " + theirs : theirs};
    }
    if (form == 3 && (aggregate != nullptr || literals)) {
        const TDual& value = aggregate != nullptr ? *aggregate : group.Text;
        const TDual bound = aggregate != nullptr ? Same("3") : Literal(group.Kind, false);
        const bool nullFirst = Chance(50);
        const TDual low = nullFirst ? Same("NULL") : bound;
        const TDual high = nullFirst ? bound : Same("NULL");
        const bool text = aggregate == nullptr && group.Kind == TKind::Text;
        // Exactly one bound is spelled NULL. For an aggregate that always gives 0: a SUM of 2
        // between NULL and 3 fails at 2 >= NULL, and a NULL SUM passes that half but fails NULL <=
        // 3. A string reads NULL as '', so 'a' BETWEEN NULL AND 'b' holds.
        return {value.Ours + " BETWEEN " + low.Ours + " AND " + high.Ours,
                "(" + Compare(value, ">=", low, text).Theirs + " AND " +
                    Compare(value, "<=", high, text).Theirs + ")"};
    }
    const std::string test = Chance(50) ? " IS NULL" : " IS NOT NULL";
    return {group.Text.Ours + test, "(" + group.Text.Theirs + test + ")"};
}

TStatement TStatementMaker::SetOperation() {
    std::vector<TKind> kinds;
    // The kinds are drawn once and shared by the members, so that their columns match in number
    // and type.
    for (int32_t n = Between(1, 3); n > 0; --n) kinds.push_back(kColumns[random_() % kPlainColumnCount].Kind);
    // A chain of UNION ALL alone may select the memo too; a later member may
    // then give a float column an integer's values, converted to the first's type.
    const bool memoChain = Chance(35);
    if (memoChain) kinds.insert(kinds.begin() + random_() % (kinds.size() + 1), TKind::Memo);
    bool first = true;
    const auto member = [&] {
        const TScope scope = {{"x1", AnyTable()}};
        TDual text = Same("SELECT ");
        for (std::size_t n = 0; n < kinds.size(); ++n) {
            const bool widened = memoChain && !first && kinds[n] == TKind::Float && Chance(50);
            const TDual column = Column(scope, widened ? TKind::Integer : kinds[n]).Text;
            text = text + (n == 0 ? "" : ", ") + column;
        }
        // Cleared by the first call, so that call must make the member that opens the chain and
        // settles the column types.
        first = false;
        text = text + Same(" FROM " + scope[0].Table + " x1");
        if (Chance(60)) text = text + " WHERE " + Condition(scope, 1, scope_.SubQueries);
        // SQLite's members name their columns c1, c2, ... so that the chain can be nested.
        const std::size_t from = text.Theirs.find(" FROM ");
        // 7 is the length of "SELECT ", and the list ends at the first " FROM ". Its items are
        // bare columns, so splitting at ", " is enough: "x1.a, x1.b" becomes "x1.a AS c1, x1.b AS
        // c2".
        std::string items = text.Theirs.substr(7, from - 7);
        std::string named;
        std::size_t column = 1;
        for (std::size_t start = 0;; ++column) {
            const std::size_t comma = items.find(", ", start);
            // For the last item comma is npos, and substr cuts the oversized length to the end of
            // the text. The loop must then stop before start is moved, as npos + 2 would wrap
            // round to 1.
            named += (column == 1 ? "" : ", ") + items.substr(start, comma - start) + " AS c" +
                     std::to_string(column);
            if (comma == std::string::npos) break;
            start = comma + 2;
        }
        text.Theirs = "SELECT " + named + text.Theirs.substr(from);
        return text;
    };
    static constexpr const char* kOperations[] = {"UNION",         "UNION ALL", "INTERSECT",
                                                  "INTERSECT ALL", "EXCEPT",    "EXCEPT ALL"};
    const std::string columns = NumberedColumns(kinds.size());
    const auto numbered = [&](const std::string& select) {
        // SQLite has no INTERSECT ALL or EXCEPT ALL, so equal rows are numbered to make them
        // distinct. A row r found three times on the left and once on the right becomes (r,1),
        // (r,2), (r,3) against (r,1): EXCEPT leaves two of them and INTERSECT one. The outer
        // select then leaves rn out.
        return "SELECT " + columns + ", row_number() OVER (PARTITION BY " + columns + ") AS rn FROM (" +
               select + ")";
    };
    TStatement statement;
    statement.Text = member();
    for (int32_t n = Between(1, 2); n > 0; --n) {
        const std::string operation =
            memoChain ? "UNION ALL" : kOperations[random_() % std::size(kOperations)];
        const TDual next = member();
        // Ours stays one flat chain. Theirs wraps the chain so far in a sub-query at each step, so
        // that the operation applies to the result of the steps before it.
        statement.Text.Ours += " " + operation + " " + next.Ours;
        if (operation.ends_with(" ALL") && operation != "UNION ALL") {
            const std::string plain = operation.substr(0, operation.size() - 4);
            statement.Text.Theirs = "SELECT " + columns + " FROM (" + numbered(statement.Text.Theirs) + " " +
                                    plain + " " + numbered(next.Theirs) + ")";
        } else {
            statement.Text.Theirs =
                "SELECT * FROM (" + statement.Text.Theirs + ") " + operation + " " + next.Theirs;
        }
    }
    // With the chain inside a sub-query, the ORDER BY and LIMIT added next apply to its whole
    // result.
    statement.Text.Theirs = "SELECT " + columns + " FROM (" + statement.Text.Theirs + ")";
    // A memo orders nothing.
    if (!memoChain) OrderBy(statement, kinds.size());
    return statement;
}

TStatement TStatementMaker::InsertValues() {
    TStatement statement{.Changes = true, .ChangedTable = AnyTable()};
    TDual columns = Same("id");
    // The key is used up as soon as the text is made, whether or not the statement is run, so the
    // next insert starts from a new one.
    TDual values = Same(std::to_string(database_.NextKey++));
    for (std::size_t c = 1; c < std::size(kColumns); ++c) {
        if (kColumns[c].Kind == TKind::Date || Chance(40)) continue;
        columns = columns + Same(std::string(", ") + kColumns[c].Name);
        values = values + ", " + Literal(kColumns[c].Kind, true);
    }
    statement.Text =
        "INSERT INTO " + Same(statement.ChangedTable) + " (" + columns + ") VALUES (" + values + ")";
    return statement;
}

TStatement TStatementMaker::InsertSelect() {
    TStatement statement{.Changes = true, .ChangedTable = AnyTable()};
    const TScope scope = {{"y1", AnyTable()}};
    // The new keys lie above every key so far.
    const int32_t offset = database_.NextKey;
    // Keys so far are below NextKey, so adding it once puts the copies below twice its value. With
    // NextKey 50, ids 1 to 49 become 51 to 99 and the next free key is 100.
    database_.NextKey *= 2;
    std::string columns = "id";
    std::string values = "y1.id + " + std::to_string(offset);
    for (std::size_t c = 1; c < std::size(kColumns); ++c) {
        if (Chance(40)) continue;
        columns += std::string(", ") + kColumns[c].Name;
        values += std::string(", y1.") + kColumns[c].Name;
    }
    statement.Text = Same("INSERT INTO " + statement.ChangedTable + " (" + columns + ") SELECT " + values +
                          " FROM " + scope[0].Table + " y1");
    if (Chance(60)) statement.Text = statement.Text + " WHERE " + Condition(scope, 1, scope_.SubQueries);
    return statement;
}

// INSERT ... SELECT of a chain of two members over the same target columns.
// The members of a UNION take keys of their own ranges, so that no two rows
// of the chain share a key; those of INTERSECT and EXCEPT share one range,
// so that their rows can meet.
TStatement TStatementMaker::InsertSetChain() {
    static constexpr const char* kOperations[] = {"UNION", "UNION ALL", "INTERSECT", "EXCEPT"};
    const std::string operation = kOperations[random_() % std::size(kOperations)];
    TStatement statement{.Changes = true, .ChangedTable = AnyTable()};
    const int32_t offset = database_.NextKey;
    const bool ownRanges = operation.starts_with("UNION");
    // With NextKey 50 a UNION's first member takes keys 51 to 99 and its second, moved by 100,
    // takes 101 to 149, so the next free key is 150. With one shared range the keys end below 100.
    database_.NextKey *= ownRanges ? 3 : 2;
    std::vector<std::size_t> targets;
    // A memo joins chains of UNION ALL only, as in SELECT.
    const std::size_t columnCount = operation == "UNION ALL" ? std::size(kColumns) : kPlainColumnCount;
    // The targets are fixed before the members are made, so both select the same columns in the
    // order of the INSERT list.
    for (std::size_t c = 1; c < columnCount; ++c)
        if (!Chance(40)) targets.push_back(c);
    std::string columns = "id";
    for (std::size_t c : targets) columns += std::string(", ") + kColumns[c].Name;
    const auto member = [&](int32_t keyOffset) {
        const TScope scope = {{"y1", AnyTable()}};
        std::string values = "y1.id + " + std::to_string(keyOffset);
        for (std::size_t c : targets) values += std::string(", y1.") + kColumns[c].Name;
        TDual text = Same("SELECT " + values + " FROM " + scope[0].Table + " y1");
        if (Chance(60)) text = text + " WHERE " + Condition(scope, 1, scope_.SubQueries);
        return text;
    };
    const TDual first = member(offset);
    const TDual second = member(ownRanges ? 2 * offset : offset);
    statement.Text = "INSERT INTO " + Same(statement.ChangedTable + " (" + columns + ") ") + first + " " +
                     operation + " " + second;
    return statement;
}

// SQLite tests a row's condition just before it changes the row, so a
// sub-query over the changed table would see the rows changed so far: its
// side picks the rows first, by key, from the table before the statement.
TDual TStatementMaker::RowsToChange(const TStatement& statement, const TScope& scope) {
    // The caller's scope must name the changed table x1. On the SQLite side the inner x1 hides the
    // outer one, so the condition reads the table inside the sub-query, and the row to change is
    // matched by its id alone.
    const TDual condition = Condition(scope, 2, scope_.SubQueries);
    return {" WHERE " + condition.Ours, " WHERE x1.id IN (SELECT x1.id FROM " + statement.ChangedTable +
                                            " x1 WHERE " + condition.Theirs + ")"};
}

TStatement TStatementMaker::Update() {
    TStatement statement{.Changes = true, .ChangedTable = AnyTable()};
    const TScope scope = {{"x1", statement.ChangedTable}};
    statement.Text = Same("UPDATE " + statement.ChangedTable + " AS x1 SET ");
    std::vector<std::size_t> targets;
    for (std::size_t c = 1; c < kPlainColumnCount; ++c)
        if (kColumns[c].Kind != TKind::Date && Chance(35)) targets.push_back(c);
    // SET cannot be empty, so the first column after the key is used when none was drawn.
    if (targets.empty()) targets.push_back(1);
    for (std::size_t n = 0; n < targets.size(); ++n) {
        const TKind kind = kColumns[targets[n]].Kind;
        // A value reads only columns the statement leaves as they are: whether
        // it sees a column's old or new value is not what is compared here.
        std::vector<std::string> sources;
        // The key is never a target, so an integer column always finds a source. Another kind has
        // none left when each of its columns is a target.
        for (const std::string& name : ColumnsOf(kind))
            if (std::ranges::none_of(targets, [&](std::size_t t) { return name == kColumns[t].Name; }))
                sources.push_back(name);
        const TDual column = sources.empty() ? TDual{} : Same("x1." + sources[random_() % sources.size()]);
        TDual value;
        // The test for no sources has to come first: column is an empty pair then, and only a
        // literal can be written.
        if (sources.empty() || Chance(60))
            value = Literal(kind, true);
        else if (IsNumeric(kind) && Chance(50))
            value = "(" + column + " + " + Literal(kind, false) + ")";
        else
            value = column;
        statement.Text = statement.Text + (n == 0 ? "" : ", ") + kColumns[targets[n]].Name + " = " + value;
    }
    if (Chance(80)) statement.Text = statement.Text + RowsToChange(statement, scope);
    return statement;
}

TStatement TStatementMaker::Delete() {
    TStatement statement{.Changes = true, .ChangedTable = AnyTable()};
    const TScope scope = {{"x1", statement.ChangedTable}};
    statement.Text = Same("DELETE FROM " + statement.ChangedTable + " AS x1");
    // Without the WHERE, in 15% of the cases, the statement empties its table, so once it has run,
    // later statements can meet a table with no rows.
    if (Chance(85)) statement.Text = statement.Text + RowsToChange(statement, scope);
    return statement;
}

TStatement TStatementMaker::Next() {
    // The limits add up to shares of 30% Select, 20% Grouped, 15% SetOperation, 10% InsertValues,
    // 3% InsertSelect, 2% InsertSetChain, 12% Update and 8% Delete. InsertSelect and
    // InsertSetChain multiply NextKey by 2 or 3 each time, so larger shares for them would make
    // the keys grow faster.
    const int32_t pick = Between(0, 99);
    if (pick < 30) return Select();
    if (pick < 50) return Grouped();
    if (pick < 65) return SetOperation();
    if (pick < 75) return InsertValues();
    if (pick < 78) return InsertSelect();
    if (pick < 80) return InsertSetChain();
    if (pick < 92) return Update();
    return Delete();
}

}  // namespace zeltra::difftest
