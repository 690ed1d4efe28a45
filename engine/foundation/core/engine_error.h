#pragma once
// The engine's one exception and the record of the context of the last error.
#include <cstdint>
#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

using rtl::ShortString;

// What a failing routine knows about where it failed; the message of each code
// picks the values it needs. Callers name only what applies.
struct TErrorContext {
    ShortString RemoteName;
    ShortString UserName;
    ShortString DatabaseName;
    ShortString TableName;
    ShortString FieldName;
    ShortString IndexName;
    ShortString Detail;
    ShortString ProcedureName;
    ShortString EventName;
    int32_t Line = 0;
    int32_t Column = 0;
    // The engine code of the operating-system failure behind the error; 0 for none.
    int32_t OSErrorCode = 0;
};

struct TEngineLastError {
    uint16_t ErrorCode = 0;
    int32_t OSErrorCode = 0;      // the engine code the OS failure was mapped to
    int32_t SocketErrorCode = 0;  // the socket error number of the remote layer
    TErrorContext Context;
};

class EZELTRAEngineError : public rtl::EDatabaseError {
public:
    explicit EZELTRAEngineError(const TEngineLastError& error);

    uint16_t ErrorCode;
    int32_t OSErrorCode;
    int32_t SocketErrorCode;
    std::string RemoteName;
    std::string UserName;
    std::string DatabaseName;
    std::string TableName;
    std::string FieldName;
    std::string IndexName;
    std::string Detail;
    std::string ProcedureName;
    std::string EventName;
    int32_t Line;
    int32_t Column;
};

// The message text of a code with its placeholders filled from the record,
// at most 254 characters; "An unknown error occurred" for a code without one.
std::string FormatErrorMessage(uint16_t code, const TEngineLastError& error);

// The constant name of a code ("ZELTRA_KEYVIOL"), empty when it has none.
ShortString ErrorName(uint16_t code);

}  // namespace zeltra
