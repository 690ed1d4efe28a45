#pragma once
// Where the fill routines of the records put what they read: the list
// windows' controls implement these, so the records link no window. A sink
// is filled from empty: every fill routine clears it first.
#include <array>
#include <cstdint>
#include <string>

namespace holvane {

// A list or combo box whose items each carry a record key as item data.
class IListSink {
public:
    virtual ~IListSink() = default;
    // Frees what the items carry and empties the list.
    virtual void Clear() = 0;
    virtual void Add(const std::string& text, int32_t itemData) = 0;
    // A combo box: the only kind of list that offers a "<New ...>" entry.
    virtual bool IsComboBox() const { return false; }
};

// The time list grid: one row per entry, each row marked by its own pick
// object (not selected when added).
class IGridSink {
public:
    static constexpr int kColumns = 6;
    using TRow = std::array<std::string, kColumns>;

    virtual ~IGridSink() = default;
    // Frees the rows' pick objects and leaves one empty row.
    virtual void Clear() = 0;
    virtual void AddRow(const TRow& cells) = 0;
};

}  // namespace holvane
