#pragma once
// A plain string list with the record key of each item: what the fill
// routines fill for a report's string list, and what tests read back.
#include <cstdint>
#include <string>
#include <vector>

#include "app/records/base/item_sinks.h"

namespace holvane {

struct TListItem {
    std::string Text;
    int32_t Key = 0;
    bool operator==(const TListItem&) const = default;
};

class TListItems : public IListSink {
public:
    void Clear() override { Items.clear(); }
    void Add(const std::string& text, int32_t key) override { Items.push_back({text, key}); }

    std::vector<TListItem> Items;
};

}  // namespace holvane
