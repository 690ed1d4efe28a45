/*
 * Moves items between two lists that stay sorted by name without regard to case. Every insertion
 * goes through AddSorted, and each move then sets the selection of both lists, so no index
 * outlives the items it was made for.
 */
#include "app/reports/windows/choice_lists.h"

#include <strings.h>
#include <algorithm>

namespace holvane {

namespace {

bool NameBefore(const TChoiceItem& a, const TChoiceItem& b) {
    return strcasecmp(a.Text.c_str(), b.Text.c_str()) < 0;
}

}  // namespace

void TChoiceList::SelectItemAt(int index) {
    Selected.clear();
    if (Items.empty()) return;
    Selected.insert(std::clamp(index, 0, static_cast<int>(Items.size()) - 1));
}

void TChoiceList::AddSorted(TChoiceItem item) {
    // The binary search needs Items already in NameBefore order, so nothing may be appended or
    // renamed past this method.
    const auto at = std::upper_bound(Items.begin(), Items.end(), item, NameBefore);
    Items.insert(at, std::move(item));
}

void TChoiceLists::SetSource(std::vector<TChoiceItem> items) {
    Source = {};
    Destination = {};
    for (TChoiceItem& item : items) Source.AddSorted(std::move(item));
}

// The from-list is walked from its end, so deleting never shifts an index
// still to be visited.
void TChoiceLists::MoveSelected(TChoiceList& from, TChoiceList& to) {
    // Read before the loop, as the place to select afterwards. With A, B, C, D and B, C selected
    // it is 1, and D, now at 1, gets selected; with D alone selected it is 3, which SelectItemAt
    // clamps to 2, so C.
    const int first = from.FirstSelected();
    for (auto at = from.Selected.rbegin(); at != from.Selected.rend(); ++at) {
        to.AddSorted(from.Items[static_cast<size_t>(*at)]);
        from.Items.erase(from.Items.begin() + *at);
    }
    to.Selected.clear();
    from.SelectItemAt(first);
}

void TChoiceLists::MoveAll(TChoiceList& from, TChoiceList& to) {
    for (TChoiceItem& item : from.Items) to.AddSorted(std::move(item));
    from.Items.clear();
    to.Selected.clear();
    from.SelectItemAt(0);
}

void TChoiceLists::Drop(TChoiceSide from, TChoiceSide onto) {
    if (from == onto) return;
    if (from == TChoiceSide::Source)
        Include();
    else
        Exclude();
}

// Only Print depends on the printer; preview and saving need just a chosen item.
TChoiceButtons TChoiceLists::Buttons(bool noPrinter) const {
    const bool sources = !Source.Items.empty();
    const bool chosen = !Destination.Items.empty();
    return {.Include = sources,
            .IncludeAll = sources,
            .Exclude = chosen,
            .ExcludeAll = chosen,
            .SourceDrags = sources,
            .DestinationDrags = chosen,
            .Preview = chosen,
            .SaveAs = chosen,
            .Print = chosen && !noPrinter};
}

}  // namespace holvane
