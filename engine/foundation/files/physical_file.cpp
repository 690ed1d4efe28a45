/*
 * Serves the engine handles of a disk file through one operating-system handle, which the first
 * OpenFile or a CreateFile sets up and the last CloseFile gives up. position_ mirrors the system's
 * file position and falls back to -1 when a failure or a positioned write makes it doubtful.
 * Successful writes and cuts are recorded in unsynced_ with their offsets; after a failed sync,
 * syncFailed_ makes the next FlushFile replay them before it syncs. Public methods take
 * accessSection_ and call one another while holding it, so it must stay re-entrant.
 */
#include "engine/foundation/files/physical_file.h"

#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/files/engine_file.h"

namespace zeltra {

namespace {

// The failure of an operation whose own result carries no value to report.
TFileResult<> Status(const os::TOSStatus& status, uint16_t code) {
    if (status) return {};
    return OSFailureAs(code, status.Error());
}

// One piece of the unsynced writes written again at its place.
os::TOSStatus WriteAgain(os::TOSFileHandle handle, const TUnsyncedWrites::TPiece& piece) {
    if (os::TOSResult<int64_t> at = os::SeekOSFile(handle, os::soBeginning, piece.Offset); !at)
        return at.Error();
    // A piece without bytes stands for a truncation, made at the position the seek above has just
    // set.
    if (piece.Bytes.empty()) return os::TruncateOSFile(handle);
    return os::WriteOSFile(handle, piece.Bytes.data(), static_cast<int32_t>(piece.Bytes.size()));
}

}  // namespace

TPhysicalFile::~TPhysicalFile() {
    CloseOSHandle();
}

// Writes here do not keep the base's Size up to date, so the base's answer would be wrong for a
// file on disk.
TFileResult<int64_t> TPhysicalFile::GetSize() {
    std::lock_guard lock(accessSection_);
    os::TOSResult<int64_t> size = os::SizeOfOSFile(OSHandle);
    if (!size) return OSFailure(size.Error());
    return size.Value();
}

TFileResult<int32_t> TPhysicalFile::CreateFile() {
    std::lock_guard lock(accessSection_);
    os::TOSResult<os::TOSFileHandle> osHandle = os::CreateOSFile(Name, CreateMode, Hidden);
    if (!osHandle) return OSFailure(osHandle.Error());
    return AdoptCreatedFile(osHandle.Value());
}

TFileResult<int32_t> TPhysicalFile::AdoptCreatedFile(os::TOSFileHandle osHandle) {
    std::lock_guard lock(accessSection_);
    // UseOSHandle overwrites OSHandle, so a handle still held from before has to be closed first
    // or it would leak.
    CloseOSHandle();
    UseOSHandle(osHandle);
    return TBaseFile::CreateFile();
}

TFileResult<int32_t> TPhysicalFile::OpenFile() {
    std::lock_guard lock(accessSection_);
    // Later opens only add an engine handle and share what the first one got, including its
    // ReadOnly outcome.
    if (OpenCount == 0) {
        os::TOSResult<os::TOpenedFile> opened =
            os::OpenOSFileWithAttribute(Name, ReadOnly, Exclusive, Hidden);
        // A missing file is not tried again, since opening it for reading only would fail too.
        // When the second attempt also fails, its error is the one reported, and ReadOnly stays
        // false.
        if (!opened && !ReadOnly && opened.Error() != os::TOSError::NotFound) {
            opened = os::OpenOSFileWithAttribute(Name, true, Exclusive, Hidden);
            if (opened) ReadOnly = true;
        }
        if (!opened) return OSFailure(opened.Error());
        ReadOnlyAttribute = opened.Value().ReadOnlyAttribute;
        // A file carrying the read-only attribute counts as read-only even when the read/write
        // open succeeded.
        if (ReadOnlyAttribute) ReadOnly = true;
        UseOSHandle(opened.Value().Handle);
    }
    return TBaseFile::OpenFile();
}

void TPhysicalFile::CloseFile(int32_t handle) {
    std::lock_guard lock(accessSection_);
    TBaseFile::CloseFile(handle);
    // The base lowers OpenCount only for a handle it knows, so closing an unknown handle does not
    // take the system handle away from the others.
    if (OpenCount == 0) CloseOSHandle();
}

TFileResult<> TPhysicalFile::RenameFile(const ShortString& newName) {
    std::lock_guard lock(accessSection_);
    // The disk comes first: if the system refuses, Name still matches the file that later calls
    // open or delete by name.
    os::TOSStatus renamed = os::RenameOSFile(Name, newName);
    if (!renamed) return OSFailure(renamed.Error());
    return TBaseFile::RenameFile(newName);
}

TFileResult<> TPhysicalFile::DeleteFile() {
    std::lock_guard lock(accessSection_);
    os::TOSStatus deleted = os::DeleteOSFile(Name);
    if (!deleted) return OSFailure(deleted.Error());
    return {};
}

TFileResult<> TPhysicalFile::DeleteHeldFile() {
    std::lock_guard lock(accessSection_);
    os::TOSStatus deleted = os::DeleteHeldOSFile(OSHandle, Name);
    if (!deleted) return OSFailure(deleted.Error());
    return {};
}

TFileResult<int32_t> TPhysicalFile::ReadFile(int32_t handle, void* buffer, int32_t count) {
    std::lock_guard lock(accessSection_);
    if (FindHandle(handle) < 0) return UnknownHandle();
    os::TOSResult<int32_t> n = os::ReadOSFile(OSHandle, buffer, count);
    if (!n) {
        // A failed transfer may have moved the system's position by an unknown amount, so the next
        // call of Position has to ask for it.
        position_ = -1;
        return OSFailureAs(ZELTRA_READERR, n.Error());
    }
    // An unknown position must stay unknown: adding 100 bytes read to -1 would give 99, which
    // looks valid.
    if (position_ >= 0) position_ += n.Value();
    return n.Value();
}

TFileResult<int32_t> TPhysicalFile::ReadFileAt(int32_t handle, int64_t offset, void* buffer, int32_t count) {
    std::lock_guard lock(accessSection_);
    if (FindHandle(handle) < 0) return UnknownHandle();
    os::TOSResult<int32_t> n = os::ReadOSFileAt(OSHandle, offset, buffer, count);
    if (!n) return OSFailureAs(ZELTRA_READERR, n.Error());
    return n.Value();
}

TFileResult<> TPhysicalFile::WriteFile(int32_t handle, const void* buffer, int32_t count) {
    std::lock_guard lock(accessSection_);
    if (FindHandle(handle) < 0) return UnknownHandle();
    // The offset is needed before the write, because unsynced_ records where the bytes went.
    // Position also leaves position_ at 0 or above, so count can simply be added to it below.
    TFileResult<int64_t> offset = Position();
    if (!offset) return TFileError{ZELTRA_WRITEERR, offset.Error().OSCode};
    // A failed truncation must not pass for a done one.
    if (count == 0) {
        TFileResult<> cut = Status(os::TruncateOSFile(OSHandle), ZELTRA_WRITEERR);
        if (cut) unsynced_.NoteCut(offset.Value());
        return cut;
    }
    TFileResult<> written = Status(os::WriteOSFile(OSHandle, buffer, count), ZELTRA_WRITEERR);
    // Only what was written whole is written again: a failed write's unit is the writer's to write again.
    if (!written) {
        position_ = -1;
        return written;
    }
    unsynced_.NoteWrite(offset.Value(), buffer, count);
    position_ += count;
    return written;
}

TFileResult<> TPhysicalFile::WriteFileAt(int32_t handle, int64_t offset, const void* buffer, int32_t count) {
    std::lock_guard lock(accessSection_);
    // The base seeks to offset and calls WriteFile with count 0, which truncates there and records
    // the cut. Unlike a positioned write, this moves the shared position to offset.
    if (count == 0) return TBaseFile::WriteFileAt(handle, offset, buffer, count);
    if (FindHandle(handle) < 0) return UnknownHandle();
    TFileResult<> written = Status(os::WriteOSFileAt(OSHandle, offset, buffer, count), ZELTRA_WRITEERR);
    // A file system without a positioned write seeks on the shared handle.
    position_ = -1;
    if (written) unsynced_.NoteWrite(offset, buffer, count);
    return written;
}

TFileResult<> TPhysicalFile::FlushFile(int32_t handle) {
    std::lock_guard lock(accessSection_);
    if (FindHandle(handle) < 0) return UnknownHandle();
    if (syncFailed_) {
        // Returning here leaves syncFailed_ set, so the next flush starts with the rewrite again
        // and cannot report success on a bare sync.
        if (TFileResult<> rewritten = RewriteUnsynced(); !rewritten) return rewritten;
    }
    // A network drive reports writes it could not keep only here: a refused
    // flush must not pass for durable data.
    TFileResult<> synced = Status(os::FlushOSFile(OSHandle), ZELTRA_WRITEERR);
    // The recorded pieces are dropped only after a good sync. If writing A is followed by a failed
    // flush, A stays recorded; the next flush writes A again, syncs, and only then clears both the
    // flag and the record.
    syncFailed_ = !synced;
    if (synced) unsynced_.Synced();
    return synced;
}

TFileResult<> TPhysicalFile::RewriteUnsynced() {
    // Unless every byte since the last good sync can be written again, the
    // disk may lack some of them for good.
    if (!unsynced_.Complete()) return OSFailureAs(ZELTRA_WRITEERR, os::TOSError::IOFailure);
    // WriteAgain seeks on the shared handle, so the position is saved here and restored after the
    // last piece. Otherwise the next ReadFile or WriteFile would start where the replay ended.
    TFileResult<int64_t> position = Position();
    if (!position) return TFileError{ZELTRA_WRITEERR, position.Error().OSCode};
    os::TOSStatus done;
    unsynced_.ForEachPiece([&](const TUnsyncedWrites::TPiece& piece) {
        done = WriteAgain(OSHandle, piece);
        return static_cast<bool>(done);
    });
    if (!done) {
        position_ = -1;
        return OSFailureAs(ZELTRA_WRITEERR, done.Error());
    }
    os::TOSResult<int64_t> back = os::SeekOSFile(OSHandle, os::soBeginning, position.Value());
    position_ = back ? back.Value() : -1;
    if (!back) return OSFailureAs(ZELTRA_WRITEERR, back.Error());
    return {};
}

TFileResult<int64_t> TPhysicalFile::SeekFile(int32_t handle, int32_t origin, int64_t offset) {
    std::lock_guard lock(accessSection_);
    if (FindHandle(handle) < 0) return UnknownHandle();
    os::TOSResult<int64_t> position = os::SeekOSFile(OSHandle, origin, offset);
    if (!position) {
        position_ = -1;
        return OSFailure(position.Error());
    }
    // The system returns the absolute position reached, which for a seek from the current position
    // or the end differs from offset.
    position_ = position.Value();
    return position.Value();
}

// Held by the operating system, not in the base's region list. A region locked by someone else and
// a failed call both come back as false.
bool TPhysicalFile::LockRegion(int64_t offset, int64_t length) {
    std::lock_guard lock(accessSection_);
    return static_cast<bool>(os::LockOSFile(OSHandle, offset, length));
}

bool TPhysicalFile::UnlockRegion(int64_t offset, int64_t length) {
    std::lock_guard lock(accessSection_);
    return static_cast<bool>(os::UnlockOSFile(OSHandle, offset, length));
}

bool TPhysicalFile::LockBytes(int64_t offset, int64_t count) {
    std::lock_guard lock(accessSection_);
    return static_cast<bool>(os::LockOSFileBytes(OSHandle, offset, count));
}

int32_t TPhysicalFile::UnlockBytes(std::span<const int64_t> offsets) {
    std::lock_guard lock(accessSection_);
    return os::UnlockOSFileBytes(OSHandle, offsets).Released;
}

void TPhysicalFile::ForgetUnsyncedWrites() {
    std::lock_guard lock(accessSection_);
    unsynced_.Forget();
}

void TPhysicalFile::CloseOSHandle() {
    // Closing after the last flush loses nothing: what had to be durable was
    // flushed and its failure reported then.
    if (OSHandle >= 0) (void)os::CloseOSFile(OSHandle);
    // The destructor calls this again after the last CloseFile; without the reset it could close a
    // handle number that the process has since reused for another file.
    OSHandle = os::kInvalidOSFileHandle;
}

void TPhysicalFile::UseOSHandle(os::TOSFileHandle osHandle) {
    OSHandle = osHandle;
    position_ = 0;
    // Nothing is synced here. The record belongs to the previous handle, and replaying it would
    // write old bytes into the newly opened file, so it goes together with syncFailed_.
    unsynced_.Synced();
    syncFailed_ = false;
}

TFileResult<int64_t> TPhysicalFile::Position() {
    if (position_ >= 0) return position_;
    // A seek by 0 from the current position moves nothing and only reports where the handle
    // stands. If it fails, position_ stays -1 and the next call asks again.
    os::TOSResult<int64_t> position = os::SeekOSFile(OSHandle, os::soCurrent, 0);
    if (!position) return OSFailure(position.Error());
    position_ = position.Value();
    return position_;
}

void ForgetUnsyncedWrites(TEngineFile& file) {
    // FileObj is looked at only while the file is open. The cast gives null for an object of
    // another class, so such a file is passed over.
    if (auto* onDisk = dynamic_cast<TPhysicalFile*>(file.IsOpen ? file.FileObj : nullptr))
        onDisk->ForgetUnsyncedWrites();
}

}  // namespace zeltra
