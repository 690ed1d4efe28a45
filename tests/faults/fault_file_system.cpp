/*
 * Wraps another file system so that tests can make a chosen call fail, or lose unflushed data as a
 * power cut would. A call on a handle is first refused if a crash killed that handle, then goes
 * through Judge, which may run a waiting action, count the call and pick a verdict; only then does
 * it reach inner_. Write and Truncate save the old bytes under the file's native path beforehand,
 * a good Flush drops those records, and the crash functions play them back through Revert. One
 * mutex guards this shared state, and waiting actions run while it is held. The free functions at
 * the end repeat an operation with the fault one step later each time, until a run gets through
 * without meeting it.
 */
#include "faults/fault_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <utility>

#include "platform/os/file_names.h"

namespace faults {

namespace {

// Far more steps than any operation under test takes.
constexpr uint32_t kMaxSteps = 100000;

// A failed fstat counts as an empty file, so SaveBeforeChange then finds no old bytes to save.
int64_t SizeOf(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// The unit a disk writes whole.
constexpr int64_t kSectorSize = 512;

// Calls part(from, to, sector) for the piece of [offset, offset + length) in each sector it touches.
template <typename Part>
void ForEachSectorPart(int64_t offset, int64_t length, Part&& part) {
    // Offset 500 with length 600 gives [500, 512) in sector 0, [512, 1024) in sector 1 and [1024,
    // 1100) in sector 2. A length of zero or less gives no call.
    for (int64_t from = offset; from < offset + length;) {
        const int64_t sector = from / kSectorSize;
        const int64_t to = std::min(offset + length, (sector + 1) * kSectorSize);
        part(from, to, sector);
        from = to;
    }
}

}  // namespace

void TFaultFileSystem::Arm(const TFault& fault, uint32_t step) {
    std::lock_guard lock(mutex_);
    // Arming resets only the fault's own state. Undo records, dead handles and a waiting
    // before-action carry over, so a test can write first and arm later. The list of flushes is
    // emptied because its Step values refer to count_, which restarts here.
    armed_ = true;
    fault_ = fault;
    step_ = step;
    count_ = 0;
    fired_ = false;
    flushesMade_.clear();
}

void TFaultFileSystem::Disarm() {
    std::lock_guard lock(mutex_);
    // fired_ and count_ are left alone, so Fired and Steps still answer for the run just ended.
    armed_ = false;
}

bool TFaultFileSystem::Fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
}

uint32_t TFaultFileSystem::Steps() const {
    std::lock_guard lock(mutex_);
    return count_;
}

TFaultFileSystem::TVerdict TFaultFileSystem::Judge(TFileOp op) {
    // This comes before the armed check, so actions also run while no fault is armed. Only calls
    // of the matching kind count down: with nth = 3 the first two leave 2 and 1, and the third
    // reaches 0 and runs the action. The caller holds mutex_, which is not recursive, so an action
    // that called back in would lock it twice.
    if (before_ && op == beforeOp_ && --beforeCalls_ == 0) {
        if (beforeEach_) {
            // Back to 1, so that the next call of this kind reaches 0 again.
            beforeCalls_ = 1;
            before_();
        } else {
            // Emptying before_ ahead of the call makes the action run once; afterwards the empty
            // function stops the countdown above.
            std::exchange(before_, nullptr)();
        }
    }
    // Calls of other kinds are not counted, so a step number means the same call however many
    // seeks or locks lie between.
    if (!armed_ || (fault_.Ops & static_cast<TFileOps>(op)) == 0) return TVerdict::Pass;
    ++count_;
    // Must come before the comparison with step_, which count_ has passed by now. With step 3 and
    // FailsAfter, calls 1 and 2 pass, call 3 meets the fault, and call 4 and later ones fail, even
    // when call 3 was only short.
    if (fired_ && fault_.FailsAfter) return TVerdict::Fail;
    if (count_ != step_) return TVerdict::Pass;
    fired_ = true;
    // Only a read or a write can be short; a Short fault on another kind of call fails outright.
    bool transfer = op == TFileOp::Read || op == TFileOp::Write;
    return fault_.Short && transfer ? TVerdict::Short : TVerdict::Fail;
}

void TFaultFileSystem::BeforeNth(TFileOp op, uint32_t nth, std::function<void()> action) {
    SetBefore(op, nth, std::move(action), false);
}

void TFaultFileSystem::BeforeEach(TFileOp op, std::function<void()> action) {
    SetBefore(op, 1, std::move(action), true);
}

void TFaultFileSystem::SetBefore(TFileOp op, uint32_t nth, std::function<void()> action, bool each) {
    std::lock_guard lock(mutex_);
    // There is a single slot: a new action replaces one still waiting, whatever kind of call that
    // one was for.
    beforeOp_ = op;
    beforeCalls_ = nth;
    before_ = std::move(action);
    beforeEach_ = each;
}

void TFaultFileSystem::Crash() {
    // An empty TKeptPart means that nothing is kept; Revert tests for it before calling.
    CrashKeepingParts([](const std::string&, const TUnflushed&) { return TKeptPart{}; });
}

void TFaultFileSystem::CrashKeeping(const TKeptWrite& keep) {
    // The answer ignores the sector, so a write is kept or undone whole. Truncations have Written
    // == 0 and are always undone. The captured references hold because CrashKeepingParts uses each
    // chooser at once, while the map entry it came from still exists.
    CrashKeepingParts([&keep](const std::string& path, const TUnflushed& unflushed) -> TKeptPart {
        return [&keep, &path, &unflushed](std::size_t change, int64_t) {
            const TUndo& undo = unflushed.Undo[change];
            return undo.Written > 0 && keep(path, undo.Offset);
        };
    });
}

void TFaultFileSystem::CrashKeepingSectors(uint32_t seed) {
    CrashKeepingParts([seed](const std::string& path, const TUnflushed& unflushed) -> TKeptPart {
        // By the file's name, not its folder's: a test's temporary folder
        // must not change what a seed keeps.
        const std::string name = std::filesystem::path(path).filename();
        // Each file has its own generator, so its outcome does not depend on how many other files
        // have unflushed changes or in which order they are visited.
        std::mt19937 chooser(seed ^ static_cast<uint32_t>(std::hash<std::string>{}(name)));
        // Half the time the disk wrote the file's queue in order up to a
        // point: a torn sector is then rare, but a journal's image without
        // its clear is not.
        if (chooser() % 2 == 0) {
            // Both bounds are included: with 3 changes the result is 0 to 3, where 0 loses
            // everything, 2 keeps changes 0 and 1, and 3 keeps them all.
            const std::size_t written =
                std::uniform_int_distribution<std::size_t>(0, unflushed.Undo.size())(chooser);
            return [written](std::size_t change, int64_t) { return change < written; };
        }
        // A change that spans several sectors is listed under each of them, so it can survive in
        // one and be lost in the next: a torn write. The ordered map also fixes the order of the
        // random draws below, which keeps a seed repeatable.
        std::map<int64_t, std::vector<std::size_t>> changesBySector;  // oldest first
        for (std::size_t change = 0; change < unflushed.Undo.size(); ++change) {
            const TUndo& undo = unflushed.Undo[change];
            ForEachSectorPart(undo.Offset, undo.Length(), [&](int64_t, int64_t, int64_t sector) {
                changesBySector[sector].push_back(change);
            });
        }
        // The returned function outlives this lambda, so it shares ownership of the set; copies of
        // the function then do not copy the set.
        auto kept = std::make_shared<std::set<std::pair<std::size_t, int64_t>>>();
        for (const auto& [sector, changes] : changesBySector) {
            // If changes 0, 3 and 5 touched a sector and count is 2, it keeps 0 and 3 and loses 5.
            // Keeping a first run of them means that no kept change lies over an undone one in the
            // same sector, so putting old bytes back cannot damage a kept part.
            const std::size_t count = std::uniform_int_distribution<std::size_t>(0, changes.size())(chooser);
            for (std::size_t n = 0; n < count; ++n) kept->emplace(changes[n], sector);
        }
        return [kept](std::size_t change, int64_t sector) { return kept->count({change, sector}) != 0; };
    });
}

void TFaultFileSystem::CrashKeepingParts(
    const std::function<TKeptPart(const std::string&, const TUnflushed&)>& choose) {
    std::lock_guard lock(mutex_);
    // Files are put back before the records are cleared, since the choosers refer to those
    // records. The handles are only marked dead, not closed: inner_ still holds them, so the test
    // has to call Close on them.
    for (const auto& [path, unflushed] : unflushed_) Revert(path, unflushed, choose(path, unflushed));
    unflushed_.clear();
    for (const auto& [handle, path] : paths_) crashed_.insert(handle);
}

std::vector<TFaultFileSystem::TFlushMade> TFaultFileSystem::FlushesMade() const {
    std::lock_guard lock(mutex_);
    return flushesMade_;
}

void TFaultFileSystem::Revert(const std::string& path, const TUnflushed& unflushed, const TKeptPart& kept) {
    // Straight to the disk: the loss is the machine's, not a caller's, and
    // share modes or locks of the handles do not apply to it.
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    // An empty function counts as keeping nothing; calling it would throw.
    const auto isKept = [&kept](std::size_t change, int64_t sector) { return kept && kept(change, sector); };
    // Newest first: each part not kept gets back what lay there before its
    // change, nothing (zeros) past the end the file had then.
    for (std::size_t change = unflushed.Undo.size(); change-- > 0;) {
        // Going backwards matters where changes overlap: the newer record holds bytes the older
        // change wrote, and the older record must have the last word to bring back the flushed
        // contents.
        const TUndo& undo = unflushed.Undo[change];
        // Where the old contents ended within this change. A write of 100 bytes at 450 in a
        // 500-byte file saved 50 bytes, so oldEnd is 500: the part [450, 512) gets those 50 bytes
        // and 12 zeros, and [512, 550) gets only zeros.
        const int64_t oldEnd = undo.Offset + static_cast<int64_t>(undo.Bytes.size());
        ForEachSectorPart(undo.Offset, undo.Length(), [&](int64_t from, int64_t to, int64_t sector) {
            if (isKept(change, sector)) return;
            std::string bytes(static_cast<std::size_t>(to - from), '\0');
            if (from < oldEnd)
                bytes.replace(0, static_cast<std::size_t>(std::min(to, oldEnd) - from),
                              undo.Bytes.substr(static_cast<std::size_t>(from - undo.Offset),
                                                static_cast<std::size_t>(std::min(to, oldEnd) - from)));
            // This may leave the file longer than it should be; the ftruncate at the end sets the
            // final length.
            EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), from), static_cast<ssize_t>(bytes.size()));
        });
    }
    // Oldest first: a write kept in part reaches as far as its parts kept;
    // a truncation counts when kept in every sector it cut.
    int64_t size = unflushed.FlushedSize;
    // Example: 1000 bytes were flushed, then 600 written at 900. If only sector 1 of that write is
    // kept, its kept end is 1024 and so is the size. A later truncation at 700 brings the size
    // down to 700 if it is kept in both sectors it cut, and otherwise leaves 1024.
    for (std::size_t change = 0; change < unflushed.Undo.size(); ++change) {
        const TUndo& undo = unflushed.Undo[change];
        int64_t keptEnd = 0;
        bool whole = true;
        ForEachSectorPart(undo.Offset, undo.Length(), [&](int64_t, int64_t to, int64_t sector) {
            if (isKept(change, sector))
                keptEnd = std::max(keptEnd, to);
            else
                whole = false;
        });
        if (undo.Written > 0)
            size = std::max(size, keptEnd);
        else if (whole)
            size = std::min(size, undo.Offset);
    }
    // Cuts off what undone writes left past the computed size, or lengthens the file with zeros if
    // it is shorter.
    EXPECT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

