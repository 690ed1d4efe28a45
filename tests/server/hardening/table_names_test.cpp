// Table names that try to reach outside the database, a row for every
// request that takes a table name: each is refused with 11013, and the
// table of another database beside it is neither read nor changed, nor is
// any file of it left open in the server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "server/hardening/hardened_server.h"
#include "server/support/design_params.h"

namespace zeltra::hardening {
namespace {

namespace fs = std::filesystem;

// Long before any file of a test was written: a read after it moves the
// access time on even where access times are only kept relative to changes.
constexpr time_t kLongAgo = 1000000000;

// The handles a request may name, all on "Data": the database, a cursor
// made for the case alone, a cursor open on Leave and a statement whose
// result is ready.
struct THandles {
    uint32_t Database = 0;
    uint32_t Fresh = 0;
    uint32_t OpenCursor = 0;
    uint32_t Statement = 0;
};

using TWriteNamed = std::function<void(TMessageWriter&, const THandles&, const std::string& name)>;

struct TNamedRequest {
    const char* Label;
    uint16_t Code;
    TWriteNamed Write;
    // A backup's failures travel in its result and its log, not as an error reply.
    uint16_t Refusal = ZELTRA_OSEACCES;
};

void WriteList(TMessageWriter& w, const std::string& name) {
    w.WriteValue<int32_t>(1);
    w.WriteText(name);
}

// The cursor made for the case and the name, then what the request reads after them.
TWriteNamed OnFreshCursor(const std::function<void(TMessageWriter&)>& rest = nullptr) {
    return [rest](TMessageWriter& w, const THandles& h, const std::string& name) {
        w.WriteValue<uint32_t>(h.Fresh);
        w.WriteText(name);
        if (rest) rest(w);
    };
}

void WriteLeaveDesign(TMessageWriter& w, const std::function<void(TMessageWriter&)>& formBytes) {
    testing::WriteDesign(w, cursortest::LeaveDesign(), -1, formBytes);
}

const std::vector<TNamedRequest>& NamedRequests() {
    static const std::vector<TNamedRequest> requests{
        {"start a transaction", REQUEST_STARTTRANS,
         [](TMessageWriter& w, const THandles& h, const std::string& name) {
             w.WriteValue<uint32_t>(h.Database);
             WriteList(w, name);
         }},
        {"back up", REQUEST_BACKUP,
         [](TMessageWriter& w, const THandles& h, const std::string& name) {
             w.WriteValue<uint32_t>(h.Database);
             w.WriteText("names.bkp");
             w.WriteText("");
             w.WriteValue<uint8_t>(0);
             WriteList(w, name);
             w.WriteBool(false);
             w.WriteBool(false);
         },
         0},
        {"ask whether it exists", REQUEST_TABLEEXISTS,
         [](TMessageWriter& w, const THandles& h, const std::string& name) {
             w.WriteValue<uint32_t>(h.Database);
             w.WriteText(name);
         }},
        {"open", REQUEST_OPENCURSOR, OnFreshCursor([](TMessageWriter& w) {
             w.WriteBool(false);
             w.WriteBool(false);
         })},
        {"read the data header", REQUEST_GETDATAHEADER, OnFreshCursor()},
        {"create", REQUEST_CREATETABLE, OnFreshCursor([](TMessageWriter& w) {
             w.WriteBool(false);
             WriteLeaveDesign(w, [](TMessageWriter& form) { form.WriteBool(false); });
         })},
        {"alter", REQUEST_ALTERTABLE, OnFreshCursor([](TMessageWriter& w) {
             WriteLeaveDesign(w, [](TMessageWriter& form) {
                 form.WriteBool(false);
                 form.WriteBool(false);
                 form.WriteBool(false);
             });
         })},
        {"verify", REQUEST_REPAIRTABLE, OnFreshCursor([](TMessageWriter& w) {
             for (int byte = 0; byte < 5; ++byte) w.WriteBool(byte == 0);
         })},
        {"upgrade", REQUEST_UPGRADETABLE, OnFreshCursor([](TMessageWriter& w) {
             w.WriteBool(false);
             w.WriteBool(false);
         })},
        {"delete", REQUEST_DELETETABLE, OnFreshCursor()},
        {"rename", REQUEST_RENAMETABLE, OnFreshCursor([](TMessageWriter& w) { w.WriteText("Renamed"); })},
        {"rename Secret to", REQUEST_RENAMETABLE,
         [](TMessageWriter& w, const THandles& h, const std::string& name) {
             w.WriteValue<uint32_t>(h.Fresh);
             w.WriteText("Secret");
             w.WriteText(name);
         }},
        {"optimise", REQUEST_OPTIMIZETABLE, OnFreshCursor([](TMessageWriter& w) {
             w.WriteText("");
             w.WriteBool(false);
             w.WriteBool(false);
         })},
        {"copy Leave to", REQUEST_COPYTABLE,
         [](TMessageWriter& w, const THandles& h, const std::string& name) {
             w.WriteValue<uint32_t>(h.OpenCursor);
             w.WriteText("Data");
             w.WriteText(name);
             w.WriteBool(false);
             w.WriteBool(false);
         }},
        {"save a result as", REQUEST_SAVERESULT,
         [](TMessageWriter& w, const THandles& h, const std::string& name) {
             w.WriteValue<uint32_t>(h.Statement);
             w.WriteText("Data");
             w.WriteText(name);
             w.WriteBool(false);
         }},
    };
    return requests;
}

class TableNames : public HardenedServer {
protected:
    // A file as it was: its bytes and when it was last read.
    struct TFileSeen {
        std::string Bytes;
        timespec Accessed{};
        bool operator==(const TFileSeen& other) const {
            return Bytes == other.Bytes && Accessed.tv_sec == other.Accessed.tv_sec &&
                   Accessed.tv_nsec == other.Accessed.tv_nsec;
        }
    };

