/*
 * Turns a callback from the server into a call on the owner's event handlers, reading the fields
 * in the order they arrive. Progress and log lines only inform, while a data loss also sends the
 * handler's two decisions back through the client before the function returns.
 */
#include "engine/cursor/shared_callbacks.h"

#include "engine/wire/message_reader.h"
#include "engine/wire/wire_client.h"

namespace zeltra {

bool ServeSharedCallback(TWireClient& client, TCallbackKind kind, TMessageReader& fields,
                         const TSharedCallbackEvents& events) {
    switch (kind) {
        case TCallbackKind::SteppedProgress: {
            // Read in a statement of its own: C++ leaves the order of call arguments open, and the
            // percentage follows the text.
            const std::string step = fields.ReadText();
            events.SteppedProgress(step, fields.ReadValue<int16_t>());
            return true;
        }
        case TCallbackKind::LogMessage:
            events.LogMessage(fields.ReadText());
            return true;
        case TCallbackKind::DataLost: {
            const auto cause = static_cast<TDataLoss>(fields.ReadValue<uint8_t>());
            const std::string text = fields.ReadText();
            bool goOn = fields.ReadBool();
            bool stopAsking = fields.ReadBool();
            events.DataLost(cause, text, goOn, stopAsking);
            TMessageWriter& answer = client.BeginCallbackAnswer();
            answer.WriteBool(goOn);
            answer.WriteBool(stopAsking);
            client.SendCallbackAnswer();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace zeltra