// Must run before inner_ makes the change, while the old bytes and the old size are still there to
// read.
void TFaultFileSystem::SaveBeforeChange(os::TOSFileHandle handle, int64_t offset, int64_t length,
                                        bool write) {
    auto path = paths_.find(handle);
    if (path == paths_.end()) return;
    int64_t size = SizeOf(handle);
    // try_emplace stores the size only for the first change since the last flush, when it is still
    // the flushed size. Later changes find the entry and leave FlushedSize alone.
    TUnflushed& unflushed = unflushed_.try_emplace(path->second, TUnflushed{size, {}}).first->second;
    // Only bytes that exist can be saved. In a 500-byte file, offset 450 with length 100 saves 50
    // bytes; at offset 600 the difference is negative and is raised to 0.
    int64_t end = std::min(size, offset + length);
    std::string bytes(static_cast<std::size_t>(std::max<int64_t>(end - offset, 0)), '\0');
    // pread leaves the handle's position where it is, and the write or truncation that follows
    // depends on that position.
    ssize_t n = bytes.empty() ? 0 : pread(handle, bytes.data(), bytes.size(), offset);
    bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    // A write past the end is noted too, with nothing to put back: a crash
    // that keeps it must not cut it off.
    if (bytes.empty() && !write) return;
    // A Written of 0 marks a truncation; Length() then falls back on the number of bytes saved.
    unflushed.Undo.push_back({offset, std::move(bytes), write ? length : 0});
}

