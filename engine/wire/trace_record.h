#pragma once
// What a remote session's trace handler is told of each connect, reconnect,
// disconnect, request sent and reply received.
#include <chrono>
#include <cstdint>

#include "platform/rtl/date_time.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

enum class TTraceEventType : uint8_t { Connect = 0, Reconnect = 1, Disconnect = 2, Request = 3, Reply = 4 };

struct TTraceRecord {
    rtl::TDateTime EventTime = 0;
    TTraceEventType EventType = TTraceEventType::Connect;
    int32_t Duration = 0;  // milliseconds
    bool Encrypted = false;
    uint8_t Compression = 0;
    rtl::ShortString RemoteHost;
    rtl::ShortString RemoteAddress;
    int32_t RemotePort = 0;
    rtl::ShortString RemoteService;
    rtl::ShortString RemoteUser;
    uint16_t RequestCode = 0;
    rtl::ShortString RequestName;
    int32_t RequestSize = 0;
    uint16_t ReplyCode = 0;
    rtl::ShortString ReplyName;
    int32_t ReplySize = 0;
};

// A traced call's duration from the moment it started.
inline int32_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

}  // namespace zeltra
