#pragma once
// The join tree this engine executes a FROM clause as, written for SQLite.
// Every table but the root hangs under the table its join condition compares
// it with, by an inner or a left outer edge; a table's row is complete when
// every inner edge below it finds a row, and a left outer edge that finds
// none shows its whole subtree as NULL. So a table joined INNER below a
// NULL-filled row shows no row either, and the outer row stays: in SQL terms
// each subtree is a parenthesised join of its own. A RIGHT OUTER join makes
// its table the root, the old tree hanging under it by a left outer edge
// after the path to the compared table has been turned round (only inner
// edges are turned: the engine refuses a RIGHT OUTER join across a left
// outer one).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zeltra::difftest {

enum class TJoinEdge { Inner, LeftOuter };

class TJoinTree {
public:
    // The first table, "table alias".
    explicit TJoinTree(std::string source);

    // A table joined under the table at parent; SQLite's condition of the edge.
    void Join(std::size_t parent, std::string source, TJoinEdge edge, std::string on);
    // A table that becomes the root, the compared table at old joined under it.
    void JoinRight(std::size_t old, std::string source, std::string on);
    // A left outer edge lies between the root and the table.
    bool BelowLeftOuterEdge(std::size_t table) const;
    // The FROM list for SQLite, nested where a subtree has joins of its own.
    std::string Render() const;

private:
    struct TNode {
        std::string Source;
        std::optional<std::size_t> Parent;
        TJoinEdge Edge = TJoinEdge::Inner;
        std::string On;
    };
    std::string Render(std::size_t table) const;
    bool HasChildren(std::size_t table) const;

    std::vector<TNode> nodes_;
    std::size_t root_ = 0;
};

}  // namespace zeltra::difftest