void TFaultFileSystem::Track(os::TOSFileHandle handle, std::string_view fileName) {
    // The resolved name is the key that undo records use, so two handles opened on one name share
    // one set of records.
    paths_[handle] = os::ResolveOSFileName(fileName);
    // The system reuses handle numbers, and a new file must not inherit the dead mark of an old
    // handle.
    crashed_.erase(handle);
}

os::TOSResult<bool> TFaultFileSystem::ReadOnlyAttribute(std::string_view fileName) {
    {
        // The lock covers only the log and is released before inner_ is asked. The question does
        // not go through Judge, so it is neither a step nor a point where a fault can strike.
        std::lock_guard lock(mutex_);
        attributeQuestions_.emplace_back(fileName);
    }
    return inner_.ReadOnlyAttribute(fileName);
}

std::vector<std::string> TFaultFileSystem::AttributeQuestions() const {
    std::lock_guard lock(mutex_);
    return attributeQuestions_;
}

std::vector<std::string> TFaultFileSystem::ExistsQuestions() const {
    std::lock_guard lock(mutex_);
    return existsQuestions_;
}

bool TFaultFileSystem::Exists(std::string_view fileName) {
    {
        std::lock_guard lock(mutex_);
        existsQuestions_.emplace_back(fileName);
    }
    return inner_.Exists(fileName);
}

