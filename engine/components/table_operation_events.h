#pragma once
// The events through which a dataset reports the long operations on whole
// tables (verify, repair, upgrade, index builds, optimisation, alteration,
// import, export, streams), and the adapters that turn a cursor's progress,
// log and data-loss callbacks into them. The table component's own
// operations and the query component's maintenance statements install the
// same adapters. An adapter fires its event only while it is assigned, and
// the operation goes on whatever the event does, except that OnDataLost may
// stop an alteration.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/storage/storage_cursor.h"

namespace dataset {
class TDataSet;
}

namespace zeltra {

// Why a restructure is about to lose a value or a record.
enum class TDataLossCause : uint8_t {
    dlUnknown,
    dlKeyViolation,
    dlValidityCheckFail,
    dlFieldDeletion,
    dlFieldConversion
};

using TSteppedProgressEvent =
    std::function<void(dataset::TDataSet& sender, const std::string& step, uint16_t percentDone)>;
using TLogEvent = std::function<void(dataset::TDataSet& sender, const std::string& logMessage)>;
using TProgressEvent = std::function<void(dataset::TDataSet& sender, uint16_t percentDone)>;
// Continue False stops the operation; StopAsking True keeps it from asking again.
using TDataLostEvent =
    std::function<void(dataset::TDataSet& sender, TDataLossCause cause, const std::string& contextInfo,
                       bool& continueOperation, bool& stopAsking)>;

class TTableOperationEvents {
public:
    explicit TTableOperationEvents(dataset::TDataSet& sender) : sender_(sender) {}
    TTableOperationEvents(const TTableOperationEvents&) = delete;
    TTableOperationEvents& operator=(const TTableOperationEvents&) = delete;

    TSteppedProgressEvent OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
    TLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
    TProgressEvent OnIndexProgress, OnOptimizeProgress, OnAlterProgress;
    TProgressEvent OnImportProgress, OnExportProgress, OnLoadFromStreamProgress, OnSaveToStreamProgress;
    // Published for forms that set it; no operation fires it.
    TProgressEvent OnCopyProgress;
    TDataLostEvent OnDataLost;

    // Cursor callbacks that fire the event the member names, with this
    // dataset as the sender.
    TSteppedProgressCallback SteppedProgressAdapter(TSteppedProgressEvent TTableOperationEvents::*event);
    TLogMessageCallback LogAdapter(TLogEvent TTableOperationEvents::*event);
    TProgressCallback ProgressAdapter(TProgressEvent TTableOperationEvents::*event);
    TDataLostCallback DataLostAdapter();

private:
    dataset::TDataSet& sender_;
};

}  // namespace zeltra