    static timespec AccessTime(const std::string& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_atim;
    }

    static void SetAccessTime(const std::string& path, timespec accessed) {
        const timespec times[2] = {accessed, {.tv_sec = 0, .tv_nsec = UTIME_OMIT}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    // The outside table's files, never read since long ago.
    void MakeOutsideTable() {
        testing::MakeServedTables(outsideFolder);
        for (const auto& entry : fs::directory_iterator(outsideFolder))
            SetAccessTime(entry.path().string(), {.tv_sec = kLongAgo, .tv_nsec = 0});
    }

    // Each file's bytes read without leaving a trace of the reading.
    std::map<std::string, TFileSeen> OutsideFiles() const {
        std::map<std::string, TFileSeen> files;
        for (const auto& entry : fs::directory_iterator(outsideFolder)) {
            const std::string path = entry.path().string();
            TFileSeen& seen = files[path];
            seen.Accessed = AccessTime(path);
            seen.Bytes = ostest::ReadText(path);
            SetAccessTime(path, seen.Accessed);
        }
        return files;
    }

    // Where the server's open descriptors lead.
    std::vector<std::string> ServerDescriptors() const {
        std::vector<std::string> targets;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(server->Pid()) + "/fd")) {
            std::error_code gone;
            const fs::path target = fs::read_symlink(entry.path(), gone);
            if (!gone) targets.push_back(target.string());
        }
        return targets;
    }

    // The forms of a path to Absence of the outside database. Data's own
    // Absence is in no one's use, so a refusal is the name's.
    std::vector<std::string> OutsideNames() const {
        return {"../other/Absence", "./../other/Absence", "sub/../../other/Absence",
                outsideFolder + "/Absence", "..\\other\\Absence"};
    }

    const std::string outsideFolder = folder / "other";
};

TEST_F(TableNames, EveryRequestRefusesANameOutsideTheDatabaseAndTouchesNoFileThere) {
    MakeOutsideTable();
    TOpenLeave open = OpenLeave();
    TRemote& remote = open.Database->remote;
    THandles handles{.Database = open.Database->Handle, .OpenCursor = open.Cursor->Handle};
    handles.Statement = CreateStatement(remote, handles.Database);
    ASSERT_EQ(PrepareStatement(remote, handles.Statement, "SELECT * FROM Leave WHERE Days > 3").Code, 0);
    ASSERT_EQ(ExecuteStatement(remote, handles.Statement), 0);

    const std::map<std::string, TFileSeen> before = OutsideFiles();
    const std::size_t descriptors = ServerDescriptors().size();
    for (const TNamedRequest& request : NamedRequests()) {
        for (const std::string& name : OutsideNames()) {
            handles.Fresh = open.Database->NewCursor();
            const TReply reply =
                remote.Exchange(request.Code, [&](TMessageWriter& w) { request.Write(w, handles, name); });
            EXPECT_EQ(reply.Code, request.Refusal) << request.Label << " " << name;
            EXPECT_TRUE(OutsideFiles() == before)
                << request.Label << " " << name << " read or changed a file";
            const std::vector<std::string> now = ServerDescriptors();
            EXPECT_EQ(now.size(), descriptors) << request.Label << " " << name;
            for (const std::string& target : now)
                EXPECT_FALSE(target.starts_with(outsideFolder))
                    << request.Label << " " << name << " left " << target;
        }
    }

    // A user who may only read gets no more from the header request.
    TOpenLeave reader = OpenLeave("carol", "pc");
    for (const std::string& name : OutsideNames()) {
        const uint32_t cursor = reader.Database->NewCursor();
        const TReply reply = reader.Database->remote.Exchange(REQUEST_GETDATAHEADER, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(cursor);
            w.WriteText(name);
        });
        EXPECT_EQ(reply.Code, ZELTRA_OSEACCES) << name;
    }
    EXPECT_TRUE(OutsideFiles() == before);

    // The check itself sees a read: the access times are kept here.
    const std::string leave = outsideFolder + "/Leave.dat";
    const timespec unread = AccessTime(leave);
    ostest::ReadText(leave);
    EXPECT_NE(AccessTime(leave).tv_sec, unread.tv_sec) << "the file system keeps no access times to check";
}

}  // namespace
}  // namespace zeltra::hardening
