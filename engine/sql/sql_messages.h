/*
 * Holds message and plan texts as compile-time constants, with no logic of its own. Some are whole
 * sentences; others are fragments that a caller joins around a table, column or database name, and
 * these carry the separating space at their own edge. Trimming or adding such a space changes the
 * finished message. Further down come the texts of the later checks and the lines of the execution
 * plan, where section titles, notes and sentence halves are kept apart so that they can be
 * combined.
 */
#pragma once
// The texts of the SQL parser's messages: what it expected where it found
// something else, and the messages of its own checks. The parser builds the
// surrounding "Expected ... but instead found ... in ..." form.
#include <string_view>

namespace zeltra::sqltext {

inline constexpr std::string_view kStatementContext = "SQL statement";
// The words of kStatementContext with a space in front, so they can follow another word directly:
// "UPDATE" and this give "UPDATE SQL statement".
inline constexpr std::string_view kContextSuffix = " SQL statement";

// Adjacent literals are joined as they stand, so the space after "IMPORT," is what parts it from
// VERIFY. The eighteen words are kept by hand: CREATE and DROP each stand for a table and an index
// statement, which makes up the twenty statement kinds. A new starting keyword has to be added
// here as well.
inline constexpr std::string_view kStatementStart =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, "
    "VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";
inline constexpr std::string_view kCreateWhat = "TABLE, INDEX, UNIQUE, or NOCASE";
// Among these expected items, words such as TABLE or SELECT are typed as they stand, while phrases
// such as "table name" or "end of statement" describe what belongs there.
inline constexpr std::string_view kTable = "TABLE";
inline constexpr std::string_view kTableOrIndex = "TABLE or INDEX";
inline constexpr std::string_view kTransaction = "TRANSACTION";
inline constexpr std::string_view kSelect = "SELECT";
inline constexpr std::string_view kEndOfStatement = "end of statement";
inline constexpr std::string_view kTableName = "table name";
inline constexpr std::string_view kCorrelationName = "table correlation name";
inline constexpr std::string_view kInteger = "Integer";
inline constexpr std::string_view kLocaleCode = "locale code";
inline constexpr std::string_view kLocaleConstant = "locale constant";
inline constexpr std::string_view kString = "String";
inline constexpr std::string_view kCloseParenthesis = ")";
inline constexpr std::string_view kDefaultExpression = "default expression";
inline constexpr std::string_view kMinimumExpression = "minimum expression";
inline constexpr std::string_view kMaximumExpression = "maximum expression";
inline constexpr std::string_view kCharCase = "UPPER, LOWER, or NOCHANGE";

// INSERT, UPDATE, DELETE and the transaction statements.
inline constexpr std::string_view kValuesOrSelect = "VALUES or SELECT";
// Apart from kTableName and kCorrelationName so that a message can say it is the UPDATE
// statement's own table that was expected.
inline constexpr std::string_view kUpdateTableName = "UPDATE table name";
inline constexpr std::string_view kUpdateCorrelationName = "UPDATE table correlation name";
inline constexpr std::string_view kIntervalOrFlush = "INTERVAL and/or FLUSH";
// A commit every 0 rows would divide by zero; the interval counts at least one row.
inline constexpr std::string_view kPositiveInteger = "Integer greater than 0";
inline constexpr std::string_view kOnlyTargetColumns =
    "Only columns from the table being updated can be assigned a value";
inline constexpr std::string_view kColumnCountMismatch =
    "The number of columns must match match the number of values";
// The fragments fit together as start, column, middle, value, and then one of the two statement
// endings below: column Price and value 'x' in an INSERT give "... between column Price and
// constant value 'x' in INSERT statement".
inline constexpr std::string_view kTypeMismatchStart = "Internal error: type mismatch between column ";
inline constexpr std::string_view kTypeMismatchMiddle = " and constant value ";
inline constexpr std::string_view kInInsertStatement = " in INSERT statement";
inline constexpr std::string_view kInUpdateStatement = " in UPDATE statement";
// This and the next text end in a space for a database name, and kDatabaseEnd closes either one:
// "No transaction in progress for Sales database".
inline constexpr std::string_view kTransactionInProgressStart = "Transaction already in progress for ";
inline constexpr std::string_view kNoTransactionStart = "No transaction in progress for ";
inline constexpr std::string_view kDatabaseEnd = " database";

// The definition and maintenance statements.
inline constexpr std::string_view kMajorOrMinor = "MAJOR or MINOR";
inline constexpr std::string_view kCompression = "FULL, DUPBYTE, TRAILBYTE, or NONE";
inline constexpr std::string_view kColumnName = "column name";
inline constexpr std::string_view kDateFormat = "date format string";
inline constexpr std::string_view kTimeFormat = "time format string";
inline constexpr std::string_view kIndexName = "index name";
inline constexpr std::string_view kFileName = "file name";
// The 128 is part of the text and not derived from a constant, so a change of the limit has to be
// made here too.
inline constexpr std::string_view kIndexFieldLimit = "Maximum number of index columns (128) exceeded";
// What is duplicated goes between this and kDuplicateColumnEnd, whose leading space parts the two.
inline constexpr std::string_view kDuplicateColumnStart = "Duplicate ";
inline constexpr std::string_view kDuplicateColumnEnd = " column not allowed";
// A remote client's EXPORT or IMPORT names a plain file in the database's folder.
inline constexpr std::string_view kServerFileName = "Invalid file name for a remote session: ";
inline constexpr std::string_view kPrimaryIndexAdded =
    "Cannot REDEFINE an existing primary index using the ADD keyword";

// Ends in a space because the offending name is appended last.
inline constexpr std::string_view kDuplicateCorrelationName = "Duplicate table or table correlation name ";
inline constexpr std::string_view kNonAggregatedColumn = "Invalid use of non-aggregated column in expression";
inline constexpr std::string_view kNestedAggregates = "Invalid nesting of aggregate functions";
inline constexpr std::string_view kExecutionNotSupported = "statement execution is not supported yet";
inline constexpr std::string_view kNotPrepared = "statement is not prepared";
inline constexpr std::string_view kStatementFreed = "statement has been freed";
inline constexpr std::string_view kNoResult = "statement has no result to save";
inline constexpr std::string_view kParameterOutsideBuffer =
    "Parameter value lies outside the parameter buffer";
inline constexpr std::string_view kUnknownBlobParameter = "Parameter BLOB handle is unknown";

// The WHERE optimisation's own checks; none is expected once preparation passed.
inline constexpr std::string_view kCannotValidateJoinNames =
    "Internal error: cannot validate table correlation names involved in join";
// The undefined name goes between the two halves; both bring their own space, so the name is
// inserted bare.
inline constexpr std::string_view kUndefinedWhereNameStart = "Internal error: table correlation name ";
inline constexpr std::string_view kUndefinedWhereNameEnd =
    " referenced in WHERE clause is not defined in the FROM clause";
inline constexpr std::string_view kTableFilterError = "Internal error: table filter error";

// The checks of the join steps built from FROM and JOIN.
inline constexpr std::string_view kJoinClauseForTable = "JOIN clause expression for table ";
// Follows a table name after kJoinClauseForTable: "JOIN clause expression for table Orders is
// invalid".
inline constexpr std::string_view kIsInvalid = " is invalid";
inline constexpr std::string_view kTableCorrelationName = "Table correlation name ";
// Completes kTableCorrelationName once the name has been added: "Table correlation name o in JOIN
// clause expression is invalid".
inline constexpr std::string_view kInJoinClauseInvalid = " in JOIN clause expression is invalid";
// This and the next text begin with a space and no subject, so a table's name has to come before
// them.
inline constexpr std::string_view kRightOuterTarget = " table cannot be the target of a RIGHT OUTER JOIN";
inline constexpr std::string_view kMultipleJoinTargets =
    " is the target of multiple join conditions in the WHERE or JOIN clause";
inline constexpr std::string_view kJoinOptimizationError = "Internal error: join optimization error";
inline constexpr std::string_view kMaxSourceTables = "Maximum number of tables (256) exceeded";

// The checks of the select list and its clauses.
inline constexpr std::string_view kColumnCorrelationName = "Invalid use of column correlation name ";
// The column, ORDER BY and GROUP BY limits all read 1024, but each text spells out its own number;
// changing one leaves the other two as they are.
inline constexpr std::string_view kMaxColumns = "Maximum number of columns (1024) exceeded";
inline constexpr std::string_view kMaxOrderByColumns = "Maximum number of ORDER BY columns (1024) exceeded";
inline constexpr std::string_view kMaxGroupByColumns = "Maximum number of GROUP BY columns (1024) exceeded";
inline constexpr std::string_view kMaxFieldSize = "Maximum field size (512) exceeded for column expression ";
inline constexpr std::string_view kInvalidColumnExpression = "Invalid column expression";
inline constexpr std::string_view kGroupByMissing =
    "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing";
// IN compares one value with the rows of the sub-query, so a second column would have nothing to
// be compared with.
inline constexpr std::string_view kInSubQueryColumns =
    "The number of columns in an IN sub-query cannot be more than 1";
// The set operations pair columns by position, first with first and second with second, which
// needs equal counts on both sides.
inline constexpr std::string_view kSetColumnCount =
    "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation must match";
// Merging without duplicates goes through a temporary index, as kPlanMerged tells the user. The
// ORDER BY, GROUP BY and DISTINCT texts below refuse BLOB columns in the same way.
inline constexpr std::string_view kSetBlobWithoutAll =
    "You cannot perform a UNION, INTERSECT, or EXCEPT operation without the ALL clause on queries containing "
    "BLOB columns";
inline constexpr std::string_view kHavingNotFound = "Expression in HAVING clause not found in source columns";
inline constexpr std::string_view kHavingWithoutGroupBy =
    "A GROUP BY clause must exist in order to use the HAVING clause";
inline constexpr std::string_view kColumnNumber = "column number";
// ORDER BY and GROUP BY each have two BLOB texts, one for a column given by number, as in ORDER BY
// 2, and one for a column given by name.
inline constexpr std::string_view kOrderByBlobNumber = "Invalid ORDER BY BLOB column number";
inline constexpr std::string_view kGroupByBlobNumber = "Invalid GROUP BY BLOB column number";
inline constexpr std::string_view kOrderByBlobName = "Invalid ORDER BY BLOB column name";
inline constexpr std::string_view kGroupByBlobName = "Invalid GROUP BY BLOB column name";
inline constexpr std::string_view kDistinctBlob = "Invalid DISTINCT BLOB column";

inline constexpr std::string_view kIllegalIdentityFunction =
    "Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions";

// Plan lines of the WHERE optimisation.
inline constexpr std::string_view kPlanTablesInvolved = "Tables Involved";
// A section title, like kPlanTablesInvolved, with no closing punctuation; the sentences of the
// section are separate constants.
inline constexpr std::string_view kPlanWhereExecution = "WHERE Clause Execution";
inline constexpr std::string_view kPlanTextSearchNote =
    "NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) for any I/O costs";
inline constexpr std::string_view kPlanNotNote =
    "NOTE: Using a NOT operator will force an optimized condition to be partially-optimized due to the need "
    "for an additional record scan to remove deleted records";
// Opens a sentence that runs over several plan lines: the expression's text comes next, and a
// lower-case ending such as kPlanScanApplied or kPlanHavingApplied finishes it.
inline constexpr std::string_view kPlanTheExpression = "The expression:";

// Plan lines of a SELECT's result and of the join order.
inline constexpr std::string_view kPlanResultSetGeneration = "Result Set Generation";
// Live and canned exclude each other, so a plan shows one of these two lines for a result.
inline constexpr std::string_view kPlanLive = "Result set will be live";
inline constexpr std::string_view kPlanCanned = "Result set will be canned";
inline constexpr std::string_view kPlanRows = "Result set will consist of one or more rows";
// Aggregates without a GROUP BY fold all rows into a single one; with a GROUP BY there is a row
// for each group, which the next text covers.
inline constexpr std::string_view kPlanOneGroupedRow = "Result set will consist of one grouped row";
inline constexpr std::string_view kPlanGroupedRows = "Result set will consist of one or more grouped rows";
// The colon announces the column list, so the columns have to come directly after this line.
inline constexpr std::string_view kPlanGroupedBy =
    "Result set will be grouped by the following column(s) using a temporary index:";
// Starts in lower case because it continues the sentence kPlanTheExpression begins. HAVING tests
// finished groups, hence the wording about the result set being generated first.
inline constexpr std::string_view kPlanHavingApplied =
    "will be applied to each grouped row in the result set after the result set is generated";
inline constexpr std::string_view kPlanDistinctRows = "Result set will consist of one or more distinct rows";
// The index spans all result columns because two rows are duplicates only when they agree in every
// one: (1, 'a') and (1, 'b') both stay.
inline constexpr std::string_view kPlanDistinctIndex =
    "Duplicate result set rows will be removed using a temporary index on all of the result set columns";
// Differs from the next text in the comparison alone: here "abc" and "ABC" sort as equals, there
// they are told apart.
inline constexpr std::string_view kPlanOrderedNoCase =
    "Result set will be ordered by the following column(s) using a case-insensitive temporary index:";
inline constexpr std::string_view kPlanOrderedCase =
    "Result set will be ordered by the following column(s) using a case-sensitive temporary index:";
// Stands in place of the two ordering lines above when the grouping's index already gives the
// order, so no column list follows it.
inline constexpr std::string_view kPlanOrderedByGrouping =
    "Result set will be ordered by the temporary index created for the grouping";
// Three literals make one line of text; the space after "any" has to stay, or the words would run
// together as "anydistinct".
inline constexpr std::string_view kPlanMerged =
    "Result set will be merged with another result set by the UNION, INTERSECT, or EXCEPT operations, and "
    "any "
    "distinct merging will use a temporary index";
// Ends in a space for the table's name, while the next text ends in one for the index's name;
// neither is complete alone.
inline constexpr std::string_view kPlanOrderedByPrimary =
    "Result set will be ordered by the primary index for the table ";
inline constexpr std::string_view kPlanOrderedBySecondary =
    "Result set will be ordered by the secondary index ";
inline constexpr std::string_view kPlanScanExpression = "Scan Expression Execution";
inline constexpr std::string_view kPlanScanApplied =
    "is UN-OPTIMIZED and will be applied to each candidate row in the result set as the result set is "
    "generated";
inline constexpr std::string_view kPlanJoinExecution = "Join Execution";
// Goes with the hint below it. Each of the two cost lines has a hint naming the way to the
// opposite setting, so swapping the hints would tell the user to do what is already done.
inline constexpr std::string_view kPlanCostsUsed =
    "Costs ARE being taken into account when executing this join";
inline constexpr std::string_view kPlanCostsUsedHint =
    "Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to stop "
    "considering costs when optimizing this join";
inline constexpr std::string_view kPlanCostsNotUsed =
    "Costs ARE NOT being taken into account when executing this join";
inline constexpr std::string_view kPlanCostsNotUsedHint =
    "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to consider "
    "costs "
    "when optimizing this join";
inline constexpr std::string_view kPlanJoinOrdering = "Join Ordering";
// The heading for the order after optimising, next to kPlanJoinOrdering, so a plan can show both
// orders and be compared.
inline constexpr std::string_view kPlanOptimizedJoinOrdering = "Optimized Join Ordering";
// This text, kPlanJoinsOptimal and kPlanJoinsNotAttempted tell three cases apart: a new order will
// be tried, no better one exists, or NOJOINOPTIMIZE ruled out trying.
inline constexpr std::string_view kPlanReorderAttempt =
    "Optimizer will attempt to re-order the joins to a more optimal order";
inline constexpr std::string_view kPlanReorderHint =
    "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the optimizer to leave the joins "
    "in "
    "their declared order";
inline constexpr std::string_view kPlanJoinsOptimal =
    "The joins are already in optimal order and cannot be optimized any further";
inline constexpr std::string_view kPlanJoinsNotAttempted =
    "The joins have not been attempted to be optimized due to the inclusion of the NOJOINOPTIMIZE clause";
inline constexpr std::string_view kPlanSubQueryExecution = "Sub-Query Execution";
// Concerns the types of paired columns, where kSetColumnCount concerns how many there are. The
// "Internal error" opening sets it apart from messages about a mistake in the statement's text.
inline constexpr std::string_view kSetTypeMismatch =
    "Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT operation";

}  // namespace zeltra::sqltext
