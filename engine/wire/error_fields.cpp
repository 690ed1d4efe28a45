/*
 * Carries an exception from the server to the client as a reply code and a set of fields. On the
 * sending side the exception is reduced to fields and written; on the receiving side they are read
 * back and turned into the context to raise with. The reply code is worked out apart from the
 * fields and is not among those written. The texts go without any mark of which is which, so
 * writer and reader must keep the same order and the same version limit for the position.
 */
#include "engine/wire/error_fields.h"

#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/text/path_names.h"
#include "engine/wire/message_reader.h"
#include "engine/wire/message_writer.h"
#include "engine/wire/wire_versions.h"

namespace zeltra {

namespace {

// A table's file goes as the table's name. A folder (a name that ends in a
// delimiter, as a private folder refused) has no file name to reduce: it
// goes whole, as the error names it where it was raised.
std::string TableNameToSend(const ShortString& name, std::string_view dataExtension) {
    // With ".dat" as the extension, "/data/orders.dat" goes as "orders", while "/data/private/"
    // goes unchanged. An empty name also takes this path and stays empty.
    if (ExtractFileName(name).empty()) return name.str();
    return ExtractFileBaseName(name, ShortString(dataExtension)).str();
}

}  // namespace

TWireErrorFields ErrorFieldsOf(const std::exception& error, std::string_view dataExtension) {
    auto* engineError = dynamic_cast<const EZELTRAEngineError*>(&error);
    if (engineError == nullptr) return TWireErrorFields{.Message = error.what()};
    // The message is the engine error's Detail, not its what() text, because ErrorContextOf puts
    // it back into Detail on the other side.
    return TWireErrorFields{.UserName = engineError->UserName,
                            .DatabaseName = engineError->DatabaseName,
                            .TableName = TableNameToSend(ShortString(engineError->TableName), dataExtension),
                            .FieldName = engineError->FieldName,
                            .IndexName = engineError->IndexName,
                            .Message = engineError->Detail,
                            .ProcedureName = engineError->ProcedureName,
                            .EventName = engineError->EventName,
                            .Line = engineError->Line,
                            .Column = engineError->Column};
}

uint16_t ErrorReplyCode(const std::exception& error) {
    auto* engineError = dynamic_cast<const EZELTRAEngineError*>(&error);
    // A reply code of 0 is success: an error without a code of its own is
    // still answered as one.
    return engineError != nullptr && engineError->ErrorCode != ZELTRA_NONE ? engineError->ErrorCode
                                                                           : ZELTRA_REMOTEUNKNOWN;
}

void WriteErrorFields(TMessageWriter& writer, const TWireErrorFields& fields, int64_t peerVersion) {
    for (const std::string* text :
         {&fields.UserName, &fields.DatabaseName, &fields.TableName, &fields.FieldName, &fields.IndexName,
          &fields.Message, &fields.ProcedureName, &fields.EventName})
        writer.WriteText(*text);
    // An older peer does not expect the position, so it is left out rather than sent as zeros,
    // which would be taken for whatever is read next.
    if (peerVersion >= wire_version::kErrorPosition) {
        writer.WriteValue<int32_t>(fields.Line);
        writer.WriteValue<int32_t>(fields.Column);
    }
}

TWireErrorFields ReadErrorFields(TMessageReader& reader, int64_t serverVersion) {
    TWireErrorFields fields;
    for (std::string* text : {&fields.UserName, &fields.DatabaseName, &fields.TableName, &fields.FieldName,
                              &fields.IndexName, &fields.Message, &fields.ProcedureName, &fields.EventName})
        *text = reader.ReadShortString();
    // Mirrors the test in WriteErrorFields: reading these from an older server would consume
    // values that are not the position, or run past the end.
    if (serverVersion >= wire_version::kErrorPosition) {
        fields.Line = reader.ReadValue<int32_t>();
        fields.Column = reader.ReadValue<int32_t>();
    }
    return fields;
}

// The way back from ErrorFieldsOf, except that the table name stays in its reduced form: the
// folder and extension dropped before sending are not recovered.
TErrorContext ErrorContextOf(const TWireErrorFields& fields, std::string_view remoteName) {
    return TErrorContext{.RemoteName = remoteName,
                         .UserName = fields.UserName,
                         .DatabaseName = fields.DatabaseName,
                         .TableName = fields.TableName,
                         .FieldName = fields.FieldName,
                         .IndexName = fields.IndexName,
                         .Detail = fields.Message,
                         .ProcedureName = fields.ProcedureName,
                         .EventName = fields.EventName,
                         .Line = fields.Line,
                         .Column = fields.Column};
}

}  // namespace zeltra
