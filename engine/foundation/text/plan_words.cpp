/*
 * Turns numeric codes into the words of query plans and SQL type names. The three plan functions
 * look their code up in a table through WordAt, while FieldTypeToSQLText switches on the field
 * type and refines some types by subtype. Both ways answer an unknown code with an empty string
 * instead of failing.
 */
#include "engine/foundation/text/plan_words.h"

#include "engine/foundation/values/field_type_codes.h"

#include <span>
#include <string>

namespace zeltra {

namespace {

rtl::ShortString WordAt(std::span<const char* const> words, std::size_t index) {
    // The bound check lets callers pass a raw code, as one past the table never reaches the array.
    return index < words.size() ? rtl::ShortString(words[index]) : rtl::ShortString();
}

// The position in the table is the code, so level 1 gives "PARTIALLY-OPTIMIZED". Inserting or
// reordering words changes the meaning of the codes.
constexpr const char* kOptimizationLevels[] = {"UN-OPTIMIZED", "PARTIALLY-OPTIMIZED", "OPTIMIZED"};
constexpr const char* kJoinTypes[] = {"CARTESIAN JOIN", "INNER JOIN", "LEFT OUTER JOIN"};
// Set operations are numbered from 1.
constexpr const char* kSetOperations[] = {"",       "UNION",     "UNION ALL", "INTERSECT", "INTERSECT ALL",
                                          "EXCEPT", "EXCEPT ALL"};

rtl::ShortString Sized(const char* prefix, int n) {
    return std::string(prefix) + "(" + std::to_string(n) + ")";
}

rtl::ShortString StringTypeText(uint8_t subType, uint16_t size) {
    const int length = size - 1;  // the size counts the terminating zero
    switch (subType) {
        case fieldsubtype::FixedChar:
            return Sized("CHAR", length);
        case fieldsubtype::WideChar:
            return Sized("WIDECHAR", length);
        case fieldsubtype::GUID:
            return "GUID";
        default:
            // A subtype without a case of its own is written as VARCHAR, so size 21 gives
            // "VARCHAR(20)".
            return Sized("VARCHAR", length);
    }
}

}  // namespace

rtl::ShortString OptimizationLevelText(uint8_t level) {
    return WordAt(kOptimizationLevels, level);
}
rtl::ShortString JoinTypeText(uint8_t joinType) {
    return WordAt(kJoinTypes, joinType);
}
rtl::ShortString SetOperationText(uint8_t operation) {
    // Code 0 finds the empty filler entry, 1 gives "UNION" and 6 "EXCEPT ALL"; from 7 on WordAt
    // answers with the empty string.
    return WordAt(kSetOperations, operation);
}

rtl::ShortString FieldTypeToSQLText(uint8_t fieldType, uint8_t subType, uint16_t size, uint8_t scale) {
    switch (fieldType) {
        case fieldtype::String:
            return StringTypeText(subType, size);
        case fieldtype::Date:
            return "DATE";
        case fieldtype::Blob:
            return subType == fieldsubtype::Memo ? "MEMO" : subType == fieldsubtype::Graphic ? "GRAPHIC" : "BLOB";
        case fieldtype::Boolean:
            return "BOOLEAN";
        case fieldtype::SmallInt:
            return "SMALLINT";
        case fieldtype::Integer:
            return subType == fieldsubtype::AutoInc ? "AUTOINC" : "INTEGER";
        case fieldtype::Float:
            return subType == fieldsubtype::Money ? "MONEY" : "FLOAT";
        // The precision is always written as 0: the engine keeps only the scale.
        case fieldtype::BCD:
            return "DECIMAL(0," + std::to_string(scale) + ")";
        case fieldtype::Bytes:
            // Byte fields have no terminating zero to take off, so size 16 gives "BYTES(16)",
            // unlike the string types.
            return Sized("BYTES", size);
        case fieldtype::Time:
            return "TIME";
        case fieldtype::Timestamp:
            return "TIMESTAMP";
        case fieldtype::Word:
            return "WORD";
        case fieldtype::VarBytes:
            return Sized("VARBYTES", size);
        case fieldtype::LargeInt:
            return "LARGEINT";
        default:
            return {};
    }
}

}  // namespace zeltra
