#pragma once
// The two lists of the report choices: the employees or departments still
// available and those chosen for the report, each kept in name order, with
// what is selected in each. Every move the dialog offers (the four buttons,
// the double clicks and drag and drop) is one of these operations, so the
// window only shows the lists as they are after it.
//
// Invariant: selected indices are valid for their list; after a move the list
// moved from has exactly one item selected (the one now at the first moved
// item's place, or the last), or none when it is empty.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace holvane {

struct TChoiceItem {
    // Engine text, as the fill routines give it.
    std::string Text;
    int32_t ID = 0;
    bool operator==(const TChoiceItem&) const = default;
};

struct TChoiceList {
    std::vector<TChoiceItem> Items;
    std::set<int> Selected;

    // The first selected index; -1 when none is.
    int FirstSelected() const { return Selected.empty() ? -1 : *Selected.begin(); }
    // Selects only the item at index: -1 selects the first, an index past the
    // end the last; nothing in an empty list.
    void SelectItemAt(int index);
    // Adds the item where name order puts it (after equal names).
    void AddSorted(TChoiceItem item);
};

// Which list a drag started from or a drop landed on.
enum class TChoiceSide { Source, Destination };

// What the buttons and the report commands can do with the lists as they are.
struct TChoiceButtons {
    bool Include = false, IncludeAll = false;
    bool Exclude = false, ExcludeAll = false;
    bool SourceDrags = false, DestinationDrags = false;
    bool Preview = false, SaveAs = false, Print = false;
    bool operator==(const TChoiceButtons&) const = default;
};

class TChoiceLists {
public:
    TChoiceList Source;
    TChoiceList Destination;

    // Fills the source afresh and empties the destination.
    void SetSource(std::vector<TChoiceItem> items);
    void Include() { MoveSelected(Source, Destination); }
    void Exclude() { MoveSelected(Destination, Source); }
    void IncludeAll() { MoveAll(Source, Destination); }
    void ExcludeAll() { MoveAll(Destination, Source); }
    // Items dragged from one list and dropped on the other move; a drop on the
    // list they came from does nothing.
    void Drop(TChoiceSide from, TChoiceSide onto);

    TChoiceButtons Buttons(bool noPrinter) const;

private:
    static void MoveSelected(TChoiceList& from, TChoiceList& to);
    static void MoveAll(TChoiceList& from, TChoiceList& to);
};

}  // namespace holvane
