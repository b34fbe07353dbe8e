#pragma once
// A forward walk over a tree's nodes that visits what a TSTreeCursor visits (the visible nodes, in
// the same order, at the same depths, as the same TSNode values) except the leaves a caller has no
// use for. A walk of every node through the cursor costs more than most walkers' own work: each
// step rebuilds the parent's child iterator and keeps counts a forward walk never reads, and about
// two thirds of a source tree's nodes are leaves (punctuation, keywords, names) that a walker only
// reads through their parents' fields. This walk keeps each level's iterator on its own stack and
// steps over unwanted leaves without making nodes of them.

#include <cstdint>
#include <span>
#include <vector>

#include <tree_sitter/api.h>

namespace vy::ts {

class TreeWalk {
 public:
  // Starts at `root`, which is visited whatever it is; below it, a leaf (a node without children)
  // is visited only when `leaves[symbol]` is non-zero for its symbol (as ts_node_symbol reports
  // it).
  TreeWalk(TSNode root, std::span<const uint8_t> leaves);
  ~TreeWalk();
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  TSNode node() const;
  // ts_node_symbol of node().
  TSSymbol symbol() const { return frames_.back().symbol; }
  // Visible ancestors of the node below the root (0 at the root), as TSTreeCursor counts them.
  uint32_t depth() const { return depth_; }

  // Each moves as the TSTreeCursor call of the same name, over the visited nodes only, and stays
  // where it is when it returns false.
  bool goto_first_child();
  bool goto_next_sibling();
  bool goto_parent();

  struct Frame {
    const void* subtree = nullptr;  // the node's slot in its parent's children (TSNode::id)
    uint32_t start_byte = 0;
    TSPoint start_point{};
    TSSymbol alias = 0;
    TSSymbol symbol = 0;
    bool visible = true;
    // Where the walk over the node's children stands.
    uint32_t next_child = 0;
    uint32_t next_structural_child = 0;
    uint32_t next_byte = 0;
    TSPoint next_point{};
  };

 private:
  bool descend_from_top();

  const TSTree* tree_;
  std::span<const uint8_t> leaves_;
  std::vector<Frame> frames_;  // the root first, the current node last; hidden nodes between
  std::vector<Frame> popped_;  // what a failed goto_next_sibling puts back
  uint32_t depth_ = 0;
};

}  // namespace vy::ts
