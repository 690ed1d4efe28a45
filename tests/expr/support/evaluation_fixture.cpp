#include "expr/support/evaluation_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/foundation/field_type_codes.h"
#include "expr/support/test_parser.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra::fixtures {

namespace {

namespace ft = fieldtype;
namespace op = opcode;

void SetType(TExpToken& node, uint8_t type, uint32_t size, uint8_t scale = 0, uint8_t subType = 0) {
    node.DataType = type;
    node.SubType = subType;
    node.Scale = scale;
    node.SetDataSize(size);
}

void TakeType(TExpToken& node, const TExpToken& from) {
    SetType(node, from.DataType, from.DataSize(), from.Scale, from.SubType);
}

bool IsWhole(uint8_t type) {
    return type == ft::SmallInt || type == ft::Integer || type == ft::Word || type == ft::LargeInt;
}

// The type of an arithmetic result, for the pairs these tests compute.
void TypeArithmetic(TExpToken& node, const TExpToken& a, const TExpToken& b) {
    const uint8_t x = a.DataType, y = b.DataType;
    const auto either = [&](uint8_t type) { return x == type || y == type; };
    if (node.Opcode == op::Add && (x == ft::String || x == ft::Blob) && (y == ft::String || y == ft::Blob))
        return SetType(node, either(ft::Blob) ? ft::Blob : ft::String,
                       std::max(a.DataSize(), 1u) + std::max(b.DataSize(), 1u) - 1);
    if (x == ft::Date && y == ft::Date) return SetType(node, ft::Integer, 4);
    if (x == ft::Time && y == ft::Time) return SetType(node, ft::Integer, 4);
    if (x == ft::Timestamp && !IsWhole(y)) return SetType(node, ft::Float, 8);
    for (uint8_t dated : {ft::Date, ft::Time, ft::Timestamp})
        if (either(dated)) return TakeType(node, x == dated ? a : b);
    if (node.Opcode == op::Mod)
        return SetType(node, either(ft::LargeInt) ? ft::LargeInt : ft::Integer, either(ft::LargeInt) ? 8 : 4);
    if (either(ft::Float)) return SetType(node, ft::Float, 8);
    if (either(ft::BCD)) return SetType(node, ft::BCD, 34, std::max(a.Scale, b.Scale));
    if (node.Opcode == op::Divide) return SetType(node, ft::Float, 8);
    SetType(node, either(ft::LargeInt) ? ft::LargeInt : ft::Integer, either(ft::LargeInt) ? 8 : 4);
}

// The first typed argument, widened by every larger one.
void TypeCommon(TExpToken& node, const std::vector<TExpToken*>& values) {
    const TExpToken* common = nullptr;
    for (const TExpToken* value : values)
        if (value->DataType != ft::None && (common == nullptr || value->DataSize() > common->DataSize()))
            common = value;
    if (common != nullptr) TakeType(node, *common);
}

std::vector<TExpToken*> Arguments(const TExpToken& node, std::size_t from = 0) {
    std::vector<TExpToken*> arguments;
    for (std::size_t i = from; i < node.ArgumentCount(); ++i) arguments.push_back(node.GetArgument(i));
    return arguments;
}

uint32_t FixedSize(uint8_t type) {
    switch (type) {
        case ft::Boolean:
        case ft::SmallInt:
        case ft::Word:
            return 2;
        case ft::Date:
        case ft::Time:
        case ft::Integer:
            return 4;
        case ft::BCD:
            return 34;
        default:
            return 8;
    }
}

void TypeFunction(TExpToken& node) {
    TExpToken* first = node.GetArgument(0);
    switch (node.Opcode) {
        case op::Abs:
        case op::Round:
        case op::Truncate:
        case op::Sum:
        case op::Min:
        case op::Max:
            return TakeType(node, *first);
        case op::Mod:
            return TypeArithmetic(node, *first, *node.GetArgument(1));
        case op::If:
        case op::IfNull:
            return TypeCommon(node, Arguments(node, 1));
        case op::Coalesce:
            return TypeCommon(node, Arguments(node));
        case op::Case:
            return TypeCommon(node, Arguments(*node.GetArgument(1)));
        case op::NullIf: {
            TypeCommon(node, {first, node.GetArgument(1)});
            auto* equal = new TExpToken;
            equal->TokenClass = tokenclass::Constant;
            SetType(*equal, ft::Boolean, 2);
            return node.SetArgument(2, equal);
        }
        case op::Cast: {
            const TExpToken* length = node.GetArgument(1);
            const TExpToken* scale = node.GetArgument(2);
            const int32_t count =
                length != nullptr ? ExpressionValueAsInteger(length->DataType, length->Value()) : 0;
            if (node.DataType == ft::String || node.DataType == ft::Bytes)
                return SetType(node, node.DataType, count > 0 ? count + 1 : first->DataSize(), 0,
                               node.SubType);
            const auto decimals = static_cast<uint8_t>(
                scale != nullptr ? ExpressionValueAsInteger(scale->DataType, scale->Value()) : 0);
            return SetType(node, node.DataType, FixedSize(node.DataType), decimals, node.SubType);
        }
        default:
            // The parser presets a type; a fixed type has its fixed size.
            if (node.DataSize() == 0 && node.DataType != ft::None && node.DataType != ft::String)
                SetType(node, node.DataType, FixedSize(node.DataType), 0, node.SubType);
            return;
    }
}

void Type(TExpToken* node, const FixtureRecord& record) {
    if (node == nullptr) return;
    Type(node->Operand1, record);
    Type(node->Operand2, record);
    for (TExpToken* argument : Arguments(*node)) Type(argument, record);
    switch (node->TokenClass) {
        case tokenclass::Column:
            if (const FixtureColumn* column = record.Find(std::string_view(node->ColumnName))) {
                const Val& value = column->value;
                SetType(*node, value.type, static_cast<uint32_t>(value.bytes.size()), value.scale,
                        value.subType);
            }
            return;
        case tokenclass::Unary:
            if (node->Opcode == op::Not) return SetType(*node, ft::Boolean, 2);
            return TakeType(*node, *node->Operand1);
        case tokenclass::Binary:
            if (node->Opcode <= op::Or) return SetType(*node, ft::Boolean, 2);
            return TypeArithmetic(*node, *node->Operand1, *node->Operand2);
        case tokenclass::Extended:
            return SetType(*node, ft::Boolean, 2);
        case tokenclass::Function:
            return TypeFunction(*node);
        default:
            return;
    }
}

}  // namespace

