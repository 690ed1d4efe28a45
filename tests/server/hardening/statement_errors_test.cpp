// Statement texts the SQL layer refuses, prepared through the server program
// and locally: the client gets the error the local prepare gives, with its
// code, message and position, never a reply that reads as success.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "cursor/support/cursor_fixture.h"
#include "engine/sql/query_statement.h"
#include "engine/wire/error_fields.h"
#include "server/hardening/hardened_server.h"

namespace zeltra::hardening {
namespace {

struct TRefusal {
    uint16_t Code = 0;
    std::string Message;
    int32_t Line = 0;
    int32_t Column = 0;
    bool operator==(const TRefusal&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRefusal& refusal) {
    return out << refusal.Code << " \"" << refusal.Message << "\" at " << refusal.Line << ":"
               << refusal.Column;
}

class StatementErrors : public HardenedServer {
protected:
    TRefusal PreparedLocally(const std::string& sql) {
        TQueryStatement statement(local->Database());
        try {
            statement.Prepare(sql, 1, 1);
        } catch (const EZELTRAEngineError& e) {
            return {e.ErrorCode, e.Detail, e.Line, e.Column};
        }
        return {};
    }

    TRefusal PreparedOnServer(TRemote& remote, uint32_t statement, const std::string& sql) {
        TReply reply = PrepareStatement(remote, statement, sql);
        if (reply.Code == 0) return {};
        const TWireErrorFields fields = ReadErrorFields(reply.Params, 43000);
        return {reply.Code, fields.Message, fields.Line, fields.Column};
    }

    // The same tables as the server's "Data".
    void SetUp() override {
        HardenedServer::SetUp();
        testing::MakeServedTables(localFolder);
        local = std::make_unique<cursortest::TDatabase>(localFolder);
    }
    void TearDown() override {
        local.reset();
        HardenedServer::TearDown();
    }

    const std::string localFolder = folder / "local";
    std::unique_ptr<cursortest::TDatabase> local;
};

TEST_F(StatementErrors, ATextTheParserRefusesGetsTheLocalErrorThroughTheServer) {
    const char* const texts[] = {
        "SELECT 'abc FROM Leave",              // a string that never ends
        "SELECT \"abc FROM Leave",             // a quoted name
        "SELECT [abc FROM Leave",              // a bracketed name
        "SELECT * FROM Leave /* not closed",   // a comment
        "SELECT Name FROM Leave\r\nWHERE 'x",  // on the second line
        "",
        "SELECT",
    };
    TOpenLeave open = OpenLeave();
    const uint32_t statement = CreateStatement(open.Database->remote, open.Database->Handle);
    for (const std::string sql : texts) {
        const TRefusal expected = PreparedLocally(sql);
        EXPECT_NE(expected.Code, 0) << sql;
        EXPECT_EQ(PreparedOnServer(open.Database->remote, statement, sql), expected) << sql;
    }
    // The statement is as good as new.
    EXPECT_EQ(PrepareStatement(open.Database->remote, statement, "SELECT * FROM Leave").Code, 0);
}

}  // namespace
}  // namespace zeltra::hardening
