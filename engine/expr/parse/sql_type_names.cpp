// The SQL type names read by CAST and by the column definitions of CREATE
// and ALTER TABLE. Writing a field type back as SQL text is the plan words'
// job; this is the reading direction, which knows more synonyms.
#include <algorithm>

#include "engine/expr/parse/expression_parser.h"
#include "engine/foundation/values/field_type_codes.h"

namespace zeltra {

namespace {

enum class TypeArguments : uint8_t {
    None,
    PrecisionAndScale,  // optional ( precision , scale ): both or none
    Length,             // required ( length )
};

struct TSQLTypeName {
    std::string_view Name;
    uint8_t DataType;
    uint8_t SubType;  // 0: the name leaves the subtype as it is
    TypeArguments Arguments = TypeArguments::None;
};

using namespace fieldtype;
using namespace fieldsubtype;

// Tried in this order.
constexpr TSQLTypeName kTypeNames[] = {
    {"SMALLINT", SmallInt, 0},
    {"WORD", Word, 0},
    {"INTEGER", Integer, 0},
    {"INT", Integer, 0},
    {"LARGEINT", LargeInt, 0},
    {"AUTOINC", Integer, AutoInc},
    {"DECIMAL", BCD, 0, TypeArguments::PrecisionAndScale},
    {"NUMERIC", BCD, 0, TypeArguments::PrecisionAndScale},
    {"FLOAT", Float, 0, TypeArguments::PrecisionAndScale},
    {"MONEY", Float, Money},
    {"CHARACTER", String, FixedChar, TypeArguments::Length},
    {"CHAR", String, FixedChar, TypeArguments::Length},
    {"VARCHAR", String, 0, TypeArguments::Length},
    {"WIDECHAR", String, WideChar, TypeArguments::Length},
    {"GUID", String, fieldsubtype::GUID},
    {"BYTES", Bytes, 0, TypeArguments::Length},
    {"BINARY", Bytes, 0, TypeArguments::Length},
    {"VARBYTES", VarBytes, 0, TypeArguments::Length},
    {"VARBINARY", VarBytes, 0, TypeArguments::Length},
    {"DATE", Date, 0},
    {"TIME", Time, 0},
    {"TIMESTAMP", Timestamp, 0},
    {"BOOLEAN", Boolean, 0},
    {"BOOL", Boolean, 0},
    {"BIT", Boolean, 0},
    {"BLOB", Blob, 0},
    {"LONGVARBINARY", Blob, 0},
    {"LONGVARCHAR", Blob, Memo},
    {"MEMO", Blob, Memo},
    {"GRAPHIC", Blob, Graphic},
};

}  // namespace

bool TExpressionParser::ParseDataType(TExpToken& token, uint8_t options, bool optional) {
    const auto type = std::ranges::find_if(
        kTypeNames, [this](const TSQLTypeName& candidate) { return TokenIsKeyword(candidate.Name); });
    if (type == std::end(kTypeNames)) {
        if (optional) return false;
        ExpectedError("SQL data type", false);
    }
    token.DataType = type->DataType;
    if (type->SubType != 0) token.SubType = type->SubType;
    NextToken();
    if (type->DataType == Integer && type->SubType == 0 && TokenIsKeyword("IDENTITY")) {
        token.SubType = AutoInc;
        NextToken();
    }
    const uint8_t argumentOptions = options & ~parseoption::Star;
    int32_t height = 1;
    if (type->Arguments == TypeArguments::PrecisionAndScale && AcceptToken('(')) {
        PutArgument(token, 1, height, ParsePrimary(argumentOptions));
        ExpectToken(',');
        PutArgument(token, 2, height, ParsePrimary(argumentOptions));
        ExpectToken(')');
    } else if (type->Arguments == TypeArguments::Length) {
        ExpectToken('(');
        PutArgument(token, 1, height, ParsePrimary(argumentOptions));
        ExpectToken(')');
    }
    height_ = height;
    return true;
}

}  // namespace zeltra
