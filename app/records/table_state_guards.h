#pragma once
// A record operation may change how a shared table component of a data
// module is used (its index, its filter, exclusive use); every other user of
// the component expects it back as it was. These guards give it back on
// every way out of the scope, exceptions included.
#include <string>

namespace zeltra {
class TZELTRATable;
}

namespace holvane {

// The active index, the filter text and whether it is applied.
class TTableViewGuard {
public:
    explicit TTableViewGuard(zeltra::TZELTRATable& table);
    ~TTableViewGuard();
    TTableViewGuard(const TTableViewGuard&) = delete;
    TTableViewGuard& operator=(const TTableViewGuard&) = delete;

private:
    zeltra::TZELTRATable& table_;
    std::string indexName_;
    std::string filter_;
    bool filtered_;
};

// Filters the table by the text, applied at once; meant for the scope of a
// TTableViewGuard, which gives the table's own filter back.
void ApplyFilter(zeltra::TZELTRATable& table, const std::string& filter);

// Reopens the table exclusively; raises the engine's error while another
// session has it open (the table is then shared and open again). At the end
// of the scope it is reopened shared.
class TExclusiveUse {
public:
    explicit TExclusiveUse(zeltra::TZELTRATable& table);
    ~TExclusiveUse();
    TExclusiveUse(const TExclusiveUse&) = delete;
    TExclusiveUse& operator=(const TExclusiveUse&) = delete;

private:
    void ReopenShared();

    zeltra::TZELTRATable& table_;
};

// An append or edit begun on the table and not posted when the scope ends
// is cancelled: a failed step never leaves a half-written row pending on a
// component that other records use next.
class TPendingChangeGuard {
public:
    explicit TPendingChangeGuard(zeltra::TZELTRATable& table) : table_(table) {}
    ~TPendingChangeGuard();
    TPendingChangeGuard(const TPendingChangeGuard&) = delete;
    TPendingChangeGuard& operator=(const TPendingChangeGuard&) = delete;

private:
    zeltra::TZELTRATable& table_;
};

}  // namespace holvane