std::optional<bool> FixtureRecord::TextSearch(const TExpToken&, std::string_view ColumnText,
                                              std::string_view SearchText) {
    return ColumnText.find(SearchText) != std::string_view::npos;
}

std::optional<int32_t> FixtureRecord::TextOccurs(const TExpToken&, std::string_view ColumnText,
                                                 std::string_view SearchText) {
    int32_t count = 0;
    for (std::size_t at = ColumnText.find(SearchText); !SearchText.empty() && at != std::string_view::npos;
         at = ColumnText.find(SearchText, at + SearchText.size()))
        ++count;
    return count;
}

std::optional<int32_t> FixtureRecord::LastAutoIncValue(const TExpToken& Node) {
    if (Node.SourceTable == nullptr) return std::nullopt;
    return LastAutoInc;
}

int64_t FixtureRecord::SubQueryRecordCount(TExpToken&) {
    return SubQueryRows;
}

std::optional<rtl::ShortString> FixtureRecord::ColumnTableName(const TExpToken&) {
    return rtl::ShortString("Employee");
}

const FixtureColumn* FixtureRecord::Find(std::string_view name) const {
    auto found = std::ranges::find_if(
        columns_, [name](const FixtureColumn& c) { return rtl::AnsiSameText(c.name, name); });
    return found == columns_.end() ? nullptr : &*found;
}

TEvaluation FixtureRecord::Evaluation() {
    // The record is opaque to the evaluator; here it is the fixture itself.
    return TEvaluation{.Record = reinterpret_cast<const uint8_t*>(this),
                       .Context = this,
                       .Locale = 0,
                       .FetchColumn = &FixtureRecord::Fetch};
}

void FixtureRecord::Fetch(TExpressionContext*, const uint8_t* recordBuffer, TExpToken& column) {
    auto* record = const_cast<FixtureRecord*>(reinterpret_cast<const FixtureRecord*>(recordBuffer));
    const std::string name(column.ColumnName);
    ++record->Fetches[name];
    const FixtureColumn* found = record->Find(name);
    if (found == nullptr) throw std::runtime_error("no column " + name);
    column.AssignValue(*MakeNode(found->value));
}

void TypeTree(TExpToken& tree, const FixtureRecord& record) {
    Type(&tree, record);
}

ExpressionHolder ParseTyped(std::string_view text, const FixtureRecord& record) {
    testing::TestParser parser(testing::ParserOwner::Statement);
    ExpressionHolder tree = parser.Parse(text, testing::kConditionOptions);
    EXPECT_TRUE(parser.TokenIs(tokenkind::End)) << text;
    TypeTree(*tree, record);
    return tree;
}

std::string Evaluated(std::string_view text, FixtureRecord& record) {
    ExpressionHolder tree = ParseTyped(text, record);
    EvaluateExpression(*tree, record.Evaluation());
    return Show(*tree);
}

}  // namespace zeltra::fixtures
