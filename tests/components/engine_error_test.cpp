// The engine exception as the components see it: a raise carries the code
// and context of its own call, also when two threads raise at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/core/raise_error.h"

namespace zeltra {
namespace {

// What one thread raises and the full text it expects. The message contains the code and the
// context, so a mix-up between the threads shows there too.
struct Raise {
    uint16_t code;
    TErrorContext context;
    std::string message;
};

TEST(EngineErrorRaise, TwoThreadsRaisingAtOnceEachGetTheirOwnCodeAndContext) {
    const Raise raises[] = {
        {ZELTRA_KEYVIOL,
         {.TableName = "Holvane", .IndexName = "ByEmpDateReason"},
         "ZELTRA Engine Error # 9729 Duplicate key found in the index 'ByEmpDateReason' of the table "
         "'Holvane'"},
        {ZELTRA_OSENOENT,
         {.TableName = "Employee"},
         "ZELTRA Engine Error # 11010 Table or backup file 'Employee' does not exist"},
    };
    constexpr int kRaises = 500;
    // Works as a starting gate: each thread counts itself in and yields until the count is 2, so
    // the raises overlap. That 2 must equal the number of entries in raises; with fewer entries
    // the threads would wait forever.
    std::atomic<int> ready{0};
    // The threads only count mismatches, and the main thread checks the total once they are
    // finished.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (const Raise& raise : raises) {
        // Captures the array element by reference. The array outlives the threads because they are
        // joined before the test ends.
        threads.emplace_back([&raise, &ready, &wrong] {
            ++ready;
            while (ready.load() < 2) std::this_thread::yield();
            for (int i = 0; i < kRaises; ++i) {
                try {
                    RaiseEngineError(raise.code, raise.context);
                } catch (const EZELTRAEngineError& e) {
                    // Context names are turned into strings before they are compared, and what()
                    // is compared by content because the expected message is a std::string. Any
                    // one difference counts the raise as wrong once.
                    if (e.ErrorCode != raise.code || e.TableName != raise.context.TableName.str() ||
                        e.IndexName != raise.context.IndexName.str() || e.what() != raise.message)
                        ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zeltra
