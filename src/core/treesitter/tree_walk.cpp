#include "core/treesitter/tree_walk.h"

// The runtime's own headers (pinned with the runtime in third_party/tree-sitter): the walk reads
// subtrees as tree_cursor.c does.
#include "language.h"
#include "subtree.h"
#include "tree.h"

namespace vy::ts {

namespace {

const Subtree& subtree_of(const TreeWalk::Frame& frame) {
  return *static_cast<const Subtree*>(frame.subtree);
}

// The stacks of the thread's last walk, for its next one: a walk per file would otherwise allocate
// them anew for every file.
struct SpareStacks {
  std::vector<TreeWalk::Frame> frames;
  std::vector<TreeWalk::Frame> popped;
};

SpareStacks& spare_stacks() {
  thread_local SpareStacks spare;
  return spare;
}

TSSymbol public_symbol(const TSLanguage* language, TSSymbol symbol) {
  return symbol == ts_builtin_sym_error ? symbol : language->public_symbol_map[symbol];
}

}  // namespace

TreeWalk::TreeWalk(TSNode root, std::span<const uint8_t> leaves)
    : tree_(root.tree), leaves_(leaves) {
  Frame frame;
  frame.subtree = root.id;
  frame.start_byte = ts_node_start_byte(root);
  frame.start_point = ts_node_start_point(root);
  frame.alias = static_cast<TSSymbol>(root.context[3]);
  frame.symbol = ts_node_symbol(root);
  SpareStacks& spare = spare_stacks();
  frames_.swap(spare.frames);
  popped_.swap(spare.popped);
  frames_.clear();
  frames_.push_back(frame);
}

TreeWalk::~TreeWalk() {
  SpareStacks& spare = spare_stacks();
  if (frames_.capacity() > spare.frames.capacity()) frames_.swap(spare.frames);
  if (popped_.capacity() > spare.popped.capacity()) popped_.swap(spare.popped);
}

TSNode TreeWalk::node() const {
  const Frame& frame = frames_.back();
  return TSNode{{frame.start_byte, frame.start_point.row, frame.start_point.column, frame.alias},
                frame.subtree,
                tree_};
}

// From where the top frame's walk over its children stands, to its next child to visit: a visible
// child (a leaf only when wanted), else the first such node below a hidden child. Pushes the frames
// down to it and returns true, or returns false with the top frame's children all passed.
bool TreeWalk::descend_from_top() {
  const TSLanguage* language = tree_->language;
  const size_t base = frames_.size();
  for (;;) {
    Frame& parent = frames_.back();
    const Subtree& parent_tree = subtree_of(parent);
    const uint32_t count = ts_subtree_child_count(parent_tree);
    if (parent.next_child >= count) {
      // A hidden node whose children are all passed: on with its parent's next child.
      if (frames_.size() == base) return false;
      frames_.pop_back();
      continue;
    }
    const Subtree* children = ts_subtree_children(parent_tree);
    const TSSymbol* aliases = ts_language_alias_sequence(language, parent_tree.ptr->production_id);
    const uint32_t index = parent.next_child;
    const Subtree& child = children[index];
    Length position = {parent.next_byte, parent.next_point};
    bool visible = ts_subtree_visible(child);
    TSSymbol alias = 0;
    if (!ts_subtree_extra(child)) {
      if (aliases != nullptr) alias = aliases[parent.next_structural_child];
      visible = visible || alias != 0;
      ++parent.next_structural_child;
    }
    // The next child's position: past this one and the next one's padding.
    Length next = length_add(position, ts_subtree_size(child));
    if (index + 1 < count) next = length_add(next, ts_subtree_padding(children[index + 1]));
    parent.next_child = index + 1;
    parent.next_byte = next.bytes;
    parent.next_point = next.extent;

    const uint32_t child_count = ts_subtree_child_count(child);
    TSSymbol symbol = 0;
    if (visible) {
      symbol = public_symbol(language, alias != 0 ? alias : ts_subtree_symbol(child));
      if (child_count == 0 && (symbol >= leaves_.size() || leaves_[symbol] == 0)) continue;
    } else if (child_count == 0 || ts_subtree_visible_child_count(child) == 0) {
      continue;
    }
    Frame frame;
    frame.subtree = &child;
    frame.start_byte = position.bytes;
    frame.start_point = position.extent;
    frame.alias = alias;
    frame.symbol = symbol;
    frame.visible = visible;
    // The first child starts where its parent does (the parent's padding is the first child's).
    frame.next_byte = position.bytes;
    frame.next_point = position.extent;
    frames_.push_back(frame);
    if (visible) return true;
  }
}

bool TreeWalk::goto_first_child() {
  Frame& top = frames_.back();
  top.next_child = 0;
  top.next_structural_child = 0;
  top.next_byte = top.start_byte;
  top.next_point = top.start_point;
  if (!descend_from_top()) return false;
  ++depth_;
  return true;
}

bool TreeWalk::goto_next_sibling() {
  if (frames_.size() == 1) return false;
  popped_.clear();
  popped_.push_back(frames_.back());
  frames_.pop_back();
  // The parent's walk goes on from past the current node, through hidden parents, up to the
  // visible one.
  for (;;) {
    if (descend_from_top()) return true;
    if (frames_.back().visible || frames_.size() == 1) break;
    popped_.push_back(frames_.back());
    frames_.pop_back();
  }
  frames_.insert(frames_.end(), popped_.rbegin(), popped_.rend());
  return false;
}

bool TreeWalk::goto_parent() {
  if (frames_.size() == 1) return false;
  frames_.pop_back();
  while (frames_.size() > 1 && !frames_.back().visible) frames_.pop_back();
  --depth_;
  return true;
}

}  // namespace vy::ts
