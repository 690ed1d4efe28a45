#pragma once
// A file system for tests that fails on purpose. It passes every call on to
// another file system (the real one by default) and, once armed, makes the
// Nth call among the chosen kinds fail with a chosen error, or come back short
// (a read or write that transfers only part of what was asked). It also
// simulates a crash of the machine: every write that no flush made durable is
// undone, and the handles open at the time are dead from then on. And it
// lets a test step in just before a chosen call, as another process would.
//
// The crash model keeps an undo record per file: before a write or a
// truncation that no flush has covered yet, the bytes it replaces are saved;
// a flush forgets them, a crash puts them back and cuts the file to its size
// at the last flush. Creating, deleting and renaming a file are durable at
// once (the real file system syncs the folder).
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/os/os_file_system.h"

namespace faults {

enum class TFileOp : uint32_t {
    Open = 1u << 0,
    Create = 1u << 1,
    Close = 1u << 2,
    Delete = 1u << 3,
    Rename = 1u << 4,
    Lock = 1u << 5,
    Unlock = 1u << 6,
    Seek = 1u << 7,
    Read = 1u << 8,
    Write = 1u << 9,
    Truncate = 1u << 10,
    Flush = 1u << 11,
};
using TFileOps = uint32_t;
constexpr TFileOps operator|(TFileOp a, TFileOp b) {
    return static_cast<TFileOps>(a) | static_cast<TFileOps>(b);
}
constexpr TFileOps operator|(TFileOps a, TFileOp b) {
    return a | static_cast<TFileOps>(b);
}

struct TFault {
    const char* Name;  // for the test's trace
    TFileOps Ops;      // the calls that count as steps
    // A read or write that transfers half of what was asked (at least one
    // byte) instead of failing; the layers above must complete it.
    bool Short = false;
    os::TOSError Error = os::TOSError::IOFailure;
    // Every later call among Ops fails too, as on a device that went away;
    // after a short transfer, this makes a read or write fail part-way.
    bool FailsAfter = false;
    // A failing flush drops what was written since the file's last good
    // flush, as Linux's fdatasync may: the disk holds the file as that flush
    // left it, and the next flush succeeds without the dropped writes.
    bool DropsUnflushed = false;
};

class TFaultFileSystem final : public os::IOSFileSystem {
public:
    explicit TFaultFileSystem(os::IOSFileSystem& inner = os::RealFileSystem()) : inner_(inner) {}

    // Counting starts afresh: the step-th call (1-based) among fault.Ops is the faulty one.
    void Arm(const TFault& fault, uint32_t step);
    void Disarm();
    // Whether the armed fault has happened.
    bool Fired() const;
    // Calls among the armed kinds since Arm.
    uint32_t Steps() const;
    // Undoes every write not yet flushed; the handles open now fail every
    // call but Close from then on.
    void Crash();
    // A crash that keeps some of the unflushed writes, as a disk that wrote
    // part of its queue: those keep(native path, offset) chooses. A kept
    // write must not lie under an earlier one that is undone.
    using TKeptWrite = std::function<bool(const std::string& path, int64_t offset)>;
    void CrashKeeping(const TKeptWrite& keep);
    // A crash on a disk that writes its queue in any order: each 512-byte
    // sector of a file keeps some first of the unflushed writes to it, in
    // the order they were made (a truncation counts as a write to the
    // sectors it cut), how many chosen from seed, each file on its own:
    // for some seeds as a disk that wrote the file's writes in order up to
    // one of them, for others sector by sector.
    // A write's part not kept past the old end reads as zeros; the file's
    // size covers the parts kept, and a truncation shortens it only when
    // kept in every sector it cut.
    void CrashKeepingSectors(uint32_t seed);
    // The flushes that succeeded since Arm: the count of calls among the
    // armed kinds when each was made, and the native path of its file.
    struct TFlushMade {
        uint32_t Step;
        std::string Path;
    };
    std::vector<TFlushMade> FlushesMade() const;
    // Runs action once, just before the next call of that kind goes on: what
    // another process or the machine does meanwhile. The action must not
    // call this file system.
    void BeforeNext(TFileOp op, std::function<void()> action) { BeforeNth(op, 1, std::move(action)); }
    // The same, just before the nth call of that kind from now on (1-based).
    void BeforeNth(TFileOp op, uint32_t nth, std::function<void()> action);
    // The same, just before every call of that kind from now on: a process
    // stepped through its calls, each of them a point to stop at.
    void BeforeEach(TFileOp op, std::function<void()> action);

