#pragma once
// Leave with its rows in a fresh folder, made by a session of its own and
// closed again, and from then on every call of the file layer goes through
// a fault file system that is never armed: a test reads what the sessions it
// opens next asked of the files.
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "cursor/support/cursor_fixture.h"
#include "faults/fault_file_system.h"
#include "support/temp_folder.h"

namespace zeltra::cursortest {

class TWatchedLeave {
public:
    explicit TWatchedLeave(std::initializer_list<std::pair<const char*, int32_t>> rows) {
        StartedEngine();
        {
            TDatabase maker(folder_.Path());
            CreateLeave(maker, rows);
        }
        scope_.emplace(files_);
    }

    const ostest::TempFolder& Folder() const { return folder_; }
    faults::TFaultFileSystem& Files() { return files_; }

private:
    ostest::TempFolder folder_;
    faults::TFaultFileSystem files_;
    // Installed once the table is made and its maker closed.
    std::optional<faults::TFileSystemScope> scope_;
};

}  // namespace zeltra::cursortest
