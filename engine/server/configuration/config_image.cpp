/*
 * Turns a configuration state into a flat run of bytes and back. TImageWriter appends values to a
 * growing buffer, and TImageReader walks a span from front to back, throwing TConfigDamage when
 * the bytes do not fit. Nothing in the image names its fields, so WriteConfigImage and
 * ReadConfigImage must go through settings, users, databases, procedures and events in the same
 * order. The image does not hold its own version: the caller passes it to the reader, which skips
 * fields that older layouts lack.
 */
#include "engine/server/configuration/config_image.h"

#include <string>

#include "platform/rtl/endian.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

namespace {

class TImageWriter {
public:
    // Grows the buffer by the size of T and stores the value there, so the type argument decides
    // the width in the file. Callers spell it out because a changed field type would otherwise
    // shift all that follows.
    template <typename T>
    void Put(T value) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + sizeof(T));
        rtl::StoreLE<T>(bytes_.data() + at, value);
    }
    void PutFlag(bool value) { Put<uint8_t>(value ? 1 : 0); }
    // Writes any length as it is, while GetText refuses more than 255 characters; texts must be
    // cut before they get here or the image cannot be read back.
    void PutText(std::string_view text) {
        Put<uint32_t>(static_cast<uint32_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
    }
    template <std::size_t N>
    void PutBytes(const std::array<uint8_t, N>& values) {
        bytes_.insert(bytes_.end(), values.begin(), values.end());
    }
    void PutCount(std::size_t count) { Put<uint32_t>(static_cast<uint32_t>(count)); }
    // Moves the buffer out, so this is the last call on a writer.
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Reads go through Take, which checks the size before it moves position_. So position_ never
// passes the end of the image, and the subtraction in Left cannot wrap around.
class TImageReader {
public:
    explicit TImageReader(std::span<const uint8_t> image) : image_(image) {}

    template <typename T>
    T Get() {
        const T value = rtl::LoadLE<T>(Take(sizeof(T)).data());
        return value;
    }
    // Any byte other than 0 counts as true, though the writer puts only 0 and 1.
    bool GetFlag() { return Get<uint8_t>() != 0; }
    std::string GetText() {
        const uint32_t length = Get<uint32_t>();
        // Tested before Take, so an overlong text is reported as such even when the image does
        // hold that many bytes.
        if (length > rtl::ShortString::kMaxLength) throw TConfigDamage("text longer than 255 characters");
        const auto bytes = Take(length);
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    template <std::size_t N>
    void GetBytes(std::array<uint8_t, N>& values) {
        const auto bytes = Take(N);
        std::copy(bytes.begin(), bytes.end(), values.begin());
    }
    // A count of items that take at least MinItemSize bytes each.
    uint32_t GetCount(std::size_t minItemSize) {
        const uint32_t count = Get<uint32_t>();
        // Dividing avoids the overflow that count * minItemSize could run into. With 20 bytes left
        // and items of at least 8, 20 / 8 gives 2, so a count of 3 is damage.
        if (count > Left() / minItemSize) throw TConfigDamage("count beyond the end of the file");
        return count;
    }

private:
    std::size_t Left() const { return image_.size() - position_; }
    std::span<const uint8_t> Take(std::size_t count) {
        if (count > Left()) throw TConfigDamage("configuration file ends early");
        const auto bytes = image_.subspan(position_, count);
        position_ += count;
        return bytes;
    }

    std::span<const uint8_t> image_;
    std::size_t position_ = 0;
};

// A text's length and, for a list entry, at least one more length.
constexpr std::size_t kMinTextSize = 4;
// The smallest record is a procedure from before descriptions: 4 bytes for the length of its name
// and 4 for the count of its rights. A record that could be shorter would need a lower bound here,
// or GetCount would refuse good files.
constexpr std::size_t kMinNamedSize = 2 * kMinTextSize;

void WriteTexts(TImageWriter& out, const std::vector<std::string>& texts) {
    out.PutCount(texts.size());
    for (const auto& text : texts) out.PutText(text);
}

std::vector<std::string> ReadTexts(TImageReader& in) {
    // The vector gets its full size at once, which is acceptable only because GetCount has already
    // held the count against the bytes left.
    std::vector<std::string> texts(in.GetCount(kMinTextSize));
    for (auto& text : texts) text = in.GetText();
    return texts;
}

void WriteRights(TImageWriter& out, const TRightsList& users) {
    out.PutCount(users.size());
    for (const auto& [pattern, rights] : users) {
        out.PutText(pattern);
        out.Put<uint32_t>(rights);
    }
}

TRightsList ReadRights(TImageReader& in) {
    TRightsList users;
    // An entry takes at least 8 bytes: the length of its pattern and the 4 bytes of its rights.
    for (uint32_t n = in.GetCount(kMinTextSize + 4); n > 0; --n) {
        std::string pattern = in.GetText();
        // The rights are read even when the pattern is already in the list; emplace then keeps the
        // first entry, and the reader still stands at the start of the next one.
        users.emplace(std::move(pattern), in.Get<uint32_t>());
    }
    return users;
}

// A list of records, each after its name; a name met twice keeps its first record.
template <typename T, typename WriteRecord>
void WriteNamed(TImageWriter& out, const TNameList<T>& list, WriteRecord writeRecord) {
    out.PutCount(list.size());
    for (const auto& [name, record] : list) {
        out.PutText(name);
        writeRecord(record);
    }
}

template <typename T, typename ReadRecord>
TNameList<T> ReadNamed(TImageReader& in, ReadRecord readRecord) {
    TNameList<T> list;
    for (uint32_t n = in.GetCount(kMinNamedSize); n > 0; --n) {
        std::string name = in.GetText();
        // readRecord runs for a repeated name too. Its bytes must be consumed, or the next name
        // would be read from the middle of this record.
        list.emplace(std::move(name), readRecord());
    }
    return list;
}

// Running and PendingLastRun are not written, so an event read back starts with their defaults,
// not running and 0.
void WriteEvent(TImageWriter& out, const TConfigEvent& event) {
    const TEventSchedule& s = event.Schedule;
    out.PutText(s.Description);
    out.Put<uint8_t>(s.RunType);
    out.Put<double>(s.StartDate);
    out.Put<double>(s.EndDate);
    out.Put<double>(s.StartTime);
    out.Put<double>(s.EndTime);
    // Readers take the low half; the high half repeats the Sunday and Monday
    // flags, as files of this format always have.
    out.Put<uint32_t>(s.Interval | uint32_t{s.Days[0]} << 16 | uint32_t{s.Days[1]} << 24);
    // The full set of seven flags; ReadEvent takes the days from here and not from the high half
    // above.
    out.PutBytes(s.Days);
    out.Put<uint8_t>(s.DayOfMonth);
    out.Put<uint8_t>(s.DayOfWeek);
    out.PutBytes(s.Months);
    out.Put<double>(event.LastRun);
}

TConfigEvent ReadEvent(TImageReader& in) {
    TConfigEvent event;
    TEventSchedule& s = event.Schedule;
    s.Description = in.GetText();
    s.RunType = in.Get<uint8_t>();
    s.StartDate = in.Get<double>();
    s.EndDate = in.Get<double>();
    s.StartTime = in.Get<double>();
    s.EndTime = in.Get<double>();
    // Interval 5 with Sunday set and Monday clear is stored as 0x00010005; the mask leaves 5.
    s.Interval = static_cast<uint16_t>(in.Get<uint32_t>() & 0xFFFF);
    in.GetBytes(s.Days);
    s.DayOfMonth = in.Get<uint8_t>();
    s.DayOfWeek = in.Get<uint8_t>();
    in.GetBytes(s.Months);
    event.LastRun = in.Get<double>();
    return event;
}

}  // namespace

// Writes the newest layout, whatever version the state was read from, so it goes with
// kConfigVersionWritten. A user's Connections count is left out because it describes open
// sessions.
std::vector<uint8_t> WriteConfigImage(const TConfigState& state) {
    TImageWriter out;
    const TConfigSettings& settings = state.Settings;
    WriteTexts(out, settings.AuthorizedAddresses);
    WriteTexts(out, settings.BlockedAddresses);
    out.PutFlag(settings.DenyLogins);
    out.Put<uint16_t>(settings.MaxConnections);
    out.Put<uint16_t>(settings.ConnectTimeout);
    out.Put<uint16_t>(settings.DeadSessionInterval);
    out.Put<uint16_t>(settings.DeadSessionExpiration);
    out.Put<uint16_t>(settings.MaxDeadSessions);
    out.PutText(settings.TempDirectory);
    WriteNamed(out, state.Users, [&](const TConfigUser& user) {
        out.PutText(user.UserTitle);
        out.PutText(user.Password);
        out.PutText(user.Description);
        out.PutFlag(user.Administrator);
        out.Put<uint16_t>(user.MaxConnections);
    });
    WriteNamed(out, state.Databases, [&](const TConfigDatabase& database) {
        out.PutText(database.Description);
        out.PutText(database.Directory);
        WriteRights(out, database.Users);
    });
    WriteNamed(out, state.Procedures, [&](const TConfigProcedure& procedure) {
        out.PutText(procedure.Description);
        WriteRights(out, procedure.Users);
    });
    WriteNamed(out, state.Events, [&](const TConfigEvent& event) { WriteEvent(out, event); });
    return out.Take();
}

// Each lambda must read exactly the bytes its version holds: one field too many or too few shifts
// everything after it, and nothing marks where a record starts.
TConfigState ReadConfigImage(std::span<const uint8_t> image, int64_t version) {
    TImageReader in(image);
    TConfigState state;
    TConfigSettings& settings = state.Settings;
    settings.AuthorizedAddresses = ReadTexts(in);
    settings.BlockedAddresses = ReadTexts(in);
    settings.DenyLogins = in.GetFlag();
    settings.MaxConnections = in.Get<uint16_t>();
    settings.ConnectTimeout = in.Get<uint16_t>();
    settings.DeadSessionInterval = in.Get<uint16_t>();
    settings.DeadSessionExpiration = in.Get<uint16_t>();
    settings.MaxDeadSessions = in.Get<uint16_t>();
    settings.TempDirectory = in.GetText();
    state.Users = ReadNamed<TConfigUser>(in, [&] {
        TConfigUser user;
        user.UserTitle = in.GetText();
        user.Password = in.GetText();
        user.Description = in.GetText();
        user.Administrator = in.GetFlag();
        // A file of version 40800 has no limit here, so the user keeps the default of 100
        // connections.
        if (version >= kFirstWithUserLimit) user.MaxConnections = in.Get<uint16_t>();
        return user;
    });
    state.Databases = ReadNamed<TConfigDatabase>(in, [&] {
        TConfigDatabase database;
        if (version >= kFirstWithDatabaseDescription) database.Description = in.GetText();
        database.Directory = in.GetText();
        database.Users = ReadRights(in);
        return database;
    });
    // Strictly greater, unlike the other tests: 40400 itself is the last version without the list.
    // For such a file Procedures stays empty and the events follow the databases directly.
    if (version > kLastWithoutProcedures) {
        state.Procedures = ReadNamed<TConfigProcedure>(in, [&] {
            TConfigProcedure procedure;
            if (version >= kFirstWithProcedureDescription) procedure.Description = in.GetText();
            procedure.Users = ReadRights(in);
            return procedure;
        });
    }
    state.Events = ReadNamed<TConfigEvent>(in, [&] { return ReadEvent(in); });
    return state;
}

}  // namespace zeltra
