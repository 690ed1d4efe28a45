#pragma once
// The clause elements a parsed statement keeps, one small object each: a
// select item, a target column, a value, a column definition, an index
// definition and its fields, a GROUP BY item and an ORDER BY item. Each is
// owned by its query and owns the expression trees and tokens it holds.
// The fields that preparation fills stay at their defaults until then.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/expression_tree.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataQuery;
class TFieldDefinition;
class TSourceTable;

// One item of the select list.
class TResultField {
public:
    explicit TResultField(TDataQuery& query) : Query(query) {}

    // A new column name; it also names the result while no name is given,
    // unless it is "*".
    void SetColumnName(const rtl::ShortString& name);
    // Gives Def the result column's type, subtype, declared size and decimals.
    void DescribeColumnType(TFieldDefinition& def) const;

    TDataQuery& Query;
    TSourceTable* Source = nullptr;  // prep
    rtl::ShortString ColumnName;
    int16_t FieldNo = 0;  // prep
    rtl::ShortString CorrelationName;
    uint8_t DataType = 0;  // prep: type, subtype, size and scale of the result column
    uint8_t SubType = 0;
    int16_t Size = 0;
    uint8_t Scale = 0;
    rtl::ShortString ResultName;
    bool NameIsDerived = true;
    bool Computed = false;
    uint8_t AggregateKind = 0;  // aggregatekind
    rtl::ShortString ListSeparator;
    bool AggregateExpression = false;  // an expression over aggregates
    rtl::ShortString ItemText;
    ExpressionHolder Expression;
    rtl::ShortString DisplayText;  // prep
    ExpressionHolder AliasToken;
    // Set by preparation.
    int16_t Position = 0;  // 1-based place in the result, its field number there
    bool Hidden = false;   // an aggregate inside an expression, no column of its own to show
    bool CountStar = false;
    // The type of the value read or computed (of an aggregate: its argument's).
    uint8_t ValueType = 0;
    uint8_t ValueSubType = 0;
    int16_t ValueSize = 0;
    uint8_t ValueScale = 0;
    // The hidden auxiliary columns of AVG (count) and STDDEV (count and sum).
    int16_t CountFieldNo = 0;
    int16_t SumFieldNo = 0;
};

// One target column of INSERT or UPDATE.
class TUpdateField {
public:
    explicit TUpdateField(TDataQuery& query) : Query(query) {}

    TDataQuery& Query;
    TSourceTable* Source = nullptr;  // prep
    rtl::ShortString ColumnName;
    int16_t FieldNo = 0;  // prep
    rtl::ShortString CorrelationName;
    uint8_t DataType = 0;  // prep
    uint8_t SubType = 0;
    int16_t Size = 0;
    uint8_t Scale = 0;
    rtl::ShortString ItemText;
    ExpressionHolder ColumnToken;
};

// One value of INSERT or UPDATE.
class TUpdateValue {
public:
    explicit TUpdateValue(TDataQuery& query) : Query(query) {}

    TDataQuery& Query;
    rtl::ShortString ItemText;
    ExpressionHolder Expression;
};

// One column definition of CREATE TABLE, or one column change of ALTER TABLE.
class TCreateField {
public:
    explicit TCreateField(TDataQuery& query) : Query(query) {}

    TDataQuery& Query;
    rtl::ShortString Name;
    rtl::ShortString NewName;  // REDEFINE
    uint8_t DataType = 0;
    uint8_t SubType = 0;
    int16_t Size = 0;
    uint8_t Scale = 0;
    rtl::ShortString Description;
    bool DescriptionGiven = false;
    bool Required = false;
    bool RequiredGiven = false;
    uint8_t CharCase = 0;  // 0 NOCHANGE, 1 LOWER, 2 UPPER
    bool CharCaseGiven = false;
    uint8_t Compression = 0;
    bool CompressionGiven = false;
    rtl::ShortString Minimum;
    bool MinimumGiven = false;
    rtl::ShortString Maximum;
    bool MaximumGiven = false;
    rtl::ShortString Default;
    bool DefaultGiven = false;
    bool Add = false;
    bool Redefine = false;
    bool Drop = false;
    int16_t Position = 0;  // AT n
    rtl::ShortString DefinitionText;
    ExpressionHolder NameToken;    // also carries the parsed data type
    rtl::ShortString DisplayText;  // prep
    ExpressionHolder NewNameToken;
    bool IfExists = false;
    bool IfNotExists = false;
};

// One key field of an index definition.
class TCreateIndexField {
public:
    explicit TCreateIndexField(TDataQuery& query) : Query(query) {}

    TDataQuery& Query;
    rtl::ShortString Name;
    bool Descending = false;
    rtl::ShortString ItemText;
    ExpressionHolder ColumnToken;
};

// One index definition of CREATE TABLE, ALTER TABLE or CREATE INDEX.
class TCreateIndex {
public:
    explicit TCreateIndex(TDataQuery& query) : Query(query) {}
    ~TCreateIndex() { FreeFields(); }
    TCreateIndex(const TCreateIndex&) = delete;
    TCreateIndex& operator=(const TCreateIndex&) = delete;

    // Frees the fields last first.
    void FreeFields();

    TDataQuery& Query;
    rtl::ShortString Name;
    std::vector<std::unique_ptr<TCreateIndexField>> Fields;
    bool Unique = false;
    bool CaseInsensitive = false;
    uint8_t Compression = 0;  // 0 NONE, 1 DUPBYTE, 2 TRAILBYTE, 3 FULL
    bool NoKeyStatistics = false;
    // Written as PRIMARY KEY, on a column or as a constraint: only such a
    // definition makes the primary index.
    bool Primary = false;
    bool Add = false;
    bool Redefine = false;
    bool Drop = false;
    uint32_t Line = 0;  // of the definition's first token
    uint32_t Column = 0;
};

// An item that names a column, or a 1-based position in the select list:
// what GROUP BY and ORDER BY items have in common.
class TColumnOrPositionItem {
public:
    explicit TColumnOrPositionItem(TDataQuery& query) : Query(query) {}

    TDataQuery& Query;
    rtl::ShortString ColumnName;
    rtl::ShortString CorrelationName;
    int16_t ColumnNumber = 0;
    rtl::ShortString ItemText;
    ExpressionHolder Token;
};

class TGroupByField : public TColumnOrPositionItem {
public:
    using TColumnOrPositionItem::TColumnOrPositionItem;
};

class TOrderByField : public TColumnOrPositionItem {
public:
    using TColumnOrPositionItem::TColumnOrPositionItem;

    uint8_t Descending = 0;  // 0 ascending, 1 descending
};

}  // namespace zeltra
