#include "storage/support/test_cursor.h"

namespace zeltra::fixtures {

TTestCursor::TTestCursor() {
    SetLogMessageCallback({[this](void*, const std::string& text) { Lines.push_back(text); }, nullptr});
}

}  // namespace zeltra::fixtures
