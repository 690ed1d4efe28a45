/*
 * Builds the callback records that long engine operations call, each pairing a lambda with the
 * connection thread as its untyped data. When the engine calls one, the lambda turns the data back
 * into the thread, sends the message through it and, where the engine expects a decision, writes
 * the client's answer into the reference parameters. The records hold a plain pointer, so the
 * thread must outlive the operation.
 */
#include "engine/server/connections/thread_callbacks.h"

#include <string>

#include "engine/foundation/core/engine_error.h"

namespace zeltra {
namespace {

TBaseThread& ThreadOf(void* data) {
    // The cast is valid because each record here stores the address of a TBaseThread; a pointer to
    // another type in Data would break it.
    return *static_cast<TBaseThread*>(data);
}

// The client's messages take 16 bits; a percentage from 0 to 100 fits unchanged.
int16_t PercentOf(int32_t percent) {
    return static_cast<int16_t>(percent);
}

}  // namespace

TProgressCallback ProgressToClient(TBaseThread& thread, bool asked) {
    if (!asked) return {};
    return {.Code = [](void* data, int32_t percent) { ThreadOf(data).ProgressCallback(PercentOf(percent)); },
            .Data = &thread};
}

TSteppedProgressCallback SteppedProgressToClient(TBaseThread& thread, bool asked) {
    if (!asked) return {};
    return {.Code = [](void* data, const std::string& step,
                       int32_t percent) { ThreadOf(data).SteppedProgressCallback(step, PercentOf(percent)); },
            .Data = &thread};
}

TLogMessageCallback LogMessageToClient(TBaseThread& thread, bool asked) {
    if (!asked) return {};
    return {.Code = [](void* data, const std::string& text) { ThreadOf(data).LogMessageCallback(text); },
            .Data = &thread};
}

TDataLostCallback DataLostToClient(TBaseThread& thread, bool asked) {
    if (!asked) return {};
    // Both flags go in with their current values and come back as the client's answer.
    // DataLostCallback takes goOn before stopAsking, the reverse of this lambda's order.
    return {.Code =
                [](void* data, TDataLoss kind, const std::string& text, bool& stopAsking, bool& goOn) {
                    const TDataLostAnswer answer =
                        ThreadOf(data).DataLostCallback(static_cast<uint8_t>(kind), text, goOn, stopAsking);
                    goOn = answer.Continue;
                    stopAsking = answer.StopAsking;
                },
            .Data = &thread};
}

TQueryProgressCallback QueryProgressToClient(TBaseThread& thread, bool asked) {
    if (!asked) return {};
    return {
        .Code = [](void* data, int32_t percent,
                   bool& abort) { abort = ThreadOf(data).QueryProgressCallback(PercentOf(percent), abort); },
        .Data = &thread};
}

TRecordErrorCallback RecordErrorToClient(TBaseThread& thread, uint16_t recordSize, bool asked) {
    if (!asked) return {};
    // The record size is captured by value because the lambda runs after this function has
    // returned. A null record or old record becomes an empty span, and an exception that is not an
    // engine error is reported with code 0.
    return {.Code =
                [recordSize](void* data, int32_t /*recordNo*/, const uint8_t* record, uint8_t& action,
                             bool retrying, TStreamRecordKind kind, const std::exception& error,
                             const uint8_t* oldRecord) {
                    const auto* engineError = dynamic_cast<const EZELTRAEngineError*>(&error);
                    const std::span<const uint8_t> none;
                    action = ThreadOf(data).RecordErrorCallback(
                        record != nullptr ? std::span<const uint8_t>(record, recordSize) : none,
                        oldRecord != nullptr ? std::span<const uint8_t>(oldRecord, recordSize) : none,
                        engineError != nullptr ? engineError->ErrorCode : 0, static_cast<uint8_t>(kind),
                        retrying ? 1 : 0, error);
                },
            .Data = &thread};
}

}  // namespace zeltra
