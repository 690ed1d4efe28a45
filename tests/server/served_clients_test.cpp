// Two client processes of one server: what one sees of the other's
// transaction, and whose in-memory tables are whose.
#include <gtest/gtest.h>

#include <string>

#include "server/support/served_data.h"
#include "support/helper_process.h"

namespace zeltra {
namespace {

// Every client here is a process of its own, so the tests compare separate sessions of the one
// server that SetUp starts.
class ServedClients : public ServedData {
protected:
    void SetUp() override { ServeData(); }

    // A client process logged in as bob with the database open.
    std::unique_ptr<ostest::HelperProcess> Client(const std::string& database) {
        auto client =
            std::make_unique<ostest::HelperProcess>(std::string(HOLVANE_TEST_HELPER_DIR) + "/served_client");
        // The three requests build on each other: the server is reached first, then the user logs
        // in, then the database opens. EXPECT lets the helper be returned even after a wrong
        // answer, so the failure shows here and the test goes on.
        EXPECT_EQ(client->Ask("connect " + std::to_string(Port())), "ok");
        EXPECT_EQ(client->Ask("login bob pw"), "ok");
        EXPECT_EQ(client->Ask("open " + database), "ok");
        return client;
    }
};

TEST_F(ServedClients, AnotherClientProcessSeesCommittedRowsOnly) {
    auto writer = Client("Data");
    auto reader = Client("Data");
    ASSERT_EQ(writer->Ask("sql START TRANSACTION"), "ok 0");
    // The table starts with three rows, so the writer counts 4 inside its transaction while the
    // reader stays at 3 until the commit.
    ASSERT_EQ(writer->Ask("sql INSERT INTO Leave (Name, Days) VALUES ('Eve', 4)"), "ok 1");
    EXPECT_EQ(writer->Ask("count Leave"), "count 4") << "its own row";
    EXPECT_EQ(reader->Ask("count Leave"), "count 3");
    ASSERT_EQ(writer->Ask("sql COMMIT"), "ok 0");
    EXPECT_EQ(reader->Ask("count Leave"), "count 4");

    ASSERT_EQ(writer->Ask("sql START TRANSACTION"), "ok 0");
    // Three of the four committed rows match, the new one with 4 days among them. The reader must
    // still count 4, and the rollback must bring the writer back to 4 too.
    ASSERT_EQ(writer->Ask("sql DELETE FROM Leave WHERE Days > 3"), "ok 3");
    EXPECT_EQ(reader->Ask("count Leave"), "count 4");
    ASSERT_EQ(writer->Ask("sql ROLLBACK"), "ok 0");
    EXPECT_EQ(reader->Ask("count Leave"), "count 4");
    EXPECT_EQ(writer->Ask("count Leave"), "count 4");
}

TEST_F(ServedClients, EachClientProcessHasItsOwnMemoryAndDeletesOnlyItsOwnTables) {
    auto first = Client("MEMORY");
    auto second = Client("MEMORY");
    ASSERT_EQ(first->Ask("sql CREATE TABLE Work (Name VARCHAR(20))"), "ok 0");
    EXPECT_EQ(first->Ask("tables"), "tables Work");
    EXPECT_EQ(second->Ask("tables"), "tables ");
    // substr(6) cuts off the length of "ident " and leaves the bare identifier that deletememory
    // takes.
    const std::string firstText = first->Ask("ident").substr(6);
    const std::string secondText = second->Ask("ident").substr(6);
    ASSERT_NE(firstText, secondText);
    // The answer is "ok" although nothing of the first client's goes away, so the table list that
    // follows is the real check.
    EXPECT_EQ(second->Ask("deletememory " + firstText), "ok");
    EXPECT_EQ(first->Ask("tables"), "tables Work") << "the other client's tables stay";
    EXPECT_EQ(first->Ask("deletememory " + firstText), "ok");
    EXPECT_EQ(first->Ask("tables"), "tables ");
}

}  // namespace
}  // namespace zeltra
