// The server over the loopback against the same work done locally, on one
// table of 20,000 Leave rows served by a server object in this process:
// - RoundTrip: request 1240 (the server's date and time), the smallest
//   request with a reply (a ping has none), plain and encrypted; the
//   counters p50_us and p99_us are the percentiles of single round trips.
// - ServedBlockRead: records per second read in blocks of 1, 50 and 500
//   (requests 310 and 300), compression 0 and 6, plain and encrypted;
//   LocalBlockRead reads the same blocks from a local cursor.
// - ServedAppend: rows appended by request 270, sent by hand (the test
//   support's client, as the client's own remote append would send it);
//   LocalAppend appends the same rows through a local cursor.
// Goals: blocks of 500, plain, within 2x the local read; appends within 10x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/request_codes.h"
#include "server/support/remote_client.h"
#include "server/support/served_requests.h"
#include "support/loopback_server.h"
#include "support/numbered_leave.h"

namespace zeltra {
namespace {

constexpr int32_t kRows = 20'000;

// The server's folder holds Leave with kRows rows.
class TServedTable {
public:
    TServedTable() {
        cursortest::StartedEngine();
        local_ = std::make_unique<cursortest::TDatabase>(server_.DataFolder());
        bench::CreateNumberedLeave(*local_, {.Rows = kRows});
    }

    uint16_t Port() { return server_.Port(); }
    std::unique_ptr<TDataCursor> LocalCursor() {
        std::unique_ptr<TDataCursor> cursor = local_->NewCursor("Leave");
        cursor->OpenCursor();
        return cursor;
    }

private:
    bench::TLoopbackServer server_;
    std::unique_ptr<cursortest::TDatabase> local_;
};

TServedTable& Served() {
    static TServedTable served;
    return served;
}

// A logged-in connection with Leave open on a server cursor.
class TServedCursor {
public:
    TServedCursor(bool encrypted, uint8_t compression) : remote_(engine_, Served().Port()) {
        testing::Accepted(remote_.Connect(43000, encrypted));
        if (remote_.Login("bench", "pb") != 0) throw std::runtime_error("login refused");
        remote_.Client().Settings().RemoteCompression = compression;
        const auto database =
            testing::Accepted(testing::OpenDatabase(remote_, "Data")).Params.ReadValue<uint32_t>();
        cursor_ = testing::Accepted(testing::CreateCursor(remote_, database)).Params.ReadValue<uint32_t>();
        testing::Accepted(testing::OpenCursor(remote_, cursor_, "Leave"));
    }

    testing::TReply Send(uint16_t code) { return testing::Accepted(remote_.Exchange(code)); }
    // A request on the cursor: its handle goes first.
    testing::TReply SendToCursor(uint16_t code,
                                 const std::function<void(TMessageWriter&)>& params = nullptr) {
        return testing::Accepted(testing::CursorRequest(remote_, cursor_, code, params));
    }

private:
    TDataEngine engine_;
    testing::TRemote remote_;
    uint32_t cursor_ = 0;
};

void RoundTrip(benchmark::State& state) {
    TServedCursor served(state.range(0) != 0, 0);
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        served.Send(REQUEST_GETDATETIME);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(RoundTrip)->ArgName("encrypted")->Arg(0)->Arg(1)->Iterations(20000)->UseRealTime();

// One block per iteration, from the start again at the end of the table.
void ServedBlockRead(benchmark::State& state) {
    const auto block = static_cast<int32_t>(state.range(0));
    TServedCursor served(state.range(2) != 0, static_cast<uint8_t>(state.range(1)));
    uint16_t code = REQUEST_READFIRSTRECORDBLOCK;
    int64_t records = 0;
    for (auto _ : state) {
        testing::TReply reply = served.SendToCursor(code, [&](TMessageWriter& w) { w.WriteValue(block); });
        const auto result = reply.Params.ReadValue<uint16_t>();
        for (int field = 0; field < 10; ++field) reply.Params.ReadParam();
        records += reply.Params.ReadValue<int32_t>();
        code = result == 0 ? REQUEST_READNEXTRECORDBLOCK : REQUEST_READFIRSTRECORDBLOCK;
    }
    state.SetItemsProcessed(records);
}
BENCHMARK(ServedBlockRead)
    ->ArgNames({"block", "compression", "encrypted"})
    ->ArgsProduct({{1, 50, 500}, {0, 6}, {0, 1}})
    ->MinTime(0.5)
    ->UseRealTime();

void LocalBlockRead(benchmark::State& state) {
    const auto block = static_cast<int32_t>(state.range(0));
    std::unique_ptr<TDataCursor> cursor = Served().LocalCursor();
    std::vector<uint8_t> records(static_cast<std::size_t>(block) * cursor->RecordSize());
    std::vector<uint8_t> bookmarks(static_cast<std::size_t>(block) *
                                   static_cast<std::size_t>(cursor->GetKeyLength()));
    bool first = true;
    int64_t read = 0;
    for (auto _ : state) {
        int32_t count = block;
        const uint16_t result = first ? cursor->ReadFirstRecordBlock(count, records.data(), bookmarks.data())
                                      : cursor->ReadNextRecordBlock(count, records.data(), bookmarks.data());
        read += count;
        first = result != 0;
    }
    state.SetItemsProcessed(read);
}
BENCHMARK(LocalBlockRead)->ArgName("block")->Arg(1)->Arg(50)->Arg(500)->MinTime(0.5)->UseRealTime();

// Appended rows are named apart from the table's own and from each other run.
std::vector<uint8_t> NewLeaveRow(TDataCursor& cursor, const std::string& prefix, int64_t n) {
    return cursortest::LeaveRecord(cursor, prefix + std::to_string(n), static_cast<int32_t>(n % 1000));
}

void ServedAppend(benchmark::State& state) {
    static int run = 0;
    const std::string prefix = "S" + std::to_string(++run) + "-";
    TServedCursor served(false, 0);
    std::unique_ptr<TDataCursor> local = Served().LocalCursor();
    // The position every append is sent from: the first record's.
    testing::TReply begun = served.SendToCursor(REQUEST_SETTOBEGIN);
    for (int field = 0; field < 7; ++field) begun.Params.ReadParam();
    const std::span<const uint8_t> position = begun.Params.ReadParam();
    const std::vector<uint8_t> bookmark(position.begin(), position.end());
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<uint8_t> record = NewLeaveRow(*local, prefix, ++n);
        state.ResumeTiming();
        served.SendToCursor(REQUEST_APPENDRECORD, [&](TMessageWriter& w) {
            w.WriteParam(bookmark);
            w.WriteBool(true);
            w.WriteBool(false);
            w.WriteParam(record);
            w.WriteBool(false);
            w.WriteValue<int32_t>(0);
        });
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(ServedAppend)->Iterations(3000)->UseRealTime();

void LocalAppend(benchmark::State& state) {
    static int run = 0;
    const std::string prefix = "L" + std::to_string(++run) + "-";
    std::unique_ptr<TDataCursor> local = Served().LocalCursor();
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<uint8_t> record = NewLeaveRow(*local, prefix, ++n);
        state.ResumeTiming();
        local->AppendRecord(record.data(), {});
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(LocalAppend)->Iterations(3000)->UseRealTime();

}  // namespace
}  // namespace zeltra