bool TFaultFileSystem::SameDirectory(std::string_view first, std::string_view second) {
    return inner_.SameDirectory(first, second);
}

os::TOSResult<os::TOSFileHandle> TFaultFileSystem::Open(std::string_view fileName, bool readOnly,
                                                        bool exclusive) {
    std::lock_guard lock(mutex_);
    // The verdict comes before the real call, so a faulty open leaves no handle behind that would
    // need closing.
    if (Judge(TFileOp::Open) != TVerdict::Pass) return fault_.Error;
    os::TOSResult<os::TOSFileHandle> handle = inner_.Open(fileName, readOnly, exclusive);
    if (handle) Track(handle.Value(), fileName);
    return handle;
}

os::TOSResult<os::TOpenedFile> TFaultFileSystem::OpenWithAttribute(std::string_view fileName, bool readOnly,
                                                                   bool exclusive, bool refuseLink) {
    std::lock_guard lock(mutex_);
    if (Judge(TFileOp::Open) != TVerdict::Pass) return fault_.Error;
    os::TOSResult<os::TOpenedFile> opened =
        inner_.OpenWithAttribute(fileName, readOnly, exclusive, refuseLink);
    if (opened) Track(opened.Value().Handle, fileName);
    return opened;
}

os::TOSResult<os::TOSFileHandle> TFaultFileSystem::Create(std::string_view fileName, os::TCreateMode mode) {
    std::lock_guard lock(mutex_);
    if (Judge(TFileOp::Create) != TVerdict::Pass) return fault_.Error;
    os::TOSResult<os::TOSFileHandle> handle = inner_.Create(fileName, mode);
    if (handle) {
        Track(handle.Value(), fileName);
        // Undo records of an earlier file under this name would otherwise put its bytes into the
        // new one at the next crash.
        unflushed_.erase(paths_[handle.Value()]);
    }
    return handle;
}

os::TOSStatus TFaultFileSystem::Close(os::TOSFileHandle handle) {
    std::lock_guard lock(mutex_);
    // A dead handle skips Judge: closing it after a crash is not a step and cannot meet the fault.
    // Closing is no flush either, so the undo records stay under the path and a later crash still
    // undoes those writes.
    if (!Dead(handle) && Judge(TFileOp::Close) != TVerdict::Pass) return fault_.Error;
    os::TOSStatus closed = inner_.Close(handle);
    if (closed) {
        paths_.erase(handle);
        crashed_.erase(handle);
    }
    return closed;
}