    // The names Exists was asked about, in order.
    std::vector<std::string> ExistsQuestions() const;
    // The names ReadOnlyAttribute was asked about, in order.
    std::vector<std::string> AttributeQuestions() const;
    // The reads made of files of that name (the last part of the path), in
    // any folder, through handles opened since this file system was installed.
    uint32_t ReadsOf(std::string_view fileName) const;

    os::TOSResult<bool> ReadOnlyAttribute(std::string_view fileName) override;
    bool Exists(std::string_view fileName) override;
    bool IsLink(std::string_view fileName) override { return inner_.IsLink(fileName); }
    bool IsSpecialFile(std::string_view fileName) override { return inner_.IsSpecialFile(fileName); }
    bool MayChangeFolder(std::string_view folder) override { return inner_.MayChangeFolder(folder); }
    bool SameDirectory(std::string_view first, std::string_view second) override;
    os::TOSResult<os::TOSFileHandle> Open(std::string_view fileName, bool readOnly, bool exclusive) override;
    // A step of the kind of Open.
    os::TOSResult<os::TOpenedFile> OpenWithAttribute(std::string_view fileName, bool readOnly, bool exclusive,
                                                     bool refuseLink) override;
    os::TOSResult<os::TOSFileHandle> Create(std::string_view fileName, os::TCreateMode mode) override;
    os::TOSStatus Close(os::TOSFileHandle handle) override;
    os::TOSStatus Delete(std::string_view fileName) override;
    // A step of the kind of Delete.
    os::TOSStatus DeleteHeld(os::TOSFileHandle handle, std::string_view fileName) override;
    os::TOSStatus Rename(std::string_view oldName, std::string_view newName) override;
    os::TOSStatus Lock(os::TOSFileHandle handle, int64_t offset, int64_t length) override;
    os::TOSStatus Unlock(os::TOSFileHandle handle, int64_t offset, int64_t length) override;
    // One step each, of the kind of Lock and Unlock: a faulty one takes or gives back nothing.
    os::TOSStatus LockBytes(os::TOSFileHandle handle, int64_t offset, int64_t count) override;
    os::TBytesReleased UnlockBytes(os::TOSFileHandle handle, std::span<const int64_t> offsets) override;
    os::TOSResult<int64_t> Seek(os::TOSFileHandle handle, int32_t origin, int64_t offset) override;
    // A step of the kind of Seek.
    os::TOSResult<int64_t> Size(os::TOSFileHandle handle) override;
    os::TOSResult<int32_t> Read(os::TOSFileHandle handle, void* buffer, int32_t count) override;
    os::TOSResult<int32_t> Write(os::TOSFileHandle handle, const void* buffer, int32_t count) override;
    os::TOSStatus Truncate(os::TOSFileHandle handle) override;
    os::TOSStatus Flush(os::TOSFileHandle handle) override;
    void List(std::vector<std::string>& list, std::string_view pattern, bool withExtension) override;

private:
    enum class TVerdict { Pass, Fail, Short };
    struct TUndo {
        int64_t Offset;
        std::string Bytes;
        int64_t Written;  // by a write; 0 for a truncation
        // The bytes the change covers: those written, or those cut.
        int64_t Length() const { return Written > 0 ? Written : static_cast<int64_t>(Bytes.size()); }
    };
    struct TUnflushed {
        int64_t FlushedSize;
        std::vector<TUndo> Undo;  // oldest first
    };

