// The server's cursor follows its client: the client moves inside records it
// already received without telling the server, so every positioned request
// carries the client's position, taken over here while the two differ.
#include "engine/cursor/data_cursor.h"

namespace zeltra {

void TDataCursor::FollowClientPosition(const uint8_t* bookmark, bool bof, bool eof) {
    if (PositionInSync) return;
    SetCrack(bof, eof);
    if (CompareBookmarks(bookmark, GetBookmark().data()) != 0) SetToBookmark(bookmark, true, false);
    PositionInSync = true;
}

}  // namespace zeltra