os::TOSStatus TFaultFileSystem::Delete(std::string_view fileName) {
    std::lock_guard lock(mutex_);
    if (Judge(TFileOp::Delete) != TVerdict::Pass) return fault_.Error;
    std::string path = os::ResolveOSFileName(fileName);
    os::TOSStatus deleted = inner_.Delete(fileName);
    // Records left behind could be applied to a later file of the same name.
    if (deleted) unflushed_.erase(path);
    return deleted;
}

os::TOSStatus TFaultFileSystem::DeleteHeld(os::TOSFileHandle handle, std::string_view fileName) {
    std::lock_guard lock(mutex_);
    // Dead handles are refused before Judge, so calls on them do not count as steps or set off a
    // waiting action. The other calls that take a handle, except Close, do the same.
    if (Dead(handle)) return os::TOSError::IOFailure;
    if (Judge(TFileOp::Delete) != TVerdict::Pass) return fault_.Error;
    std::string path = os::ResolveOSFileName(fileName);
    os::TOSStatus deleted = inner_.DeleteHeld(handle, fileName);
    if (deleted) unflushed_.erase(path);
    return deleted;
}

os::TOSStatus TFaultFileSystem::Rename(std::string_view oldName, std::string_view newName) {
    std::lock_guard lock(mutex_);
    if (Judge(TFileOp::Rename) != TVerdict::Pass) return fault_.Error;
    std::string from = os::ResolveOSFileName(oldName);
    os::TOSStatus renamed = inner_.Rename(oldName, newName);
    if (renamed) {
        std::string to = os::ResolveOSFileName(newName);
        // The result is empty when the file has no unflushed changes. Otherwise the entry can get
        // a new key without copying the saved bytes.
        if (auto moved = unflushed_.extract(from)) {
            moved.key() = to;
            unflushed_.insert(std::move(moved));
        }
        // Handles opened under the old name still reach the same file, so their later writes and
        // flushes must be filed under the new path.
        for (auto& [handle, path] : paths_) {
            if (path == from) path = to;
        }
    }
    return renamed;
}

os::TOSStatus TFaultFileSystem::Lock(os::TOSFileHandle handle, int64_t offset, int64_t length) {
    std::lock_guard lock(mutex_);
    if (Dead(handle)) return os::TOSError::IOFailure;
    if (Judge(TFileOp::Lock) != TVerdict::Pass) return fault_.Error;
    return inner_.Lock(handle, offset, length);
}

os::TOSStatus TFaultFileSystem::Unlock(os::TOSFileHandle handle, int64_t offset, int64_t length) {
    std::lock_guard lock(mutex_);
    if (Dead(handle)) return os::TOSError::IOFailure;
    if (Judge(TFileOp::Unlock) != TVerdict::Pass) return fault_.Error;
    return inner_.Unlock(handle, offset, length);
}

os::TOSStatus TFaultFileSystem::LockBytes(os::TOSFileHandle handle, int64_t offset, int64_t count) {
    std::lock_guard lock(mutex_);
    if (Dead(handle)) return os::TOSError::IOFailure;
    if (Judge(TFileOp::Lock) != TVerdict::Pass) return fault_.Error;
    return inner_.LockBytes(handle, offset, count);
}

os::TBytesReleased TFaultFileSystem::UnlockBytes(os::TOSFileHandle handle, std::span<const int64_t> offsets) {
    std::lock_guard lock(mutex_);
    if (Dead(handle)) return {.Status = os::TOSError::IOFailure};
    if (Judge(TFileOp::Unlock) != TVerdict::Pass) return {.Status = fault_.Error};
    return inner_.UnlockBytes(handle, offsets);
}

os::TOSResult<int64_t> TFaultFileSystem::Seek(os::TOSFileHandle handle, int32_t origin, int64_t offset) {
    std::lock_guard lock(mutex_);
    if (Dead(handle)) return os::TOSError::IOFailure;
    if (Judge(TFileOp::Seek) != TVerdict::Pass) return fault_.Error;
    return inner_.Seek(handle, origin, offset);
}

