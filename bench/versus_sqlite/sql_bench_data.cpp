/*
 * Builds the tables of the SQL comparison for either engine: the CREATE statements from the shared
 * schema, and the rows from a fixed arithmetic pattern. TableStatements walks a table's fields and
 * indexes, with TypeText and FieldList choosing the words of each dialect. MakeSqlRows pairs each
 * table's INSERT with its rows, whose values must stay in the order of the column list. Dates are
 * day counts since 1970-01-01 throughout, and IsoDate turns them into text.
 */
#include "versus_sqlite/sql_bench_data.h"

#include <cstdio>
#include <stdexcept>

#include "app/records/data/database_schema.h"

namespace zeltra::versus {

namespace {

// A field type without a mapping throws, so a schema that gains one stops the run instead of
// giving the two engines different columns.
std::string TypeText(const holvane::TFieldSchema& field, TDialect dialect) {
    using namespace dataset;
    const bool ours = dialect == TDialect::Ours;
    switch (field.Type) {
        case ftString:
            return ours ? "VARCHAR(" + std::to_string(field.Size) + ")" : "TEXT";
        case ftInteger:
            return "INTEGER";
        case ftSmallint:
            return ours ? "SMALLINT" : "INTEGER";
        case ftBoolean:
            return ours ? "BOOLEAN" : "INTEGER";
        case ftFloat:
            return ours ? "FLOAT" : "REAL";
        case ftDate:
            return ours ? "DATE" : "TEXT";
        case ftDateTime:
            return ours ? "TIMESTAMP" : "TEXT";
        case ftMemo:
            return ours ? "MEMO" : "TEXT";
        default:
            throw std::runtime_error("no SQL type for field " + field.Name);
    }
}

bool IsText(const holvane::TTableSchema& schema, const std::string& name) {
    for (const holvane::TFieldSchema& field : schema.Fields)
        if (field.Name == name) return field.Type == dataset::ftString || field.Type == dataset::ftMemo;
    throw std::runtime_error("no field " + name + " in table " + schema.TableName);
}

// "a;b" as "a, b". An index without case on SQLite compares only its text
// columns without case: a date or number column keeps its own order, so that
// SQLite can use the index for the same conditions as the engine does.
std::string FieldList(const holvane::TTableSchema& schema, const std::string& fields, bool noCase,
                      TDialect dialect) {
    std::string list;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = fields.find(';', start);
        // For the last name end is npos; end - start is then still larger than the text, and
        // substr cuts it to what is left.
        const std::string field = fields.substr(start, end - start);
        list += (list.empty() ? "" : ", ") + field;
        if (noCase && dialect == TDialect::Sqlite && IsText(schema, field)) list += " COLLATE NOCASE";
        if (end == std::string::npos) return list;
        start = end + 1;
    }
}

}  // namespace

// Counts the year from March, so that a leap day falls at its end, and splits it into eras of 400
// years, or 146097 days. 4 January 2021 belongs to year 2020: era 5, year 20 of it, day 309, so
// day 7614 of the era; 5 * 146097 + 7614 - 719468 gives 18631.
int32_t DaysFromCivil(int32_t year, int32_t month, int32_t day) {
    year -= month <= 2;
    // Division truncates towards zero, so negative years are shifted first to round down;
    // yearOfEra then stays within 0 to 399.
    const int32_t era = (year >= 0 ? year : year - 399) / 400;
    const int32_t yearOfEra = year - era * 400;
    const int32_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Undoes DaysFromCivil step by step. 18631 becomes 738099, era 5 and day 7614; that is year 20,
// day 309, mp 10, which gives day 4 of month 1. January and February belong to the next calendar
// year, hence 2021.
std::string IsoDate(TDay day) {
    const int32_t z = day.Days + 719468;
    const int32_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int32_t dayOfEra = z - era * 146097;
    const int32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int32_t mp = (5 * dayOfYear + 2) / 153;
    const int32_t dayOfMonth = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int32_t month = mp < 10 ? mp + 3 : mp - 9;
    const int32_t year = yearOfEra + era * 400 + (month <= 2);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, dayOfMonth);
    return text;
}

