#pragma once
// One of the engine's two lists of shared file objects (files on disk, files
// of the in-memory database), sorted by name. Names compare trimmed of blanks
// and without regard to case, as the engine's file names do. The list's
// section is held for a whole registry operation, so creating, opening and
// registering a name is one step within the process; it is always taken
// before the access section of a file in it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/files/shared_file.h"

namespace zeltra {

// The first five digits of the calling thread's id: temporary names of one
// thread start alike, so threads rarely probe each other's names.
std::string TempNamePrefix();

class TFileRegistry {
public:
    // Binary search; index is the position found or the insertion point. The
    // caller holds Section.
    bool Find(std::string_view name, int32_t& index) const;
    enum class TState { Missing, Open, Closed };
    struct TLookup {
        TState State;
        int32_t Index;  // as Find gives it
    };
    // Find, telling a registered file that is open from one that is not.
    TLookup LookUp(std::string_view name) const;
    // True when file itself is registered; index is its position.
    bool Contains(const TBaseFile* file, int32_t& index) const;
    void Insert(int32_t index, std::unique_ptr<TBaseFile> file);
    std::unique_ptr<TBaseFile> Remove(int32_t index);
    TBaseFile& At(int32_t index) const { return *files_[static_cast<std::size_t>(index)]; }
    int32_t Count() const { return static_cast<int32_t>(files_.size()); }
    bool HasOpenFile();
    void Free();

    std::recursive_mutex Section;

private:
    std::vector<std::unique_ptr<TBaseFile>> files_;
};

}  // namespace zeltra