os::TOSResult<int64_t> TFaultFileSystem::Size(os::TOSFileHandle handle) {
    std::lock_guard lock(mutex_);
    if (Dead(handle)) return os::TOSError::IOFailure;
    if (Judge(TFileOp::Seek) != TVerdict::Pass) return fault_.Error;
    return inner_.Size(handle);
}

uint32_t TFaultFileSystem::ReadsOf(std::string_view fileName) const {
    std::lock_guard lock(mutex_);
    const auto found = reads_.find(fileName);
    return found == reads_.end() ? 0 : found->second;
}

os::TOSResult<int32_t> TFaultFileSystem::Read(os::TOSFileHandle handle, void* buffer, int32_t count) {
    std::lock_guard lock(mutex_);
    if (Dead(handle)) return os::TOSError::IOFailure;
    // Counted ahead of the verdict, so reads that the fault fails are included. For /tmp/a/x.db
    // the key is x.db; a path without a slash is used whole, because npos + 1 wraps to 0.
    if (const auto path = paths_.find(handle); path != paths_.end())
        ++reads_[path->second.substr(path->second.find_last_of('/') + 1)];
    switch (Judge(TFileOp::Read)) {
        case TVerdict::Fail:
            return fault_.Error;
        case TVerdict::Short: {
            // Half, rounded down but at least one byte: 7 becomes 3, and 1 stays 1.
            int32_t part = std::max(count / 2, 1);
            // When fewer than part bytes come back, fired_ is cleared. count_ has already reached
            // step_, so the fault does not strike later in the same run, and ForEachFaultStep
            // takes that run as one without a fault.
            os::TOSResult<int32_t> n = inner_.Read(handle, buffer, part);
            // At the end of the file nothing was cut short: the fault did not happen.
            if (n && n.Value() < part) fired_ = false;
            return n;
        }
        case TVerdict::Pass:
            break;
    }
    return inner_.Read(handle, buffer, count);
}

os::TOSResult<int32_t> TFaultFileSystem::Write(os::TOSFileHandle handle, const void* buffer, int32_t count) {
    std::lock_guard lock(mutex_);
    if (Dead(handle)) return os::TOSError::IOFailure;
    TVerdict verdict = Judge(TFileOp::Write);
    if (verdict == TVerdict::Fail) return fault_.Error;
    // Shortened before the old bytes are saved, so that the undo record covers just what is about
    // to be written.
    if (verdict == TVerdict::Short) count = std::max(count / 2, 1);
    // The write goes to the handle's current position, which has to be read before inner_ moves
    // it. If it cannot be read, the write still goes ahead, but without an undo record.
    off_t position = lseek(handle, 0, SEEK_CUR);
    if (position >= 0) SaveBeforeChange(handle, position, count, true);
    return inner_.Write(handle, buffer, count);
}

os::TOSStatus TFaultFileSystem::Truncate(os::TOSFileHandle handle) {
    std::lock_guard lock(mutex_);
    if (Dead(handle)) return os::TOSError::IOFailure;
    if (Judge(TFileOp::Truncate) != TVerdict::Pass) return fault_.Error;
    off_t position = lseek(handle, 0, SEEK_CUR);
    // The file is cut at the current position: with 1000 bytes and position 300, [300, 1000) is
    // saved. At or past the end there is nothing to save and no record is added, but the flushed
    // size is still noted.
    if (position >= 0) SaveBeforeChange(handle, position, SizeOf(handle) - position, false);
    return inner_.Truncate(handle);
}

os::TOSStatus TFaultFileSystem::Flush(os::TOSFileHandle handle) {
    std::lock_guard lock(mutex_);
    if (Dead(handle)) return os::TOSError::IOFailure;
    if (Judge(TFileOp::Flush) != TVerdict::Pass) {
        auto path = paths_.find(handle);
        // Without DropsUnflushed the records stay: the writes remain readable, a later good flush
        // makes them durable, and a crash undoes them. With it they are taken out and undone now,
        // and the handle stays usable, unlike after a crash.
        if (fault_.DropsUnflushed && path != paths_.end()) {
            if (auto unflushed = unflushed_.extract(path->second))
                Revert(path->second, unflushed.mapped(), {});
        }
        return fault_.Error;
    }
    os::TOSStatus flushed = inner_.Flush(handle);
    if (flushed) {
        auto path = paths_.find(handle);
        if (path != paths_.end()) {
            // Records belong to the path, so a flush through one handle also settles writes made
            // through another handle on the same file.
            unflushed_.erase(path->second);
            // If Flush is among the armed kinds, count_ already includes this call.
            if (armed_) flushesMade_.push_back({count_, path->second});
        }
    }
    return flushed;
}

