#pragma once
// The fields of an error reply (and of a record-error callback): eight texts
// and, for peers from 4.09 on, the line and the column. The server's remote
// name is never sent: the client fills in the address it reached.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "engine/foundation/core/engine_error.h"

namespace zeltra {

class TMessageReader;
class TMessageWriter;

struct TWireErrorFields {
    std::string UserName;
    std::string DatabaseName;
    std::string TableName;
    std::string FieldName;
    std::string IndexName;
    std::string Message;
    std::string ProcedureName;
    std::string EventName;
    int32_t Line = 0;
    int32_t Column = 0;
};

// An engine error gives its context with the table's base name (no folder,
// no data-file extension); any other exception only its message.
TWireErrorFields ErrorFieldsOf(const std::exception& error, std::string_view dataExtension);
// The engine error's code; 11279 for any other exception and for an engine
// error without a code, which would otherwise read as success.
uint16_t ErrorReplyCode(const std::exception& error);

void WriteErrorFields(TMessageWriter& writer, const TWireErrorFields& fields, int64_t peerVersion);
// Line and column stay 0 from a server older than 4.09.
TWireErrorFields ReadErrorFields(TMessageReader& reader, int64_t serverVersion);
// The context the client raises with, the message being its detail text.
TErrorContext ErrorContextOf(const TWireErrorFields& fields, std::string_view remoteName);

}  // namespace zeltra
