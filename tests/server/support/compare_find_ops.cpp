// The finds, locates, ranges and filters of compare_session, on a table
// whose first field is a name and whose second is a number of days (the
// program's entry shape); each prints its result, the record it left in its
// buffer as a digest, and then the cursor's position.
#include <cstdlib>
#include <functional>

#include "engine/storage/filters/filter.h"
#include "server/support/compare_ops.h"
#include "support/helper_process.h"

namespace comparetest {
namespace {

using namespace zeltra;

constexpr int16_t kNameField = 1;
constexpr int16_t kDaysField = 2;

// A record image holding the name ("-" for none) and the days ("-" for none).
std::vector<uint8_t> Values(TDataCursor& c, const std::string& name, const std::string& days) {
    std::vector<uint8_t> record(c.RecordSize());
    c.InitRecord(record.data());
    if (name != "-") {
        std::vector<uint8_t> text(c.GetFieldDef(kNameField).StorageSize() + 1, 0);
        std::copy(name.begin(), name.end(), text.begin());
        c.SetFieldValue(kNameField, record.data(), false, false, text.data());
    }
    if (days != "-") {
        const int32_t value = std::stoi(days);
        c.SetFieldValue(kDaysField, record.data(), false, false, reinterpret_cast<const uint8_t*>(&value));
    }
    return record;
}

int32_t DaysOf(TDataCursor& c, std::span<const uint8_t> record) {
    bool isNull = true;
    int32_t days = 0;
    c.GetFieldValue(kDaysField, record.data(), isNull, reinterpret_cast<uint8_t*>(&days));
    return isNull ? -1 : days;
}

std::string Found(const std::string& op, bool found, const std::vector<uint8_t>& record,
                  const TDataCursor& c) {
    return op + " " + std::to_string(found) + " " + Digest(record) + " | " + Position(c);
}

// find <name|-> <days|-> <field count> <nearest 0|1> <partial length>
std::string Find(TDataCursor& c, std::istringstream& args) {
    std::string name, days;
    int32_t fieldCount = 0, nearest = 0, partial = 0;
    args >> name >> days >> fieldCount >> nearest >> partial;
    const std::vector<uint8_t> values = Values(c, name, days);
    std::vector<uint8_t> record(c.RecordSize());
    const bool found =
        c.FindKey(false, values.data(), fieldCount, nearest != 0, static_cast<uint16_t>(partial), record);
    return Found("find", found, record, c);
}

// locate <name|-> <days|-> <case-insensitive 0|1> <partial length>: the fields given, in that order.
std::string Locate(TDataCursor& c, std::istringstream& args) {
    std::string name, days;
    int32_t insensitive = 0, partial = 0;
    args >> name >> days >> insensitive >> partial;
    std::vector<int16_t> fields;
    if (name != "-") fields.push_back(kNameField);
    if (days != "-") fields.push_back(kDaysField);
    const std::vector<uint8_t> values = Values(c, name, days);
    std::vector<uint8_t> record(c.RecordSize());
    const bool found =
        c.Locate(fields, values.data(), insensitive != 0, static_cast<uint16_t>(partial), record);
    return Found("locate", found, record, c);
}

// range <name|-> <days|-> <name|-> <days|-> <field count>: start and end, "- -" for a nullptr end.
std::string Range(TDataCursor& c, std::istringstream& args) {
    std::string startName, startDays, endName, endDays;
    int32_t fieldCount = 0;
    args >> startName >> startDays >> endName >> endDays >> fieldCount;
    const bool openStart = startName == "-" && startDays == "-";
    const bool openEnd = endName == "-" && endDays == "-";
    const std::vector<uint8_t> start = Values(c, startName, startDays);
    const std::vector<uint8_t> end = Values(c, endName, endDays);
    c.SetRange(false, openStart ? nullptr : start.data(), fieldCount, openEnd ? nullptr : end.data(),
               fieldCount);
    return "range " + Position(c);
}

// Every visible record from the first: how many, and one digest of them all in order.
std::string Rows(TDataCursor& c) {
    c.SetToBegin();
    std::vector<uint8_t> record(c.RecordSize());
    int32_t count = 0;
    std::string all;
    while (c.GetNextRecord(record.data()) == 0) {
        ++count;
        all += Digest(record);
    }
    return "rows " + std::to_string(count) + " " +
           Digest(std::span(reinterpret_cast<const uint8_t*>(all.data()), all.size()));
}

// callbackfilter <lowest days> <highest days>: kept records lie between the two.
TFilter& AddDaysCallback(TDataCursor& c, int32_t low, int32_t high, std::function<void()> firstCall) {
    return c.AddFilter(TFilterCallback(
        [&c, low, high, firstCall = std::move(firstCall)](std::span<const uint8_t> record, int32_t) mutable {
            if (firstCall) std::exchange(firstCall, nullptr)();
            const int32_t days = DaysOf(c, record);
            return days >= low && days <= high;
        }));
}

std::string Activated(TDataCursor& c, TFilter& filter) {
    c.ActivateFilter(&filter);
    return "level " + std::to_string(filter.OptimizeLevel()) + " | " + Position(c);
}

// callbackwait <port> <low> <high>: the first test of a record, while the
// server waits for this answer, has another client process ask the server
// for the records of the table.
std::string CallbackWait(TCompareSession& state, std::istringstream& args) {
    std::string port;
    int32_t low = 0, high = 0;
    args >> port >> low >> high;
    std::string seen;
    TFilter& filter = AddDaysCallback(*state.Cursor, low, high, [&] {
        ostest::HelperProcess other(state.HelperFolder + "/served_client");
        for (const std::string& step :
             std::vector<std::string>{"connect " + port, "login bob pw", "open Data", "count Entry"}) {
            const std::string answer = other.Ask(step);
            seen += (seen.empty() ? "" : ",") + answer;
            if (answer.starts_with("error") || answer.empty()) break;
        }
    });
    state.Cursor->ActivateFilter(&filter);
    return "callbackwait " + seen + " | count " + std::to_string(state.Cursor->GetRecordCount());
}

// callbackexit: the process ends while the server waits for its first answer.
std::string CallbackExit(TDataCursor& c) {
    TFilter& filter =
        c.AddFilter(TFilterCallback([](std::span<const uint8_t>, int32_t) -> bool { std::_Exit(3); }));
    c.ActivateFilter(&filter);
    return "callbackexit still here";
}

// rows <name>: as rows, kept under the name; rowsequal <name> <name>: 1 when the two saw the same.
std::string NamedRows(TCompareSession& state, std::istringstream& args) {
    std::string name;
    args >> name;
    const std::string seen = Rows(*state.Cursor);
    state.Marks[name].assign(seen.begin(), seen.end());
    return seen;
}

}  // namespace

std::string RunFindOp(TCompareSession& state, const std::string& op, std::istringstream& args) {
    if (state.Cursor == nullptr) return "";
    TDataCursor& c = *state.Cursor;
    if (op == "find") return Find(c, args);
    if (op == "locate") return Locate(c, args);
    if (op == "range") return Range(c, args);
    if (op == "resetrange") {
        c.ResetRange();
        return "resetrange " + Position(c);
    }
    if (op == "rangeactive") return "rangeactive " + std::to_string(c.RangeActive());
    if (op == "rows") return NamedRows(state, args);
    if (op == "rowsequal") {
        std::string first, second;
        args >> first >> second;
        return "rowsequal " + std::to_string(state.Marks.at(first) == state.Marks.at(second));
    }
    if (op == "callbackexit") return CallbackExit(c);
    if (op == "filter") {
        std::string text;
        std::getline(args >> std::ws, text);
        return "filter " + Activated(c, c.AddFilter(text));
    }
    if (op == "callbackfilter") {
        int32_t low = 0, high = 0;
        args >> low >> high;
        return "callbackfilter " + Activated(c, AddDaysCallback(c, low, high, nullptr));
    }
    if (op == "callbackwait") return CallbackWait(state, args);
    if (op == "deactivatefilters") {
        c.DeactivateFilter(nullptr);
        return "deactivatefilters " + Position(c);
    }
    if (op == "activatefilters") {
        c.ActivateFilter(nullptr);
        return "activatefilters " + Position(c);
    }
    if (op == "dropfilters") {
        c.DropFilter(nullptr);
        return "dropfilters " + std::to_string(c.FilterCount()) + " " + Position(c);
    }
    return "";
}

}  // namespace comparetest
