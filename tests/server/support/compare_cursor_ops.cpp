// The cursor operations of compare_session; each prints the results it saw
// and then the cursor's position, records as a digest of their bytes.
#include <functional>

#include "engine/foundation/text/char_classes.h"
#include "server/support/compare_ops.h"
#include "support/helper_process.h"

namespace comparetest {
namespace {

using namespace zeltra;

// The records of a block with their bookmarks, in order.
std::string Block(const TDataCursor& c, uint16_t result, int32_t count, const std::vector<uint8_t>& records,
                  const std::vector<uint8_t>& bookmarks) {
    // Both buffers are packed without gaps: record n starts at n * size and its bookmark at n *
    // key.
    const std::size_t size = c.RecordSize();
    const std::size_t key = static_cast<std::size_t>(c.GetKeyLength());
    uint64_t all = 0;
    for (int32_t n = 0; n < count; ++n) {
        const std::string one = Digest(std::span(records).subspan(n * size, size)) +
                                Hex(std::span(bookmarks).subspan(n * key, key));
        // Multiplying by 31 before adding makes the number depend on the order of the records as
        // well as on their bytes. The unsigned sum simply wraps when it overflows.
        all = all * 31 + std::hash<std::string>{}(one);
    }
    return std::to_string(result) + " " + std::to_string(count) + " " + std::to_string(all);
}

// The arguments depend on the kind: "abs" takes a record number and then the count, "mark" takes a
// name, an offset, the count and a restore flag, and the others just the count. They must be read
// in that order. An unknown kind reads nothing and reports result 0.
std::string RunBlock(TCompareSession& state, std::istringstream& args) {
    TDataCursor& c = *state.Cursor;
    std::string kind;
    args >> kind;
    int32_t recNo = 0, offset = 0, restore = 0, count = 0;
    std::string mark;
    if (kind == "abs") args >> recNo;
    if (kind == "mark") args >> mark >> offset;
    args >> count;
    if (kind == "mark") args >> restore;
    // Vectors start out as zeros, so slots that the read leaves untouched give the same digest in
    // every run.
    std::vector<uint8_t> records(static_cast<std::size_t>(count) * c.RecordSize());
    std::vector<uint8_t> bookmarks(static_cast<std::size_t>(count) *
                                   static_cast<std::size_t>(c.GetKeyLength()));
    uint16_t result = 0;
    if (kind == "first") result = c.ReadFirstRecordBlock(count, records.data(), bookmarks.data());
    if (kind == "last") result = c.ReadLastRecordBlock(count, records.data(), bookmarks.data());
    if (kind == "next") result = c.ReadNextRecordBlock(count, records.data(), bookmarks.data());
    if (kind == "prior") result = c.ReadPriorRecordBlock(count, records.data(), bookmarks.data());
    if (kind == "abs") result = c.ReadAbsoluteRecordBlock(recNo, count, records.data(), bookmarks.data());
    // The name must have been stored by an earlier "mark" operation; at() throws for an unknown
    // one.
    if (kind == "mark")
        result = c.ReadBookmarkRecordBlock(offset, state.Marks.at(mark).data(), records.data(),
                                           bookmarks.data(), count, restore != 0);
    return "block " + Block(c, result, count, records, bookmarks) + " | " + Position(c);
}

std::string OpenCursor(TCompareSession& state, std::istringstream& args) {
    std::string table;
    args >> table;
    // The new cursor is opened before it replaces the old one, so if opening throws, the state
    // keeps the cursor it had.
    auto cursor = std::make_unique<TDataCursor>(*state.Database);
    cursor->SetTableName(table);
    cursor->OpenCursor();
    state.Cursor = std::move(cursor);
    return "opened " + Position(*state.Cursor);
}

// Appends a row from a second process, so that the session's own cursor can be watched while
// somebody else changes the table. The answers are joined by commas, as in "otherappend ok,ok,ok",
// and the list ends at the first that is not "ok".
std::string OtherAppend(const TCompareSession& state, std::istringstream& args) {
    std::string folder, table, name, days;
    args >> folder >> table >> name >> days;
    ostest::HelperProcess other(state.HelperFolder + "/cursor_user");
    // Each step only after the one before it worked: a helper gone would end this process too.
    std::string seen;
    for (const std::string& step : {"open " + folder, "opencursor " + table, "append " + name + " " + days}) {
        const std::string answer = other.Ask(step);
        seen += (seen.empty() ? "" : ",") + answer;
        if (answer != "ok") break;
    }
    return "otherappend " + seen;
}

}  // namespace

// Runs one operation and returns its line of output. Opening a cursor and appending from another
// process come first because they need no open cursor; everything below does. An empty string
// means that no cursor is open or that the operation is unknown.
std::string RunCursorOp(TCompareSession& state, const std::string& op, std::istringstream& args) {
    if (op == "opencursor") return OpenCursor(state, args);
    if (op == "otherappend") return OtherAppend(state, args);
    if (state.Cursor == nullptr) return "";
    TDataCursor& c = *state.Cursor;
    // One buffer serves all steps of "next" and "prior" and is not cleared between them, so a read
    // that writes nothing shows the digest of the bytes from before.
    std::vector<uint8_t> record(c.RecordSize());
    if (op == "closecursor") {
        // From here c refers to a destroyed cursor, so the branch must return without using it.
        // The marks stay in the state.
        state.Cursor.reset();
        return "ok";
    }
    if (op == "readsize") {
        args >> c.RecordBlockSize;
        return "ok";
    }
    if (op == "begin") c.SetToBegin();
    if (op == "end") c.SetToEnd();
    if (op == "refresh") c.Refresh();
    if (op == "begin" || op == "end" || op == "refresh") return op + " " + Position(c);
    if (op == "recno") {
        int32_t recNo = 0;
        args >> recNo;
        return "recno " + std::to_string(c.SetToRecordNumber(recNo)) + " " + Position(c);
    }
    if (op == "index") {
        std::string name;
        args >> name;
        // A word read with >> is never empty, so "-" stands for the empty index name.
        c.SetIndexName(name == "-" ? "" : name);
        return "index " + Position(c);
    }
    if (op == "textparams") {
        // Printed as hex because the sets may hold spaces or control characters, which would blur
        // the line of output.
        const auto text = [](const std::string& chars) {
            return Hex(std::span(reinterpret_cast<const uint8_t*>(chars.data()), chars.size()));
        };
        return "textparams " + std::to_string(c.GetTextIndexStopWords().Count()) + " " +
               text(CharSetToText(c.GetTextIndexSpaceChars())) + " " +
               text(CharSetToText(c.GetTextIndexIncludeChars()));
    }
    if (op == "next" || op == "prior") {
        int32_t steps = 0;
        args >> steps;
        std::string seen = op;
        // Makes all the steps asked for, whatever the results, so the output also shows what the
        // cursor does when it is moved on past the last or first record.
        for (int32_t n = 0; n < steps; ++n) {
            const uint16_t result =
                op == "next" ? c.GetNextRecord(record.data()) : c.GetPriorRecord(record.data());
            seen += " " + std::to_string(result) + ":" + Digest(record) + "@" + Position(c);
        }
        return seen;
    }
    if (op == "mark") {
        std::string name;
        args >> name;
        // A name used again replaces the earlier bookmark; "goto" and "block mark" look it up
        // later.
        state.Marks[name] = c.GetBookmark();
        return "mark " + Hex(state.Marks[name]);
    }
    if (op == "goto") {
        std::string name;
        int keepCrack = 0;
        args >> name >> keepCrack;
        return "goto " + std::to_string(c.SetToBookmark(state.Marks.at(name).data(), keepCrack != 0, false)) +
               " " + Position(c);
    }
    if (op == "block") return RunBlock(state, args);
    return "";
}

}  // namespace comparetest
