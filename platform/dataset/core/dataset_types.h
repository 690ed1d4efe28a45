#pragma once
// The small types a dataset, its descendants and its data links share.
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include "platform/dataset/enum_set.h"

namespace dataset {

class TDataSet;
class TField;

// A record buffer: the bytes a dataset keeps for one record of its window.
using TRecordBuffer = uint8_t*;
// A record's bookmark as the dataset made it; empty for none.
using TBookmark = std::vector<uint8_t>;

enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };
// Where a buffer's record stands: a read record, before the first, after the
// last, or a record being inserted.
enum class TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

enum class TResyncModeFlag { rmExact, rmCenter };
using TResyncMode = TEnumSet<TResyncModeFlag>;

// What an error handler of Edit, Post or Delete asks for.
enum class TDataAction { daFail, daAbort, daRetry };

enum class TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    deConnectChange,
};

enum class TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TEnumSet<TLocateOption>;
enum class TFilterOption { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TEnumSet<TFilterOption>;

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TDataSetErrorEvent = std::function<void(TDataSet&, const std::exception&, TDataAction&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

}  // namespace dataset