std::vector<std::string> TableStatements(const std::string& schemaTable, const std::string& name,
                                         TDialect dialect) {
    const holvane::TTableSchema* schema = holvane::FindSharedTable(schemaTable);
    if (schema == nullptr) throw std::runtime_error("no table " + schemaTable + " in the schema");
    std::string create = "CREATE TABLE " + name + " (";
    for (std::size_t n = 0; n < schema->Fields.size(); ++n) {
        const holvane::TFieldSchema& field = schema->Fields[n];
        // The brackets let a field name that is also an SQL keyword stand as a column name.
        create += (n == 0 ? "[" : ", [") + field.Name + "] " + TypeText(field, dialect);
        if (field.Required) create += " NOT NULL";
    }
    std::vector<std::string> statements;
    for (const holvane::TIndexSchema& index : schema->Indexes) {
        const bool noCase = index.Options.Contains(dataset::TIndexOption::ixCaseInsensitive);
        const bool unique = index.Options.Contains(dataset::TIndexOption::ixUnique);
        // The index without a name is the primary key. It becomes a clause inside CREATE TABLE,
        // while the others become statements of their own.
        if (index.Name.empty()) {
            create += std::string(", ") + (dialect == TDialect::Ours ? "UNIQUE " : "") +
                      (noCase && dialect == TDialect::Ours ? "NOCASE " : "") + "PRIMARY KEY (" +
                      FieldList(*schema, index.Fields, noCase, dialect) + ")";
            continue;
        }
        std::string words = unique ? "UNIQUE " : "";
        if (noCase && dialect == TDialect::Ours) words += "NOCASE ";
        // The table's name leads the index name, because SQLite keeps index names unique across
        // the whole database and not per table.
        statements.push_back("CREATE " + words + "INDEX " + name + index.Name + " ON " + name + " (" +
                             FieldList(*schema, index.Fields, noCase, dialect) + ")");
    }
    // The table's statement is finished only now, since the loop may add the key to it, yet it
    // must run before any CREATE INDEX.
    statements.insert(statements.begin(), create + ")");
    return statements;
}

std::vector<TSqlTableRows> MakeSqlRows(int32_t entries) {
    const int32_t employees = std::max(1, entries / kEntriesPerEmployee);
    TSqlTableRows reasons{
        "Reason",
        "INSERT INTO Reason (ReasonID, Reason, ReasonCode, ActiveFlag, PaidFlag, OvertimeFlag, "
        "PolicyFlag, DisplayColor) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {}};
    // Codes start at B for reason 1 and end at M for reason 12.
    for (int32_t r = 1; r <= kReasons; ++r)
        reasons.Rows.push_back({int64_t{r}, "Reason " + std::to_string(r),
                                std::string(1, static_cast<char>('A' + r)), true, r % 2 == 0, r == 3,
                                r % 4 == 0, int64_t{r * 1000}});
    TSqlTableRows people{
        "Employee",
        "INSERT INTO Employee (EmpID, LastName, FirstName, StartDate, ActiveFlag, EligibleFlag, "
        "EmpCode, DeptID, [Position]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {}};
    TSqlTableRows holvane{
        "Holvane",
        "INSERT INTO Holvane (EmpID, WeekDate, ReasonID, Hours, RecType) VALUES (?, ?, ?, ?, ?)",
        {}};
    holvane.Rows.reserve(static_cast<std::size_t>(entries));
    // A fixed start gives the same hours on every run, so each side loads identical rows. The
    // unsigned arithmetic wraps by definition.
    uint32_t mix = 12345;
    for (int32_t e = 1; e <= employees; ++e) {
        // The multiplier scatters the last names, so they do not follow the EmpID order: employee
        // 1 gets Last7919, employee 13 Last2944. Start dates lie 30 to 2029 days before the first
        // week.
        people.Rows.push_back({int64_t{e}, "Last" + std::to_string(e * 7919 % 100003),
                               "First" + std::to_string(e % 97), TDay{kFirstWeek - 30 - e % 2000},
                               e % 10 != 0, true, "E" + std::to_string(e), int64_t{e % 20},
                               "Position " + std::to_string(e % 15)});
        // The second condition ends the rows early when entries is below fifty: 30 entries give
        // one employee with 30 rows.
        for (int32_t s = 0; s < kEntriesPerEmployee && static_cast<int32_t>(holvane.Rows.size()) < entries;
             ++s) {
            // Five weeks apart from an employee's own start: every week of an employee differs.
            const int32_t week = (e * 13 + s * 5) % kWeeks;
            mix = mix * 1103515245u + 12345u;
            // Hours run from 1.0 to 8.5 in half steps. They use bits from 16 upwards, as the
            // lowest bits of such a generator repeat in short cycles.
            holvane.Rows.push_back({int64_t{e}, TDay{kFirstWeek + 7 * week}, int64_t{1 + (e + s) % kReasons},
                                    1.0 + static_cast<double>((mix >> 16) % 16) / 2, std::string("A")});
        }
    }
    return {reasons, people, holvane};
}

}  // namespace zeltra::versus