    // Counts the call and says what becomes of it; the caller holds mutex_.
    TVerdict Judge(TFileOp op);
    bool Dead(os::TOSFileHandle handle) const { return crashed_.count(handle) != 0; }
    // Saves [offset, offset + length) of the file as it is now, before a change.
    void SaveBeforeChange(os::TOSFileHandle handle, int64_t offset, int64_t length, bool write);
    // Whether a crash keeps the part of the change-th undo record (oldest
    // first) that lies in a sector.
    using TKeptPart = std::function<bool(std::size_t change, int64_t sector)>;
    void CrashKeepingParts(const std::function<TKeptPart(const std::string&, const TUnflushed&)>& choose);
    // Puts the file at path back as its last flush left it, but for the parts kept.
    static void Revert(const std::string& path, const TUnflushed& unflushed, const TKeptPart& kept);
    void Track(os::TOSFileHandle handle, std::string_view fileName);
    void SetBefore(TFileOp op, uint32_t nth, std::function<void()> action, bool each);

    os::IOSFileSystem& inner_;
    mutable std::mutex mutex_;
    bool armed_ = false;
    TFault fault_{};
    uint32_t step_ = 0;
    uint32_t count_ = 0;
    bool fired_ = false;
    std::map<os::TOSFileHandle, std::string> paths_;  // native path of each open handle
    std::map<std::string, TUnflushed> unflushed_;     // by native path
    std::set<os::TOSFileHandle> crashed_;
    std::vector<TFlushMade> flushesMade_;
    std::vector<std::string> existsQuestions_;
    std::vector<std::string> attributeQuestions_;
    std::map<std::string, uint32_t, std::less<>> reads_;  // by file name
    TFileOp beforeOp_{};
    uint32_t beforeCalls_ = 0;  // calls of that kind to come before the action runs
    std::function<void()> before_;
    bool beforeEach_ = false;
};

constexpr TFileOps Op(TFileOp op) {
    return static_cast<TFileOps>(op);
}

// A flush that fails once and drops the writes it could not make durable.
constexpr TFault kFlushDropsWrites = {"flush fails and drops the unflushed writes",
                                      Op(TFileOp::Flush),
                                      false,
                                      os::TOSError::IOFailure,
                                      false,
                                      true};

// One fault of every kind the file stack meets, each kind of call failing
// with a plausible error, transfers also coming back short and failing
// part-way.
const std::vector<TFault>& EveryFileFault();

// Whether a run that met the fault must have failed: short transfers that
// are completed above are no failure, and a refused open falls back to
// reading only (the retry is the next step).
bool MustFail(const TFault& fault, bool fired);

// Installs a file system for the process while the scope lasts.
class TFileSystemScope {
public:
    explicit TFileSystemScope(os::IOSFileSystem& fileSystem) { os::UseFileSystem(&fileSystem); }
    ~TFileSystemScope() { os::UseFileSystem(nullptr); }
    TFileSystemScope(const TFileSystemScope&) = delete;
    TFileSystemScope& operator=(const TFileSystemScope&) = delete;
};

// Runs attempt with the fault armed at step 1, 2, ... until an attempt
// completes without reaching its step; attempt asks Fired() to know what to
// expect. Returns the number of attempts that met the fault. Fails the test
// when the steps never end.
uint32_t ForEachFaultStep(TFaultFileSystem& fileSystem, const TFault& fault,
                          const std::function<void()>& attempt);

// ForEachFaultStep over every fault of EveryFileFault that leaves the device
// usable afterwards (not FailsAfter), for operations that must put things
// back after a failure. Attempt(fault, step) sets up, then arms the fault at
// Step itself (setting up may use the file system unharmed).
void ForEachRecoverableFaultStep(TFaultFileSystem& fileSystem,
                                 const std::function<void(const TFault& fault, uint32_t step)>& attempt);

}  // namespace faults
