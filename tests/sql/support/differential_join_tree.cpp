/*
 * Keeps the join tree as a flat list of nodes, each holding the index of its parent, and writes it
 * out as a FROM list by walking down from the root. Tables are only ever appended, so an index
 * stays valid while JoinRight turns edges round and moves the root.
 */
#include "sql/support/differential_join_tree.h"

#include <algorithm>
#include <utility>

namespace zeltra::difftest {

TJoinTree::TJoinTree(std::string source) {
    nodes_.push_back({.Source = std::move(source)});
}

void TJoinTree::Join(std::size_t parent, std::string source, TJoinEdge edge, std::string on) {
    nodes_.push_back({.Source = std::move(source), .Parent = parent, .Edge = edge, .On = std::move(on)});
}

void TJoinTree::JoinRight(std::size_t old, std::string source, std::string on) {
    // The path from the root to old, turned round: each table hangs under the
    // one that hung under it, by that table's edge.
    std::vector<std::size_t> path;
    for (std::optional<std::size_t> at = old; at; at = nodes_[*at].Parent) path.push_back(*at);
    // Goes from the root downwards, so each edge is copied up before its own node is overwritten.
    // With c under b under a and old = c, a goes under b by b's edge, then b under c by c's edge.
    for (std::size_t i = path.size() - 1; i > 0; --i) {
        TNode& upper = nodes_[path[i]];
        const TNode& lower = nodes_[path[i - 1]];
        upper.Parent = path[i - 1];
        upper.Edge = lower.Edge;
        upper.On = lower.On;
    }
    const std::size_t root = nodes_.size();
    nodes_.push_back({.Source = std::move(source)});
    // Taken after the push_back, which may move the nodes.
    TNode& hung = nodes_[old];
    hung.Parent = root;
    hung.Edge = TJoinEdge::LeftOuter;
    hung.On = std::move(on);
    root_ = root;
}

bool TJoinTree::BelowLeftOuterEdge(std::size_t table) const {
    for (std::optional<std::size_t> at = table; nodes_[*at].Parent; at = nodes_[*at].Parent)
        if (nodes_[*at].Edge == TJoinEdge::LeftOuter) return true;
    return false;
}

std::string TJoinTree::Render() const {
    return Render(root_);
}

bool TJoinTree::HasChildren(std::size_t table) const {
    return std::ranges::any_of(nodes_, [&](const TNode& node) { return node.Parent == table; });
}

std::string TJoinTree::Render(std::size_t table) const {
    std::string text = nodes_[table].Source;
    // Looks through all nodes, because after JoinRight a child may have a lower index than its
    // parent.
    for (std::size_t child = 0; child < nodes_.size(); ++child) {
        const TNode& node = nodes_[child];
        if (node.Parent != table) continue;
        const std::string joined = HasChildren(child) ? "(" + Render(child) + ")" : Render(child);
        text += (node.Edge == TJoinEdge::LeftOuter ? " LEFT JOIN " : " JOIN ") + joined + " ON " + node.On;
    }
    return text;
}

}  // namespace zeltra::difftest
