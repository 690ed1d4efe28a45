// The database operations of compare_session, and the text helpers every
// group of operations prints with.
#include <algorithm>
#include <iomanip>
#include <regex>

#include "engine/foundation/text/path_names.h"
#include "engine/storage/backup/backup_file.h"
#include "server/support/compare_ops.h"

namespace comparetest {
namespace {

using namespace zeltra;

// The engine code of a failure the log reported, if any.
std::string LoggedError(const std::vector<std::string>& log) {
    // Static, so the pattern is compiled on the first call only.
    static const std::regex code("Error # ([0-9]+)");
    for (const std::string& line : log) {
        std::smatch found;
        // Both the opening words and the number must be there, and the first such line wins. The
        // leading space lets the caller append the result as it stands.
        if (line.starts_with("Error during") && std::regex_search(line, found, code))
            return " " + found[1].str();
    }
    return "";
}

std::string Open(TCompareSession& state, const std::string& name) {
    if (state.Database != nullptr) state.Session.CloseDataDirectory(state.Database);
    // Cleared before the open, so that if the open throws, later operations meet a null pointer
    // and not the directory just closed.
    state.Database = nullptr;
    const bool memory = IsInMemoryDirectory(name);
    // The condition covers both cases: an in-memory or served database gets an empty path, while a
    // local "Data" under Root "/tmp/r" becomes "/tmp/r/Data".
    state.Database = &state.Session.OpenDataDirectory(
        name, memory || state.Session.Remote() ? "" : state.Root + "/" + name, false, false);
    return "ok";
}

std::string BackupOrRestore(TCompareSession& state, const std::string& op, const std::string& file,
                            const std::string& tables) {
    TDataDirectory& database = *state.Database;
    // LoggedError must see the messages of this operation alone, not an error left by an earlier
    // one.
    state.Log.clear();
    database.SetMessageCallback(
        {.Code = [&state](void*, const std::string& text) { state.Log.push_back(text); }});
    const bool done = op == "backup" ? database.Backup(file, "compared", SplitNames(tables), 6)
                                     : database.Restore(file, SplitNames(tables));
    database.SetMessageCallback({});
    return op + " " + std::to_string(done) + LoggedError(state.Log);
}

}  // namespace

std::string Hex(std::span<const uint8_t> bytes) {
    std::ostringstream out;
    // The width lasts for one output only, so it is set again for each byte. The int conversion
    // prints a number instead of a character: 10 and 255 give "0aff".
    for (uint8_t byte : bytes) out << std::hex << std::setw(2) << std::setfill('0') << int{byte};
    return out.str();
}

// FNV-1a over the bytes.
std::string Digest(std::span<const uint8_t> bytes) {
    uint64_t hash = 1469598103934665603ULL;
    // The unsigned product wraps modulo 2^64. Each step feeds the next, so the order of the bytes
    // counts as well as their values.
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ULL;
    std::ostringstream out;
    // Padded to 16 digits, so a hash with leading zeros keeps the same width.
    out << std::hex << std::setw(16) << std::setfill('0') << hash;
    return out.str();
}

std::string Position(const TDataCursor& c) {
    return std::to_string(c.GetRecordNumber()) + " " + std::to_string(c.GetCurrentRecordNo()) + " " +
           std::to_string(c.GetRecordCount()) + " " + std::to_string(c.Bof()) + " " +
           std::to_string(c.Eof()) + " " + Hex(c.GetBookmark());
}

std::vector<rtl::ShortString> SplitNames(const std::string& text) {
    std::vector<rtl::ShortString> names;
    std::stringstream in(text);
    // Empty pieces are dropped, so "a,,b" gives two names and an empty text none. Spaces are kept
    // as part of a name.
    for (std::string name; std::getline(in, name, ',');)
        if (!name.empty()) names.emplace_back(name);
    return names;
}

std::string JoinSorted(std::vector<rtl::ShortString> names) {
    // Sorted so that the order in which the engine lists names can't make two runs differ. The
    // comparison is case-sensitive; the list is a copy, so the caller's keeps its order.
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.str() < b.str(); });
    std::string joined;
    for (const rtl::ShortString& name : names) joined += (joined.empty() ? "" : ",") + name.str();
    return joined;
}

std::string RunDatabaseOp(TCompareSession& state, const std::string& op, std::istringstream& args) {
    std::string a;
    std::string b;
    // Words that are not given stay empty: "commit 1" passes true and then false.
    args >> a >> b;
    if (op == "open") return Open(state, a);
    if (op == "close") {
        state.Session.CloseDataDirectory(state.Database);
        state.Database = nullptr;
        return "ok";
    }
    // Passwords belong to the session, so these three run before the check for an open database
    // and work without one.
    if (op == "addpassword") state.Session.AddPassword(a);
    if (op == "removepassword") state.Session.RemovePassword(a);
    if (op == "clearpasswords") state.Session.RemoveAllPasswords();
    if (state.Database == nullptr) return "ok";
    TDataDirectory& database = *state.Database;
    if (op == "tables") {
        std::vector<rtl::ShortString> names;
        database.GetTableNames(names);
        return "tables " + JoinSorted(names);
    }
    if (op == "exists") return std::string("exists ") + (database.TableExists(a, false, false) ? "1" : "0");
    if (op == "start") database.StartTransaction(SplitNames(a));
    if (op == "commit") database.CommitTransaction(a == "1", b == "1");
    if (op == "rollback") database.RollbackTransaction();
    if (op == "transaction")
        return "transaction " + std::to_string(database.InTransaction()) + " " +
               std::to_string(database.RestrictedTransaction());
    // A served session names a file in the database's folder; the local
    // run puts it there too.
    if (!state.Session.Remote() && (op == "backup" || op == "restore" || op == "info"))
        a = database.Directory().str() + a;
    // The table list is one word, since the arguments split at white space: names are joined by
    // commas alone.
    if (op == "backup" || op == "restore") return BackupOrRestore(state, op, a, b);
    if (op == "info") {
        TBackupHeader info;
        // The description and tables are printed whatever the result, so the flag comes first.
        const bool done = database.GetBackupInfo(a, info);
        return "info " + std::to_string(done) + " " + info.Description.str() + " " + JoinSorted(info.Tables);
    }
    return "ok";
}

}  // namespace comparetest
