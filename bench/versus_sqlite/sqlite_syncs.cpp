/*
 * Counts the syncs of SQLite's files by laying a thin file system over the default one.
 * CountedOpen lets the real file system open a file, then swaps the file's method table for a copy
 * whose xSync is CountedSync, which adds to a shared counter and passes the call on.
 * CountSqliteSyncs has to run before the connections to be counted are opened, since a file
 * already open keeps its own table.
 */
#include "versus_sqlite/sqlite_syncs.h"

#include <sqlite3.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace zeltra::versus {

namespace {

std::atomic<int64_t> syncs{0};

// A file's own methods with its sync counted; the file keeps its own
// structure, only its method table is this one.
struct TCountedMethods {
    // Has to stay the first member: SQLite is given a pointer to it, and CountedSync casts that
    // pointer back to the whole structure to reach Real.
    sqlite3_io_methods Methods;
    const sqlite3_io_methods* Real;
};

int CountedSync(sqlite3_file* file, int flags) {
    // Counted before the real sync runs, so a sync that fails counts too.
    ++syncs;
    return reinterpret_cast<const TCountedMethods*>(file->pMethods)->Real->xSync(file, flags);
}

// One counted table per method table of the real file system.
const sqlite3_io_methods* Counted(const sqlite3_io_methods* real) {
    static std::mutex guard;
    // Entries stay until the process ends and are held by pointer, so a table's address stays
    // valid for open files while the map grows.
    static std::map<const sqlite3_io_methods*, std::unique_ptr<TCountedMethods>> tables;
    const std::lock_guard lock(guard);
    std::unique_ptr<TCountedMethods>& counted = tables[real];
    if (!counted) {
        counted = std::make_unique<TCountedMethods>(TCountedMethods{*real, real});
        counted->Methods.xSync = CountedSync;
    }
    return &counted->Methods;
}

sqlite3_vfs* realVfs = nullptr;

int CountedOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    const int code = realVfs->xOpen(realVfs, name, file, flags, outFlags);
    // A failed open may still leave a method table, through which SQLite then closes the file, so
    // the test is on the pointer and not on the code.
    if (file->pMethods != nullptr) file->pMethods = Counted(file->pMethods);
    return code;
}

}  // namespace

void CountSqliteSyncs() {
    // Static because SQLite keeps the pointer it is given at registration.
    static sqlite3_vfs counting;
    if (realVfs != nullptr) return;
    realVfs = sqlite3_vfs_find(nullptr);
    if (realVfs == nullptr) throw std::runtime_error("SQLite has no default file system");
    counting = *realVfs;
    counting.zName = "counting-syncs";
    counting.pNext = nullptr;
    counting.xOpen = CountedOpen;
    if (sqlite3_vfs_register(&counting, 1) != SQLITE_OK)
        throw std::runtime_error("SQLite refused the counting file system");
}

int64_t SqliteSyncs() {
    return syncs.load();
}

}  // namespace zeltra::versus
