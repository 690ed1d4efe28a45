/*
 * Lets clients share file objects by name, so that two opens of one name reach the same object and
 * its open count. Registry(inMemory) picks a list sorted by name, and creating, opening, closing,
 * renaming and deleting hold its Section for the whole call, so an index found by a search is
 * still right when the entry is inserted. A file on disk leaves the list at its last close, while
 * one in memory stays, closed, because the list entry is what holds its contents. Objects enter
 * the list through Insert and are destroyed when a pointer taken from Remove is dropped.
 */
#include "engine/foundation/files/file_registry.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/files/memory_file.h"
#include "engine/foundation/files/physical_file.h"
#include "engine/foundation/text/path_names.h"
#include "engine/foundation/text/pattern_match.h"
#include "engine/foundation/values/list_comparers.h"
#include "platform/os/file_names.h"
#include "platform/os/os_files.h"
#include "platform/os/system_info.h"

namespace zeltra {

namespace {

// The object starts closed and unregistered. The caller owns it until Insert takes it over, so
// returning early on an error simply destroys it.
std::unique_ptr<TBaseFile> NewFileObject(TDataEngine& engine, bool inMemory, const ShortString& name) {
    std::unique_ptr<TBaseFile> file;
    if (inMemory) {
        file = std::make_unique<TMemoryFile>(engine);
    } else {
        file = std::make_unique<TPhysicalFile>(engine);
    }
    file->Name = name;
    return file;
}

// A name the engine cannot hold whole would be cut to another file's name.
bool FitsFileName(const std::string& name) {
    return name.size() <= ShortString::kMaxLength;
}

TFileError NameTooLong() {
    return OSFailure(os::TOSError::NameTooLong);
}

// Returned when an open file, or a new name that is already registered, stands in the way.
TFileError AccessDenied() {
    return {ZELTRA_OSEACCES};
}

TFileError NotFound() {
    return {ZELTRA_OSENOENT};
}

// A created file is exclusive, so OpenFile refuses others until it is closed. Every flag is set
// again because a closed file in memory that is created anew still carries those of its last use.
void TakeCreateFlags(TBaseFile& file, os::TCreateMode mode, bool hidden) {
    file.Exclusive = true;
    file.Temporary = mode == os::TCreateMode::Temporary;
    file.CreateMode = mode;
    file.Hidden = hidden;
}

}  // namespace

// At most the first five digits of the thread number: 1234567 gives "12345", 42 gives "42".
// Threads can share a prefix, so callers still have to find a free name behind it.
std::string TempNamePrefix() {
    return std::to_string(std::abs(static_cast<int64_t>(os::GetThreadID()))).substr(0, 5);
}

// Binary search over the sorted names. On a miss, index is where the name belongs: with A, C, E
// and a search for D, lo moves to 2, E sends hi to 1, and index becomes 2. An empty list gives 0.
// The caller must hold Section for as long as it uses index.
bool TFileRegistry::Find(std::string_view name, int32_t& index) const {
    int32_t lo = 0;
    int32_t hi = Count() - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int32_t order = CompareNameKeys(At(mid).Name, name);
        if (order == 0) {
            index = mid;
            return true;
        }
        if (order < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    index = lo;
    return false;
}

// For a missing name the index is the insertion point from Find, which CreateFile passes on to
// Insert.
TFileRegistry::TLookup TFileRegistry::LookUp(std::string_view name) const {
    int32_t index = 0;
    if (!Find(name, index)) return {TState::Missing, index};
    return {At(index).OpenCount != 0 ? TState::Open : TState::Closed, index};
}

// The list is ordered by name, not address, so this has to walk it. index is left untouched when
// the pointer is not found.
bool TFileRegistry::Contains(const TBaseFile* file, int32_t& index) const {
    // By address, never through the object: a stale pointer must not be read.
    for (int32_t i = 0; i < Count(); ++i) {
        if (files_[static_cast<std::size_t>(i)].get() == file) {
            index = i;
            return true;
        }
    }
    return false;
}

// Nothing is checked here: index must come from a Find for this file's name with no change to the
// list since, or the order the binary search relies on is lost.
void TFileRegistry::Insert(int32_t index, std::unique_ptr<TBaseFile> file) {
    files_.insert(files_.begin() + index, std::move(file));
}

// The pointer is moved out before the erase so that the object survives it. RenameFile puts it
// back elsewhere; callers that ignore the result destroy the object, and pointers to it dangle
// from then on.
std::unique_ptr<TBaseFile> TFileRegistry::Remove(int32_t index) {
    std::unique_ptr<TBaseFile> file = std::move(files_[static_cast<std::size_t>(index)]);
    files_.erase(files_.begin() + index);
    return file;
}

bool TFileRegistry::HasOpenFile() {
    std::lock_guard lock(Section);
    return std::any_of(files_.begin(), files_.end(), [](const auto& file) { return file->OpenCount != 0; });
}

// Destroys every object, open or not, so pointers handed out as fileObj must no longer be used.
void TFileRegistry::Free() {
    std::lock_guard lock(Section);
    while (!files_.empty()) files_.pop_back();
}

// Takes no lock, unlike FileExists: the index means something only while the caller holds the
// registry's Section.
bool TDataEngine::FindFileObject(const ShortString& name, bool inMemory, int32_t& index) {
    return Registry(inMemory).Find(name, index);
}

bool TDataEngine::FileExists(const ShortString& name, bool inMemory) {
    TFileRegistry& registry = Registry(inMemory);
    std::lock_guard lock(registry.Section);
    int32_t index = 0;
    // A registered name counts whether open or closed; for a file in memory this is the whole
    // answer.
    if (registry.Find(name, index)) return true;
    return !inMemory && os::OSFileExists(name);
}

bool TDataEngine::SameDirectory(const ShortString& first, const ShortString& second) {
    return os::SameOSDirectory(first.view(), second.view());
}

void TDataEngine::ListFiles(bool inMemory, const ShortString& pattern, std::vector<std::string>& list,
                            bool withExtension) {
    if (!inMemory) {
        os::ListOSFiles(list, pattern, withExtension);
        return;
    }
    list.clear();
    std::lock_guard lock(memoryFiles_.Section);
    // Open and closed files are both listed, in registry order. The pattern is matched against the
    // full registered name, though the list receives names without their directory.
    for (int32_t i = 0; i < memoryFiles_.Count(); ++i) {
        const ShortString& name = memoryFiles_.At(i).Name;
        if (!WildcardMatch(name, pattern, false, "", false)) continue;
        ShortString fileName = ExtractFileName(name);
        list.push_back((withExtension ? fileName : RemoveFileExt(fileName, "")).str());
    }
}

TFileResult<int32_t> TDataEngine::CreateTempFile(const ShortString& directory, const ShortString& extension,
                                                 bool inMemory, bool hidden, ShortString& name,
                                                 TBaseFile*& fileObj) {
    std::string folder = AddPathDelimiter(directory).str();
    std::string prefix = TempNamePrefix();
    TFileRegistry& registry = Registry(inMemory);
    // CreateFile locks the same Section again below, so it has to be a recursive lock. Holding it
    // here keeps a name found free from being taken before it is created.
    std::lock_guard lock(registry.Section);
    if (inMemory) {
        int32_t index = 0;
        // Counts up until a name is free: with prefix "12345" and extension ".tmp" it tries
        // "123450.tmp", then "123451.tmp". The extension is appended as given, with no dot added.
        for (uint64_t n = 0;; ++n) {
            std::string candidate = folder + prefix + std::to_string(n) + std::string(extension.view());
            if (!FitsFileName(candidate)) return NameTooLong();
            name = candidate;
            if (!registry.Find(name, index))
                return CreateFile(name, true, os::TCreateMode::Temporary, hidden, fileObj);
        }
    }
    // The exclusive create claims the name against every other process.
    std::string claimed;
    os::TOSResult<os::TOSFileHandle> osHandle =
        os::CreateOSTempFile(folder, prefix, extension, claimed, hidden);
    if (!osHandle) return OSFailure(osHandle.Error());
    if (!FitsFileName(claimed)) {
        // Only the name was wrong: what clean-up fails leaves a stray empty file.
        (void)os::CloseOSFile(osHandle.Value());
        (void)os::DeleteOSFile(claimed);
        return NameTooLong();
    }
    auto file = std::make_unique<TPhysicalFile>(*this);
    file->Name = claimed;
    TakeCreateFlags(*file, os::TCreateMode::Temporary, hidden);
    TFileResult<int32_t> handle = file->AdoptCreatedFile(osHandle.Value());
    int32_t index = 0;
    // Find is called just for the insertion point. It has to run before the insert, as do the two
    // assignments after it, since file is empty once moved.
    registry.Find(file->Name, index);
    name = file->Name;
    fileObj = file.get();
    registry.Insert(index, std::move(file));
    return handle;
}

TFileResult<int32_t> TDataEngine::CreateFile(const ShortString& name, bool inMemory, os::TCreateMode mode,
                                             bool hidden, TBaseFile*& fileObj) {
    TFileRegistry& registry = Registry(inMemory);
    std::lock_guard lock(registry.Section);
    auto [state, index] = registry.LookUp(name);
    if (state == TFileRegistry::TState::Open) return AccessDenied();
    if (state == TFileRegistry::TState::Closed) {
        // Closed and registered: a file in memory, which keeps its contents.
        if (mode != os::TCreateMode::Replace) return OSFailure(os::TOSError::Exists);
        TBaseFile& file = registry.At(index);
        TakeCreateFlags(file, mode, hidden);
        fileObj = &file;
        // fileObj is set before the outcome is known, so a failure here leaves it pointing at the
        // registered object; the path for a new object sets it on success alone.
        return file.CreateFile();
    }
    std::unique_ptr<TBaseFile> file = NewFileObject(*this, inMemory, name);
    TakeCreateFlags(*file, mode, hidden);
    TFileResult<int32_t> result = file->CreateFile();
    // A failed create registers nothing: the new object is destroyed on return and fileObj keeps
    // its old value.
    if (!result) return result;
    fileObj = file.get();
    registry.Insert(index, std::move(file));
    return result;
}

TFileResult<int32_t> TDataEngine::OpenFile(const ShortString& name, bool inMemory, bool temporary,
                                           bool hidden, bool exclusive, bool& readOnly,
                                           bool& readOnlyAttribute, TBaseFile*& fileObj) {
    TFileRegistry& registry = Registry(inMemory);
    std::lock_guard lock(registry.Section);
    int32_t index = 0;
    bool registered = registry.Find(name, index);
    std::unique_ptr<TBaseFile> created;
    TBaseFile* file = nullptr;
    if (registered) {
        file = &registry.At(index);
        // An open file can be joined only when neither its present holders nor the newcomer want
        // it exclusively.
        if (file->OpenCount != 0 && (file->Exclusive || exclusive)) return AccessDenied();
    } else {
        // A file in memory exists nowhere but in the registry, whereas an unregistered name may
        // still be a file on disk.
        if (inMemory) return NotFound();
        created = NewFileObject(*this, false, name);
        file = created.get();
    }
    // The first opener settles these flags for everyone who joins; a later opener's temporary and
    // hidden are ignored.
    if (file->OpenCount == 0) {
        file->Exclusive = exclusive;
        file->Temporary = temporary;
        file->Hidden = hidden;
        file->ReadOnly = readOnly;
    } else if (inMemory) {
        // In memory the newcomer's own wish replaces the flag, so an earlier read-only open is not
        // carried over to it when readOnly is reported back.
        file->ReadOnly = readOnly;
    }
    TFileResult<int32_t> result = file->OpenFile();
    if (!result) return result;
    // A later opener shares the first one's handle, so a read-only handle
    // stays read-only whatever was asked.
    readOnly = readOnly || file->ReadOnly;
    readOnlyAttribute = file->ReadOnlyAttribute;
    fileObj = file;
    // Registered only after a successful open, so a failed one leaves no closed disk entry behind.
    // index still fits because the lock has been held since Find.
    if (created) registry.Insert(index, std::move(created));
    return result;
}

TFileResult<> TDataEngine::CloseFile(TBaseFile* fileObj, bool inMemory, int32_t handle) {
    TFileRegistry& registry = Registry(inMemory);
    std::lock_guard lock(registry.Section);
    int32_t index = 0;
    // Contains must come first: it proves the object is still alive before OpenCount is read. A
    // second close of a file already dropped thus gets an error.
    if (!registry.Contains(fileObj, index) || fileObj->OpenCount == 0) return NotFound();
    fileObj->CloseFile(handle);
    // Other handles are still open, so deletion and removal wait for the last close.
    if (fileObj->OpenCount != 0) return {};
    TFileResult<> deleted;
    if (fileObj->Temporary) {
        // Gone from the registry either way: nobody may reach a closed temporary file.
        deleted = fileObj->DeleteFile();
        registry.Remove(index);
    } else if (!inMemory) {
        registry.Remove(index);
    }
    return deleted;
}

TFileResult<> TDataEngine::RenameFile(const ShortString& oldName, bool inMemory, const ShortString& newName) {
    TFileRegistry& registry = Registry(inMemory);
    std::lock_guard lock(registry.Section);
    int32_t index = 0;
    // This sees registered names only; a file on disk that nobody has open is left for the rename
    // itself to run into.
    if (registry.Find(newName, index)) return AccessDenied();
    auto [state, oldIndex] = registry.LookUp(oldName);
    if (state == TFileRegistry::TState::Open) return AccessDenied();
    if (state == TFileRegistry::TState::Closed) {
        TFileResult<> result = registry.At(oldIndex).RenameFile(newName);
        if (!result) return result;
        std::unique_ptr<TBaseFile> moved = registry.Remove(oldIndex);
        // The position is searched again because the removal shifted the list. Renaming A to D
        // among A, B, C, the first search gave 3, but two entries remain and D now belongs at 2.
        registry.Find(newName, index);
        registry.Insert(index, std::move(moved));
        return {};
    }
    if (inMemory) return NotFound();
    // A disk file nobody has open needs an object just for this call, so it lives on the stack and
    // is never registered.
    TPhysicalFile transient(*this);
    transient.Name = oldName;
    return transient.RenameFile(newName);
}

TFileResult<> TDataEngine::DeleteFile(const ShortString& name, bool inMemory) {
    TFileRegistry& registry = Registry(inMemory);
    std::lock_guard lock(registry.Section);
    auto [state, index] = registry.LookUp(name);
    if (state == TFileRegistry::TState::Open) return AccessDenied();
    if (state == TFileRegistry::TState::Closed) {
        TFileResult<> result = registry.At(index).DeleteFile();
        // The entry goes even when the delete failed; the error was saved first and is still
        // returned.
        registry.Remove(index);
        return result;
    }
    if (inMemory) return NotFound();
    TPhysicalFile transient(*this);
    transient.Name = name;
    return transient.DeleteFile();
}

TFileResult<> TDataEngine::DeleteOpenFile(TBaseFile* fileObj, bool inMemory, int32_t handle) {
    TFileRegistry& registry = Registry(inMemory);
    std::lock_guard lock(registry.Section);
    int32_t index = 0;
    // Checked by address and then by handle, so a stale pointer is not followed and a handle that
    // is not this file's cannot delete it.
    if (!registry.Contains(fileObj, index) || fileObj->FindHandle(handle) < 0) return NotFound();
    // With a second handle open, deleting would pull the file from under its other user.
    if (fileObj->OpenCount != 1) return AccessDenied();
    TFileResult<> deleted = fileObj->DeleteHeldFile();
    // On failure the file is still open and registered, and closing it remains the caller's task.
    if (!deleted) return deleted;
    // Closed after the delete, so the name is not free while the file still exists under it.
    fileObj->CloseFile(handle);
    registry.Remove(index);
    return {};
}

}  // namespace zeltra