void TFaultFileSystem::List(std::vector<std::string>& list, std::string_view pattern, bool withExtension) {
    inner_.List(list, pattern, withExtension);
}

const std::vector<TFault>& EveryFileFault() {
    using os::TOSError;
    // The values are the name, the kinds, Short, Error and FailsAfter; those left out take the
    // defaults of TFault, so "seek fails" is a single IOFailure. The part-way entries combine
    // Short with FailsAfter: one half transfer, then an error on the next call of that kind.
    static const std::vector<TFault> faults = {
        {"open fails", Op(TFileOp::Open), false, TOSError::AccessDenied},
        {"create fails", Op(TFileOp::Create), false, TOSError::NoSpace},
        {"seek fails", Op(TFileOp::Seek)},
        {"read fails", Op(TFileOp::Read)},
        {"read is short", Op(TFileOp::Read), true},
        {"read fails part-way", Op(TFileOp::Read), true, TOSError::IOFailure, true},
        {"write fails", Op(TFileOp::Write), false, TOSError::NoSpace},
        {"write is short", Op(TFileOp::Write), true},
        {"write fails part-way", Op(TFileOp::Write), true, TOSError::NoSpace, true},
        {"truncate fails", Op(TFileOp::Truncate)},
        {"flush fails", Op(TFileOp::Flush)},
        {"lock fails", Op(TFileOp::Lock), false, TOSError::IOFailure},
        {"unlock fails", Op(TFileOp::Unlock), false, TOSError::IOFailure},
        {"delete fails", Op(TFileOp::Delete), false, TOSError::InUse},
        {"rename fails", Op(TFileOp::Rename), false, TOSError::InUse},
    };
    return faults;
}

bool MustFail(const TFault& fault, bool fired) {
    // "write is short" gives false, and "write fails part-way" gives true once it has fired. The
    // open exemption applies only when Open is the sole kind in Ops.
    return fired && (!fault.Short || fault.FailsAfter) && fault.Ops != Op(TFileOp::Open);
}

uint32_t ForEachFaultStep(TFaultFileSystem& fileSystem, const TFault& fault,
                          const std::function<void()>& attempt) {
    uint32_t met = 0;
    // If the operation makes three calls of the armed kinds, steps 1 to 3 meet the fault, step 4
    // does not, and the result is 3. The attempt runs once more than the number returned, so it
    // must set up its own starting state each time.
    for (uint32_t step = 1; step <= kMaxSteps; ++step) {
        SCOPED_TRACE(testing::Message() << fault.Name << " at step " << step);
        fileSystem.Arm(fault, step);
        attempt();
        bool fired = fileSystem.Fired();
        // Disarmed between attempts, so that calls made outside them are neither counted nor
        // failed.
        fileSystem.Disarm();
        if (!fired) return met;
        ++met;
    }
    // Reached only when every step up to kMaxSteps met the fault. The failure is recorded without
    // stopping the test, and the count is still returned.
    ADD_FAILURE() << fault.Name << ": the operation never completed without a fault";
    return met;
}

void ForEachRecoverableFaultStep(TFaultFileSystem& fileSystem,
                                 const std::function<void(const TFault& fault, uint32_t step)>& attempt) {
    for (const TFault& fault : EveryFileFault()) {
        // On a device that fails every call from then on, nothing can be put back.
        if (fault.FailsAfter) continue;
        // Restarts for each fault and grows by one per attempt, so it matches the step inside
        // ForEachFaultStep, which does not pass its own on.
        uint32_t step = 0;
        ForEachFaultStep(fileSystem, fault, [&] {
            // Undoes the arming just done by ForEachFaultStep, so that setup calls are not taken
            // for steps. If attempt never arms the fault, Fired() stays false and the loop ends
            // after that attempt.
            fileSystem.Disarm();
            attempt(fault, ++step);
        });
    }
}

}  // namespace faults
