#pragma once
// The records of the server configuration: users, databases and procedures
// with the rights of user name patterns, and scheduled events. The name
// lists are ordered case-insensitively with symbols such as "*" before digits
// and letters, so a "*" entry comes first and shadows every later one when
// rights are looked up.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/date_time.h"

namespace zeltra {

// Upper-cased byte order: "*" (0x2A) sorts before digits and letters.
struct TNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

template <typename T>
using TNameList = std::map<std::string, T, TNameLess>;

// Whether Name matches Pattern, as addresses and user name patterns are
// matched: "*" stands for any run of characters, every other character for
// itself, case ignored.
bool NameMatches(std::string_view name, std::string_view pattern);

enum TDatabaseRight : uint32_t {
    drRead = 1u << 0,
    drInsert = 1u << 1,
    drUpdate = 1u << 2,
    drDelete = 1u << 3,
    drCreate = 1u << 4,
    drAlter = 1u << 5,
    drDrop = 1u << 6,
    drRename = 1u << 7,
    drMaintain = 1u << 8,
    drBackup = 1u << 9,
    drRestore = 1u << 10,
};
inline constexpr uint32_t kAllRights = (1u << 11) - 1;
inline constexpr uint32_t prExecute = 1u << 0;

struct TConfigUser {
    std::string UserTitle;
    std::string Password;
    std::string Description;
    bool Administrator = false;
    uint16_t MaxConnections = 100;
    uint16_t Connections = 0;  // in memory only
};

// User name pattern -> rights.
using TRightsList = TNameList<uint32_t>;

// The rights of the first entry, in list order, whose pattern matches the user; 0 when none does.
uint32_t GetUserRights(const TRightsList& users, std::string_view userName);

struct TConfigDatabase {
    std::string Directory;
    std::string Description;
    TRightsList Users;
};

struct TConfigProcedure {
    std::string Description;
    TRightsList Users;
};

enum class TEventRunType : uint8_t { Once = 0, Hourly = 1, Daily = 2, Weekly = 3, Monthly = 4 };

// What an administrator sets of an event.
struct TEventSchedule {
    std::string Description;
    uint8_t RunType = 0;
    rtl::TDateTime StartDate = 0, EndDate = 0;
    rtl::TDateTime StartTime = 0, EndTime = 0;
    uint16_t Interval = 0;
    std::array<uint8_t, 7> Days{};  // Sunday first
    uint8_t DayOfMonth = 0;         // 1..31, or 32..36 the first .. fourth or last DayOfWeek
    uint8_t DayOfWeek = 0;          // 1 Sunday .. 7 Saturday
    std::array<uint8_t, 12> Months{};
    bool operator==(const TEventSchedule&) const = default;
};

struct TConfigEvent {
    TEventSchedule Schedule;
    rtl::TDateTime LastRun = 0;
    bool Running = false;               // in memory only
    rtl::TDateTime PendingLastRun = 0;  // in memory only
};

// The limits, addresses and folder an administrator sets as one group.
struct TConfigSettings {
    bool DenyLogins = false;
    uint16_t MaxConnections = 100;
    uint16_t ConnectTimeout = 300;           // seconds
    uint16_t DeadSessionInterval = 30;       // seconds; 0 stops the sweep
    uint16_t DeadSessionExpiration = 43200;  // seconds; 0 = never by age
    uint16_t MaxDeadSessions = 64;
    std::string TempDirectory;  // this user's own folder in the temporary path by default
    std::vector<std::string> AuthorizedAddresses{"*"};
    std::vector<std::string> BlockedAddresses;
    bool operator==(const TConfigSettings&) const = default;
};

// Everything the configuration file holds.
struct TConfigState {
    TConfigSettings Settings;
    TNameList<TConfigUser> Users;
    TNameList<TConfigDatabase> Databases;
    TNameList<TConfigProcedure> Procedures;
    TNameList<TConfigEvent> Events;
};

}  // namespace zeltra
