#pragma once
// The cursor as the storage layer sees it. A cursor's state that the storage
// operations work on (its position, index, key, range, filters and open BLOB
// buffers, and the callbacks through which it reports) lives here, so that
// storage code never includes a cursor header. The cursor proper (TDataCursor)
// derives from this class and answers the virtual functions below: the few
// services the storage layer needs from above.
//
// So far it holds what the table files need: the log callback through which
// verification and repair report, and the table read lock and read-ahead
// counts the buffered files ask for (IBufferedFileCursor).
#include <string>

#include "engine/foundation/core/safe_object.h"
#include "engine/foundation/files/buffered_file_services.h"
#include "engine/storage/session_callback.h"

namespace zeltra {

// Receives one line of text; the data value is the owner's.
using TLogMessageCallback = TSessionCallback<void(const std::string& text)>;

class TStorageCursor : public TSafeObject, public IBufferedFileCursor {
public:
    TStorageCursor() = default;

    void SetLogMessageCallback(TLogMessageCallback callback) { logMessage_ = std::move(callback); }
    // Passes one finding of a verification or repair to the owner; nothing
    // when no callback is installed.
    void DoLogMessage(const std::string& text) const {
        if (logMessage_) logMessage_(text);
    }

private:
    TLogMessageCallback logMessage_;
};

}  // namespace zeltra
