#include "engine/storage/backup/staged_files.h"

#include <exception>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/files/engine_file.h"
#include "engine/storage/tables/staged_names.h"

namespace zeltra {

namespace {

rtl::ShortString WithSuffix(const rtl::ShortString& name, std::string_view suffix) {
    return WholeFileName(name.str() + std::string(suffix));
}

}  // namespace

rtl::ShortString WholeFileName(const std::string& name) {
    if (name.size() > rtl::ShortString::kMaxLength)
        GetDataEngine().RaiseError(
            OSErrorToEngineError(os::TOSError::NameTooLong),
            {.TableName = std::string_view(name).substr(0, rtl::ShortString::kMaxLength)});
    return name;
}

TStagedFiles::~TStagedFiles() {
    if (committed_) return;
    for (const TEntry& entry : entries_)
        if (!entry.Staging.empty()) DeleteQuietly(entry.Staging);
}

void TStagedFiles::Create(TEngineFile& file, const rtl::ShortString& finalName) {
    if (Exists(finalName)) {
        // Nobody may hold a file this set replaces: find out before writing anything.
        TEngineFile probe;
        probe.Name = finalName;
        probe.InMemory = inMemory_;
        probe.Exclusive = true;
        probe.OpenFile();
        probe.CloseFile();
    }
    TEntry entry{.Final = finalName,
                 .Staging = WithSuffix(finalName, kStagedSuffix),
                 .Aside = WithSuffix(finalName, kAsideSuffix)};
    file.Name = entry.Staging;
    file.InMemory = inMemory_;
    file.Exclusive = true;
    entries_.push_back(entry);
    file.CreateFile();
}

void TStagedFiles::Remove(const rtl::ShortString& finalName) {
    entries_.push_back({.Final = finalName, .Aside = WithSuffix(finalName, kAsideSuffix)});
}

void TStagedFiles::Commit() {
    try {
        // Left by a replacement that was cut off: an older state of the files
        // being replaced. All of it goes before the first file moves aside,
        // so that a set aside never mixes this commit's files with that one's.
        for (const TEntry& entry : entries_)
            if (Exists(entry.Aside)) Delete(entry.Aside);
        for (TEntry& entry : entries_) MoveAside(entry);
        for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
            if (entry->Staging.empty()) continue;
            Rename(entry->Staging, entry->Final);
            entry->Placed = true;
        }
    } catch (...) {
        PutBack();
        throw;
    }
    committed_ = true;
    for (const TEntry& entry : entries_)
        if (entry.MovedAside) DeleteQuietly(entry.Aside);
}

bool TStagedFiles::PutRightStopped(const rtl::ShortString& finalName) const {
    const std::string staging = finalName.str() + std::string(kStagedSuffix);
    const std::string aside = finalName.str() + std::string(kAsideSuffix);
    // A name too long to stage under was never staged.
    if (aside.size() > rtl::ShortString::kMaxLength || staging.size() > rtl::ShortString::kMaxLength)
        return false;
    bool putRight = false;
    if (!Exists(finalName) && Exists(aside)) {
        try {
            Rename(aside, finalName);
            putRight = true;
        } catch (const std::exception&) {
            // Put right by whoever comes next; the file's own open tells what is missing.
        }
    }
    for (const std::string& leftover : {staging, aside})
        putRight = (Exists(leftover) && GetDataEngine().DeleteFile(leftover, inMemory_)) || putRight;
    return putRight;
}

void TStagedFiles::MoveAside(TEntry& entry) {
    if (!Exists(entry.Final)) return;
    Rename(entry.Final, entry.Aside);
    entry.MovedAside = true;
}

void TStagedFiles::PutBack() {
    // Best effort: the error that stopped the commit is the one reported.
    // The staged files leave first, then the old ones come back, the first
    // declared last: the moves of the commit undone in the opposite order.
    for (TEntry& entry : entries_) {
        try {
            if (entry.Placed) Rename(entry.Final, entry.Staging);
            entry.Placed = false;
        } catch (...) {
        }
    }
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        try {
            if (entry->MovedAside) Rename(entry->Aside, entry->Final);
            entry->MovedAside = false;
        } catch (...) {
        }
    }
}

void TStagedFiles::Rename(const rtl::ShortString& from, const rtl::ShortString& to) const {
    TEngineFile file;
    file.Name = from;
    file.InMemory = inMemory_;
    file.RenameFile(to);
}

void TStagedFiles::Delete(const rtl::ShortString& name) const {
    TEngineFile file;
    file.Name = name;
    file.InMemory = inMemory_;
    file.DeleteFile();
}

bool TStagedFiles::Exists(const rtl::ShortString& name) const {
    return GetDataEngine().FileExists(name, inMemory_);
}

void TStagedFiles::DeleteQuietly(const rtl::ShortString& name) const {
    (void)GetDataEngine().DeleteFile(name, inMemory_);
}

}  // namespace zeltra
