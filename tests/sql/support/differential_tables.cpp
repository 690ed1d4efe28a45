/*
 * Fills a small random database with text cells, drawing all choices from the one generator passed
 * in. MakeDatabase draws tables, rows and index columns, and leaves the cell contents to
 * RandomValue. The same generator state gives the same database, and an added or removed draw
 * changes what follows it.
 */
#include "sql/support/differential_tables.h"

#include <cstdio>

namespace zeltra::difftest {

namespace {

bool Chance(std::mt19937& random, int32_t percent) {
    return static_cast<int32_t>(random() % 100) < percent;
}

// Both ends can come up, and low must not exceed high: Between(random, -2, 6) takes the remainder
// by 9 and gives -2 to 6.
int32_t Between(std::mt19937& random, int32_t low, int32_t high) {
    return low + static_cast<int32_t>(random() % static_cast<uint32_t>(high - low + 1));
}

}  // namespace

std::string RandomText(std::mt19937& random) {
    static constexpr char kAlphabet[] = "abc";
    std::string text;
    for (int32_t n = Between(random, 1, 3); n > 0; --n) text += kAlphabet[random() % 3];
    return text;
}

std::string RandomValue(std::mt19937& random, TKind kind) {
    switch (kind) {
        case TKind::Integer:
            return std::to_string(Between(random, -2, 6));
        case TKind::Float: {
            char text[32];
            // Steps of 0.25 from -2.00 to 3.00, which two decimals write without rounding.
            std::snprintf(text, sizeof text, "%.2f", Between(random, -8, 12) * 0.25);
            return text;
        }
        case TKind::Text:
            return RandomText(random);
        case TKind::Date: {
            char text[32];
            std::snprintf(text, sizeof text, "2024-03-%02d", Between(random, 1, 7));
            return text;
        }
        case TKind::Boolean:
            return Chance(random, 50) ? "1" : "0";
        case TKind::Memo: {
            if (!Chance(random, 25)) return RandomText(random);
            std::string text;
            // Each piece is one to three letters and a space, so the text has 600 to 4800
            // characters.
            for (int32_t n = Between(random, 300, 1200); n > 0; --n) text += RandomText(random) + " ";
            return text;
        }
    }
    return {};
}

TDatabase MakeDatabase(std::mt19937& random) {
    TDatabase database;
    const int32_t tables = Between(random, 2, 3);
    for (int32_t t = 0; t < tables; ++t) {
        TTable& table = database.Tables.emplace_back();
        table.Name = std::string("t") + static_cast<char>('a' + t);
        for (int32_t n = Between(random, 0, 12); n > 0; --n) {
            TCellRow& row = table.Rows.emplace_back();
            // The counter runs on across the tables, so no two rows of the database share a key.
            row.emplace_back(std::to_string(database.NextKey++));
            for (std::size_t c = 1; c < std::size(kColumns); ++c) {
                if (Chance(random, 20))
                    row.emplace_back();
                else
                    row.emplace_back(RandomValue(random, kColumns[c].Kind));
            }
        }
        for (int32_t n = Between(random, 0, 2); n > 0; --n) {
            TIndex& index = table.Indexes.emplace_back();
            index.Name = table.Name + "x" + std::to_string(table.Indexes.size());
            for (int32_t f = Between(random, 1, 2); f > 0; --f)
                index.Columns.push_back(kColumns[Between(random, 1, kPlainColumnCount - 1)].Name);
            // Both draws can hit the same column; n1 with n1 becomes an index on n1 alone.
            if (index.Columns.size() == 2 && index.Columns[0] == index.Columns[1]) index.Columns.pop_back();
        }
    }
    return database;
}

}  // namespace zeltra::difftest
