/*
 * Turns small numeric codes into the SQL words for them: optimization levels, joins, set
 * operations and column types. The first three index fixed word tables through one bounds-checked
 * lookup, while column types go through a switch that may add a length or scale. A code without a
 * word gives an empty text instead of an error.
 */
#include "engine/foundation/plan_words.h"

#include <span>
#include <string>

namespace zeltra {

namespace {

rtl::ShortString WordAt(std::span<const char* const> words, std::size_t index) {
    return index < words.size() ? rtl::ShortString(words[index]) : rtl::ShortString();
}

// The position is the code: 0 gives UN-OPTIMIZED and 2 gives OPTIMIZED, so reordering the words
// changes what a code means.
constexpr const char* kOptimizationLevels[] = {"UN-OPTIMIZED", "PARTIALLY-OPTIMIZED", "OPTIMIZED"};
constexpr const char* kJoinTypes[] = {"CARTESIAN JOIN", "INNER JOIN", "LEFT OUTER JOIN"};
// Set operations are numbered from 1.
constexpr const char* kSetOperations[] = {"",       "UNION",     "UNION ALL", "INTERSECT", "INTERSECT ALL",
                                          "EXCEPT", "EXCEPT ALL"};

// These are matched against the caller's raw field type byte, so they must keep their values;
// numbers in the gaps, such as 13 and 14, give an empty text.
enum FieldType : uint8_t {
    kString = 1,
    kDate = 2,
    kBlob = 3,
    kBoolean = 4,
    kSmallInt = 5,
    kInteger = 6,
    kFloat = 7,
    kBCD = 8,
    kBytes = 9,
    kTime = 10,
    kTimestamp = 11,
    kWord = 12,
    kVarBytes = 15,
    kLargeInt = 18,
};

// A sub type counts only under its matching field type: kMoney turns a kFloat into MONEY, but
// under kInteger it changes nothing.
enum SubType : uint8_t {
    kMoney = 21,
    kMemo = 22,
    kGraphic = 26,
    kAutoInc = 29,
    kFixedChar = 31,
    kWideChar = 32,
    kGuid = 50,
};

rtl::ShortString Sized(const char* prefix, int n) {
    return std::string(prefix) + "(" + std::to_string(n) + ")";
}

rtl::ShortString StringTypeText(uint8_t subType, uint16_t size) {
    // A size of 21 therefore gives VARCHAR(20).
    const int length = size - 1;  // the size counts the terminating zero
    switch (subType) {
        case kFixedChar:
            return Sized("CHAR", length);
        case kWideChar:
            return Sized("WIDECHAR", length);
        case kGuid:
            return "GUID";
        default:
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
    return WordAt(kSetOperations, operation);
}

rtl::ShortString FieldTypeToSQLText(uint8_t fieldType, uint8_t subType, uint16_t size, uint8_t scale) {
    switch (fieldType) {
        case kString:
            return StringTypeText(subType, size);
        case kDate:
            return "DATE";
        case kBlob:
            return subType == kMemo ? "MEMO" : subType == kGraphic ? "GRAPHIC" : "BLOB";
        case kBoolean:
            return "BOOLEAN";
        case kSmallInt:
            return "SMALLINT";
        case kInteger:
            return subType == kAutoInc ? "AUTOINC" : "INTEGER";
        case kFloat:
            return subType == kMoney ? "MONEY" : "FLOAT";
        // The precision is always written as 0: the engine keeps only the scale.
        case kBCD:
            return "DECIMAL(0," + std::to_string(scale) + ")";
        case kBytes:
            // The size is written unreduced here, unlike for strings: 16 gives BYTES(16).
            return Sized("BYTES", size);
        case kTime:
            return "TIME";
        case kTimestamp:
            return "TIMESTAMP";
        case kWord:
            return "WORD";
        case kVarBytes:
            return Sized("VARBYTES", size);
        case kLargeInt:
            return "LARGEINT";
        default:
            return {};
    }
}

}  // namespace zeltra
