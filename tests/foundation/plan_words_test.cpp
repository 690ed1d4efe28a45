/*
 * Checks the texts given for numeric plan codes and for field types against tables of expected
 * words. Each test builds its table first and then compares row by row, so one wrong word does not
 * hide the others. A code without a word is expected to give an empty text.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/foundation/text/plan_words.h"

namespace zeltra {
namespace {

TEST(PlanWords, CodesAndTheirWords) {
    struct Case {
        rtl::ShortString text;
        const char* expected;
    };
    // The calls run while the table is built. Codes just past the last known one pin the empty
    // answer, and 0 names a join type but no set operation.
    const Case cases[] = {
        {OptimizationLevelText(0), "UN-OPTIMIZED"},
        {OptimizationLevelText(1), "PARTIALLY-OPTIMIZED"},
        {OptimizationLevelText(2), "OPTIMIZED"},
        {OptimizationLevelText(3), ""},
        {OptimizationLevelText(255), ""},
        {JoinTypeText(0), "CARTESIAN JOIN"},
        {JoinTypeText(1), "INNER JOIN"},
        {JoinTypeText(2), "LEFT OUTER JOIN"},
        {JoinTypeText(3), ""},
        {SetOperationText(0), ""},
        {SetOperationText(1), "UNION"},
        {SetOperationText(2), "UNION ALL"},
        {SetOperationText(3), "INTERSECT"},
        {SetOperationText(4), "INTERSECT ALL"},
        {SetOperationText(5), "EXCEPT"},
        {SetOperationText(6), "EXCEPT ALL"},
        {SetOperationText(7), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text.view(), c.expected);
}

TEST(PlanWords, SQLTypeNamesOfFieldTypes) {
    struct Case {
        uint8_t fieldType, subType;
        uint16_t size;
        uint8_t scale;
        const char* expected;
    };
    // For character fields the size is one more than the length shown, so 21 gives VARCHAR(20),
    // while byte fields show it in full: 16 gives BYTES(16).
    const Case cases[] = {
        {1, 0, 21, 0, "VARCHAR(20)"},
        {1, 31, 11, 0, "CHAR(10)"},
        {1, 32, 41, 0, "WIDECHAR(40)"},
        {1, 50, 39, 0, "GUID"},
        {1, 22, 256, 0, "VARCHAR(255)"},
        {2, 0, 4, 0, "DATE"},
        {3, 22, 8, 0, "MEMO"},
        {3, 26, 8, 0, "GRAPHIC"},
        {3, 0, 8, 0, "BLOB"},
        {4, 0, 2, 0, "BOOLEAN"},
        {5, 0, 2, 0, "SMALLINT"},
        {6, 29, 4, 0, "AUTOINC"},
        {6, 0, 4, 0, "INTEGER"},
        {7, 21, 8, 0, "MONEY"},
        {7, 0, 8, 0, "FLOAT"},
        {8, 0, 34, 2, "DECIMAL(0,2)"},
        {8, 0, 34, 0, "DECIMAL(0,0)"},
        {9, 0, 16, 0, "BYTES(16)"},
        {10, 0, 4, 0, "TIME"},
        {11, 0, 8, 0, "TIMESTAMP"},
        {12, 0, 2, 0, "WORD"},
        {15, 0, 1024, 0, "VARBYTES(1024)"},
        {18, 0, 8, 0, "LARGEINT"},
        {0, 0, 8, 0, ""},
        {13, 0, 8, 0, ""},
        {14, 0, 8, 0, ""},
        {16, 0, 8, 0, ""},
        {19, 0, 8, 0, ""},
    };
    // The unary plus turns the uint8_t codes into int, because a stream would print them as
    // characters.
    for (const auto& c : cases) {
        EXPECT_EQ(FieldTypeToSQLText(c.fieldType, c.subType, c.size, c.scale).view(), c.expected)
            << +c.fieldType << "/" << +c.subType;
    }
}

}  // namespace
}  // namespace zeltra
