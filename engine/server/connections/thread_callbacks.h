#pragma once
// The engine's callbacks of a long operation, routed to the client of the
// connection thread that serves it: each carries the thread as its data and
// turns into the callback message of its kind. A request routes a callback
// only when the client asked for it; an empty one sends nothing.
#include "engine/cursor/transfer/table_transfer.h"
#include "engine/server/connections/base_thread.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {

// The thread's callback when asked, else an empty one.
TProgressCallback ProgressToClient(TBaseThread& thread, bool asked);
TSteppedProgressCallback SteppedProgressToClient(TBaseThread& thread, bool asked);
TLogMessageCallback LogMessageToClient(TBaseThread& thread, bool asked);
TDataLostCallback DataLostToClient(TBaseThread& thread, bool asked);
TQueryProgressCallback QueryProgressToClient(TBaseThread& thread, bool asked);
// Records of recordSize bytes, the failing one and its image before the change.
TRecordErrorCallback RecordErrorToClient(TBaseThread& thread, uint16_t recordSize, bool asked);

}  // namespace zeltra
