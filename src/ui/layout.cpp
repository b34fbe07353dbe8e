/*
 * Sizes and places a tree of flex boxes. The three public functions at the end each build a
 * short-lived Engine and drop stale caches first; two then lay the tree out, the third only
 * measures it. The core is place(), which works out item bases, breaks lines, flexes, aligns and,
 * when committing, writes bounds and recurses through run(). Measuring takes the same path with
 * commit off, so a measured height and a placed one come from the same code. Scroll offsets and
 * relative insets are applied afterwards by shifting finished subtrees, and the lazy boxes put off
 * on the way are filled by a last walk, once final positions are known.
 */
#include "ui/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>

namespace vy::ui {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct Engine {
  float rem;
  bool lazy = false;         // lazy_content boxes put off their content (compute_layout)
  bool saw_pending = false;  // a box with content put off was placed or moved

  // Called a few dozen times per box: inline.
  [[gnu::always_inline]] std::optional<float> res(const Length& l,
                                                  std::optional<float> base) const {
    return l.resolve(base, rem);
  }
  // A length that does not resolve counts as 0, so padding, margin and gap sums need no special
  // cases.
  [[gnu::always_inline]] float res0(const Length& l, std::optional<float> base) const {
    return res(l, base).value_or(0.f);
  }

  float pad_h(const LayoutNode& n, std::optional<float> base) const {
    return res0(n.style.padding.left, base) + res0(n.style.padding.right, base) +
           n.style.border.left + n.style.border.right;
  }
  float margin_h(const LayoutNode& n, std::optional<float> base) const {
    return res0(n.style.margin.left, base) + res0(n.style.margin.right, base);
  }
  // The base is a width here too: percentages of vertical margins resolve against the width, so
  // callers must not pass a height.
  float margin_v(const LayoutNode& n, std::optional<float> base) const {
    return res0(n.style.margin.top, base) + res0(n.style.margin.bottom, base);
  }
  // The lower bound wins when the two conflict, where std::clamp would have undefined behaviour:
  // clampf(50, 80, 60) gives max(80, min(50, 60)) = 80. The two clamps below follow the same rule,
  // so a minimum beats a maximum.
  static float clampf(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }
  float clamp_w(const LayoutNode& n, float w, std::optional<float> base) const {
    float lo = res(n.style.min_width, base).value_or(0.f);
    float hi = res(n.style.max_width, base).value_or(kInf);
    return std::max(lo, std::min(w, hi));
  }
  float clamp_h(const LayoutNode& n, float h, std::optional<float> base) const {
    float lo = res(n.style.min_height, base).value_or(0.f);
    float hi = res(n.style.max_height, base).value_or(kInf);
    return std::max(lo, std::min(h, hi));
  }
  static bool in_flow(const LayoutNode* c) { return c->style.position != Position::Absolute; }
  // A node with place_children counts as a leaf even when it has children, since it places them
  // itself; a measure function makes a leaf only of a node without children.
  static bool is_leaf(const LayoutNode& n) {
    return n.place_children || (n.measure && n.children.empty());
  }

  // Border-box width under max-content or min-content sizing.
  float intrinsic_width(LayoutNode& n, bool min_content) {
    auto& cache = min_content ? n.min_width_cache : n.max_width_cache;
    if (cache) return *cache;
    float w;
    if (auto fixed = n.style.width.kind == Length::Kind::Percent
                         ? std::nullopt
                         : res(n.style.width, std::nullopt)) {
      w = *fixed;
    } else {
      float content = 0;
      if (is_leaf(n)) {
        if (n.measure) content = n.measure(MeasureRequest{std::nullopt, min_content}).width;
      } else {
        // At its narrowest a row that turns into a column is one.
        bool row =
            n.style.direction == FlexDirection::Row && !(min_content && n.style.column_below > 0);
        float gap = res0(n.style.column_gap, std::nullopt);
        int count = 0;
        for (auto* c : n.children) {
          if (!in_flow(c)) continue;
          float cw = intrinsic_width(*c, min_content) + margin_h(*c, std::nullopt);
          // Items in a row add up; in a column, or in a wrapping row at its narrowest, where each
          // item can have its own line, the widest one decides. Outer widths 40 and 60 with a gap
          // of 8 give 108 in the first case and 60 in the second.
          if (row && !(min_content && n.style.wrap == FlexWrap::Wrap)) {
            content += cw + (count > 0 ? gap : 0.f);
          } else {
            content = std::max(content, cw);
          }
          ++count;
        }
      }
      w = content + pad_h(n, std::nullopt);
    }
    w = clamp_w(n, w, std::nullopt);
    cache = w;
    return w;
  }

  // Border-box height of a node laid out at a border-box width (no placement).
  float measure_height(LayoutNode& n, float width, std::optional<float> height) {
    if (const float* hit = n.height_cache.find(width, height)) return *hit;
    float h = run(n, width, height, Point{}, false);
    n.height_cache.add(width, height, h);
    return h;
  }

  // One in-flow child during a single place() call. Main is the axis the items follow, cross the
  // other one. basis is the size before clamping, hyp the same within min and max, target the
  // flexed size before clamping and main the final one. x and y are relative to the container's
  // content box, w and h are border-box sizes.
  struct Item {
    LayoutNode* node;
    float basis = 0, min_main = 0, max_main = kInf, hyp = 0, main = 0;
    float margin_main = 0, margin_cross = 0, margin_start_main = 0, margin_start_cross = 0;
    float cross = 0;
    bool cross_definite = false, frozen = false;
    bool min_pending = false;  // content-sized row item: its min-content width only if it shrinks
    bool auto_main_start = false, auto_main_end = false;
    bool auto_cross_start = false, auto_cross_end = false;
    float x = 0, y = 0, w = 0, h = 0;
    float target = 0;
  };

  // Width of a column item (its cross size) before flexing.
  float column_item_width(LayoutNode& parent, LayoutNode& c, float inner_w, float margins) {
    if (auto w = res(c.style.width, inner_w)) return clamp_w(c, *w, inner_w);
    Align a = c.style.align_self == Align::Auto ? parent.style.align_items : c.style.align_self;
    float avail = std::max(0.f, inner_w - margins);
    bool cross_auto = c.style.margin.left.is_auto() || c.style.margin.right.is_auto();
    if (a == Align::Stretch && !cross_auto) return clamp_w(c, avail, inner_w);
    return clamp_w(c, std::min(intrinsic_width(c, false), avail), inner_w);
  }

  // Per-depth scratch space, kept between layouts: placing a node allocates nothing once warm.
  struct Scratch {
    std::vector<Item> items;
    std::vector<Item*> ptrs;
    std::vector<std::span<Item*>> lines;
    std::vector<float> line_cross;
  };
  // Shared by nested layouts (virtual lists lay their rows out while their container is placed).
  static inline thread_local int depth = 0;
  static Scratch& scratch_at(int d) {
    // The pool holds pointers so that growing it for a deeper level leaves the Scratch objects
    // where they are; outer place() calls keep references into theirs.
    static thread_local std::vector<std::unique_ptr<Scratch>> pool;
    while (static_cast<int>(pool.size()) <= d) pool.push_back(std::make_unique<Scratch>());
    return *pool[d];
  }

  // Shares out the free space of one line in passes. Each pass computes targets for the unfrozen
  // items, clamps them and freezes those whose limits got in the way, so that the next pass
  // divides what remains among the others.
  void resolve_flexible(std::span<Item*> line, float inner_main, float gaps) {
    float hyp_sum = gaps;
    for (auto* it : line) hyp_sum += it->hyp + it->margin_main;
    bool growing = hyp_sum < inner_main;
    // The minimums put off in place() are needed from here on. hyp stays valid without them,
    // because a min-content width does not exceed the max-content basis it was taken from.
    if (!growing) {
      for (auto* it : line) {
        if (!it->min_pending) continue;
        it->min_main = intrinsic_width(*it->node, true);
        it->min_pending = false;
      }
    }
    for (auto* it : line) {
      it->main = it->hyp;
      float factor = growing ? it->node->style.grow : it->node->style.shrink;
      // Items that cannot flex in the chosen direction keep hyp: those with a factor of 0, those
      // whose maximum already cut them below their basis while growing, and those whose minimum
      // already raised them above it while shrinking.
      it->frozen =
          factor == 0 || (growing && it->basis > it->hyp) || (!growing && it->basis < it->hyp);
    }
    // The number of passes is capped; at the cap items keep the clamped sizes of the last pass.
    for (int guard = 0; guard < 32; ++guard) {
      float used = gaps, factors = 0, scaled = 0;
      bool any = false;
      for (auto* it : line) {
        used += it->margin_main + (it->frozen ? it->main : it->basis);
        if (!it->frozen) {
          any = true;
          factors += growing ? it->node->style.grow : it->node->style.shrink;
          scaled += it->node->style.shrink * it->basis;
        }
      }
      if (!any) break;
      float free = inner_main - used;
      // Grow factors that sum to less than 1 hand out only that part of the space: a lone item
      // with grow 0.5 and 100 free gets 50.
      if (growing && factors < 1) free *= factors;
      float violation = 0;
      for (auto* it : line) {
        if (it->frozen) continue;
        float target = it->basis;
        if (growing && factors > 0) {
          target += free * it->node->style.grow / factors;
        } else if (!growing && scaled > 0) {
          // Shrinking is weighted by basis, so large items give up more. Bases of 200 and 100 in a
          // line of 240 must lose 60: with equal factors they lose 40 and 20 and end at 160 and
          // 80.
          target += free * (it->node->style.shrink * it->basis) / scaled;
        }
        float clamped = clampf(target, it->min_main, it->max_main);
        violation += clamped - target;
        it->target = target;
        it->main = clamped;
      }
      for (auto* it : line) {
        if (it->frozen) continue;
        // A positive sum means minimums added more than maximums took away, so items held at their
        // minimum freeze, and the reverse for a negative one. Two items of basis 150 in 200, the
        // first with a minimum of 120: both aim at 100, the first freezes at 120, and the next
        // pass shrinks the second to 80.
        bool min_v = it->main > it->target && violation > 0;
        bool max_v = it->main < it->target && violation < 0;
        if (violation == 0 || min_v || max_v) it->frozen = true;
      }
      if (violation == 0) break;
    }
  }

  // Lays a node out at a border-box width and an optional definite border-box height; returns the
  // used border-box height. With commit, writes bounds for the node and its subtree at origin.
  float run(LayoutNode& n, float width, std::optional<float> height, Point origin, bool commit) {
    // Reuse needs the very same width and height arguments as the last placement; an absent height
    // does not match a given one. Measuring never takes this path.
    if (commit && n.reuse_layout && n.placed && n.placed->width == width &&
        n.placed->height == height) {
      // The current origin may still contain last frame's scroll offset and relative inset. Moving
      // by the difference cancels them, and the caller then applies the present ones. The walk is
      // needed even for a zero move, since it also reports pending boxes inside the reused
      // subtree.
      shift(n, origin.x - n.bounds.origin.x, origin.y - n.bounds.origin.y);
      return n.placed->used_height;
    }
    float used = place(n, width, height, origin, commit);
    if (commit) n.placed = LayoutNode::Placed{width, height, used};
    return used;
  }

  float place(LayoutNode& n, float width, std::optional<float> height, Point origin, bool commit) {
    const auto& s = n.style;
    const float pad_l = res0(s.padding.left, width), pad_r = res0(s.padding.right, width);
    const float pad_t = res0(s.padding.top, width), pad_b = res0(s.padding.bottom, width);
    float inner_w = std::max(0.f, width - (pad_l + pad_r + s.border.left + s.border.right));
    float pl = pad_l + s.border.left;
    float pt = pad_t + s.border.top;
    float pv = pad_t + pad_b + s.border.top + s.border.bottom;
    std::optional<float> inner_h;
    // Stays empty when the height is to come from the content; percent heights of the children
    // then have no base and fall back to their content.
    if (height) inner_h = std::max(0.f, *height - pv);

    if (commit) {
      // Putting content off is possible only because the box's size no longer depends on it. A
      // parent hands its children a height in every committed run, so a lazy box of auto height
      // also qualifies there, though its content was measured to find that height.
      n.content_pending = lazy && s.lazy_content && height && !n.children.empty();
      if (n.content_pending) {
        saw_pending = true;
        // The content waits for the pass over the final places (reveal).
        n.bounds = {origin, {width, *height}};
        n.content_size = {};
        return *height;
      }
    }

    if (is_leaf(n)) {
      Size content = n.measure ? n.measure(MeasureRequest{inner_w, false}) : Size{};
      float h = height ? *height : clamp_h(n, content.height + pv, std::nullopt);
      if (commit) {
        n.bounds = {origin, {width, h}};
        n.content_size = content;
        if (n.place_children) n.place_children(n);
      }
      return h;
    }

    // The content box is compared, not the border box: with column_below 600, a box 620 wide with
    // 16 of padding on each side has 588 inside and becomes a column.
    const bool stacked =
        s.direction == FlexDirection::Row && s.column_below > 0 && inner_w < s.column_below;
    bool row = s.direction == FlexDirection::Row && !stacked;
    float main_gap = res0(row ? s.column_gap : s.row_gap, row ? inner_w : inner_h.value_or(0));
    float cross_gap = res0(row ? s.row_gap : s.column_gap, row ? inner_h.value_or(0) : inner_w);

    Scratch& sc = scratch_at(depth);
    ++depth;
    // Restores the depth on every way out, including the early return of a measuring run and an
    // exception from a callback.
    struct Leave {
      int& d;
      ~Leave() { --d; }
    } leave{depth};
    std::vector<Item>& items = sc.items;
    items.clear();
    for (auto* c : n.children) {
      if (!in_flow(c)) continue;
      Item it{c};
      auto& cs = c->style;
      const float ml = res0(cs.margin.left, inner_w), mr = res0(cs.margin.right, inner_w);
      const float mt = res0(cs.margin.top, inner_w), mb = res0(cs.margin.bottom, inner_w);
      float mh = ml + mr, mv = mt + mb;
      it.margin_main = row ? mh : mv;
      it.margin_cross = row ? mv : mh;
      it.margin_start_main = row ? ml : mt;
      it.margin_start_cross = row ? mt : ml;
      it.auto_main_start = (row ? cs.margin.left : cs.margin.top).is_auto();
      it.auto_main_end = (row ? cs.margin.right : cs.margin.bottom).is_auto();
      it.auto_cross_start = (row ? cs.margin.top : cs.margin.left).is_auto();
      it.auto_cross_end = (row ? cs.margin.bottom : cs.margin.right).is_auto();
      std::optional<float> inner_main = row ? std::optional<float>(inner_w) : inner_h;
      const Length& main_size = row ? cs.width : cs.height;
      bool hidden = (row ? cs.overflow_x : cs.overflow_y) != Overflow::Visible;
      // A column item's height depends on its width, so the width has to be settled before
      // anything is measured.
      float cross_w = row ? 0.f : column_item_width(n, *c, inner_w, mh);
      // The basis is looked up in order: stacked_basis if stacked and set, otherwise basis; then
      // the width or height along the main axis; then the content. A percentage without a known
      // base drops through to the next step.
      std::optional<float> basis =
          res(stacked && !cs.stacked_basis.is_auto() ? cs.stacked_basis : cs.basis, inner_main);
      if (!basis) basis = res(main_size, inner_main);
      float content_main;
      if (row) {
        content_main = basis ? *basis : intrinsic_width(*c, false);
      } else {
        content_main = basis ? *basis : measure_height(*c, cross_w, std::nullopt);
      }
      it.basis = content_main;
      const Length& min_l = row ? cs.min_width : cs.min_height;
      const Length& max_l = row ? cs.max_width : cs.max_height;
      it.max_main = res(max_l, inner_main).value_or(kInf);
      if (auto m = res(min_l, inner_main)) {
        // An explicit minimum that cannot be resolved, such as a percentage of an unknown height,
        // lands in the next branch and counts as 0.
        it.min_main = *m;
      } else if (hidden || !min_l.is_auto()) {
        it.min_main = 0;
      } else if (row && !basis && it.max_main == kInf) {
        // Min-content never exceeds the max-content basis: it matters only when the line shrinks,
        // and measuring it (a text's line-break opportunities) is left until then.
        it.min_pending = true;
        it.min_main = 0;
      } else {
        // With a set basis or a maximum the automatic minimum can change hyp, so it cannot wait: a
        // basis of 0 with a min-content width of 80 must start at 80, or line breaking would count
        // the item as empty.
        float auto_min =
            row ? intrinsic_width(*c, true) : measure_height(*c, cross_w, std::nullopt);
        // A set size caps the automatic minimum: width 50 around content of 80 gives a minimum of
        // 50.
        if (auto spec = res(main_size, inner_main)) auto_min = std::min(auto_min, *spec);
        it.min_main = auto_min;
      }
      it.hyp = clampf(it.basis, it.min_main, it.max_main);
      if (!row) it.w = cross_w;
      items.push_back(it);
    }

    // Main size of the container.
    float inner_main;
    if (row) {
      inner_main = inner_w;
    } else if (inner_h) {
      inner_main = *inner_h;
    } else {
      float sum = 0;
      for (size_t i = 0; i < items.size(); ++i)
        sum += items[i].hyp + items[i].margin_main + (i ? main_gap : 0);
      // An auto-height column takes the sum of its items, within its own min and max height, which
      // apply to the border box; hence pv is added and taken off again. A sum of 100 with pv 20
      // and a minimum of 200 gives 180, leaving 80 for items that grow.
      inner_main = std::max(0.f, clamp_h(n, sum + pv, std::nullopt) - pv);
    }

    // Break into lines (spans of item pointers; items no longer move).
    std::vector<Item*>& ptrs = sc.ptrs;
    ptrs.clear();
    for (auto& it : items) ptrs.push_back(&it);
    std::vector<std::span<Item*>>& lines = sc.lines;
    lines.clear();
    {
      std::size_t line_begin = 0;
      float line_used = 0;
      for (std::size_t i = 0; i < items.size(); ++i) {
        float outer = items[i].hyp + items[i].margin_main;
        // An item opens a new line only if the current one already holds something, so an item
        // wider than the container still gets a line. The 0.01 keeps rounding errors from wrapping
        // items that fit exactly: 45 + 10 + 45 stays on a line of 100.
        if (s.wrap == FlexWrap::Wrap && i > line_begin &&
            line_used + main_gap + outer > inner_main + 0.01f) {
          lines.emplace_back(ptrs.data() + line_begin, i - line_begin);
          line_begin = i;
          line_used = 0;
        }
        line_used += (i > line_begin ? main_gap : 0) + outer;
      }
      // Adds the last line, which is empty when there are no in-flow items. Later steps therefore
      // always find at least one line but must allow for one of size 0, where size() - 1 would
      // wrap around.
      lines.emplace_back(ptrs.data() + line_begin, items.size() - line_begin);
    }

    std::optional<float> inner_cross = row ? inner_h : std::optional<float>(inner_w);
    std::vector<float>& line_cross = sc.line_cross;
    line_cross.assign(lines.size(), 0.f);
    for (size_t li = 0; li < lines.size(); ++li) {
      std::span<Item*> line = lines[li];
      resolve_flexible(line, inner_main, main_gap * (line.empty() ? 0 : line.size() - 1));
      for (auto* it : line) {
        LayoutNode& c = *it->node;
        if (row) {
          it->w = it->main;
          if (auto h = res(c.style.height, inner_h)) {
            it->h = clamp_h(c, *h, inner_h);
            it->cross_definite = true;
          } else {
            it->h = clamp_h(c, measure_height(c, it->w, std::nullopt), inner_h);
          }
          it->cross = it->h;
        } else {
          it->h = it->main;
          it->cross = it->w;
        }
        line_cross[li] = std::max(line_cross[li], it->cross + it->margin_cross);
      }
    }
    // A single line fills the container's cross size if that is known, so items align against the
    // container and not the tallest item: an item of 40 centred in 100 sits at 30.
    if (lines.size() == 1 && inner_cross) line_cross[0] = *inner_cross;

    // Stretch, then place.
    float cross_pos = 0;
    float content_w = 0, content_h = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
      std::span<Item*> line = lines[li];
      for (auto* it : line) {
        LayoutNode& c = *it->node;
        Align a = c.style.align_self == Align::Auto ? s.align_items : c.style.align_self;
        bool cross_auto = it->auto_cross_start || it->auto_cross_end;
        // Column items got their stretched width in column_item_width; rows have to wait until
        // here, when the height of the line is known.
        if (row && a == Align::Stretch && !it->cross_definite && !cross_auto) {
          it->h = clamp_h(c, std::max(0.f, line_cross[li] - it->margin_cross), inner_h);
          it->cross = it->h;
        }
      }
      float used = 0;
      for (size_t i = 0; i < line.size(); ++i)
        used += line[i]->main + line[i]->margin_main + (i ? main_gap : 0);
      // Negative when the line overflows. End and Center then start before the content box (-40
      // free centres at -20), while the two Space modes fall back to packing at the start.
      float free = inner_main - used;
      float start = 0, between = main_gap;
      int auto_margins = 0;
      for (auto* it : line) auto_margins += it->auto_main_start + it->auto_main_end;
      float auto_share = auto_margins > 0 && free > 0 ? free / static_cast<float>(auto_margins) : 0;
      switch (auto_margins > 0 ? Justify::Start : s.justify) {
        case Justify::Start:
          break;
        case Justify::End:
          start = free;
          break;
        case Justify::Center:
          start = free / 2;
          break;
        case Justify::SpaceBetween:
          if (line.size() > 1 && free > 0) between += free / (line.size() - 1);
          break;
        case Justify::SpaceAround:
          if (free > 0 && !line.empty()) {
            // Each item gets an equal share, half of it on either side: 60 free among three items
            // puts 10 before the first and adds 20 between neighbours.
            start = free / line.size() / 2;
            between += free / line.size();
          }
          break;
      }
      float pos = start;
      for (auto* it : line) {
        LayoutNode& c = *it->node;
        Align a = c.style.align_self == Align::Auto ? s.align_items : c.style.align_self;
        float slack = line_cross[li] - it->cross - it->margin_cross;
        float off = 0;
        if (it->auto_cross_start || it->auto_cross_end) {
          if (it->auto_cross_start) off = it->auto_cross_end ? slack / 2 : slack;
          // Auto margins never pull an item out at the start of an overfull line, whereas End and
          // Center below may give a negative offset.
          off = std::max(0.f, off);
        } else if (a == Align::End) {
          off = slack;
        } else if (a == Align::Center) {
          off = slack / 2;
        }
        if (it->auto_main_start) pos += auto_share;
        float main_at = pos + it->margin_start_main;
        float cross_at = cross_pos + off + it->margin_start_cross;
        if (row) {
          it->x = main_at;
          it->y = cross_at;
        } else {
          it->x = cross_at;
          it->y = main_at;
        }
        content_w = std::max(content_w, it->x + it->w);
        content_h = std::max(content_h, it->y + it->h);
        pos += it->main + it->margin_main + between;
        if (it->auto_main_end) pos += auto_share;
      }
      cross_pos += line_cross[li] + cross_gap;
    }
    float cross_total = 0;
    for (size_t li = 0; li < lines.size(); ++li)
      cross_total += line_cross[li] + (li ? cross_gap : 0);

    float used_h;
    if (height) {
      used_h = *height;
    } else if (row) {
      used_h = clamp_h(n, cross_total + pv, std::nullopt);
    } else {
      // Min and max height are already contained in inner_main, so they are not applied again.
      used_h = inner_main + pv;
    }
    // A measuring run ends here, before the node's bounds, content size and scroll state are
    // touched.
    if (!commit) return used_h;

    n.bounds = {origin, {width, used_h}};
    n.content_size = {content_w, content_h};
    Bounds viewport{{origin.x + pl, origin.y + pt}, {inner_w, std::max(0.f, used_h - pv)}};
    if (n.scroll) {
      // Virtual content placed below reads the viewport and sets its own row geometry.
      n.scroll->viewport = viewport;
      n.scroll->virtual_content = false;
      n.scroll->virtual_count = 0;
      n.scroll->virtual_row_height = 0;
    }
    for (auto& it : items) {
      Point at{origin.x + pl + it.x, origin.y + pt + it.y};
      run(*it.node, it.w, it.h, at, true);
      // Comes after the siblings' positions are fixed, so a relative inset moves this subtree
      // without affecting the others.
      apply_relative(*it.node, inner_w, std::max(0.f, used_h - pv));
    }
    // Absolutely positioned children, against the padding box.
    float pad_box_w = width - s.border.left - s.border.right;
    float pad_box_h = used_h - s.border.top - s.border.bottom;
    // Handled once used_h is known, as percent heights and bottom insets need the final padding
    // box. A box with neither width nor both side insets takes its max-content width. With a
    // padding box of 400, left 10 and right 30 make it 360 wide.
    for (auto* c : n.children) {
      if (in_flow(c)) continue;
      const auto& cs = c->style;
      auto l = res(cs.inset.left, pad_box_w), r = res(cs.inset.right, pad_box_w);
      auto t = res(cs.inset.top, pad_box_h), b = res(cs.inset.bottom, pad_box_h);
      float mh = margin_h(*c, pad_box_w), mv = margin_v(*c, pad_box_w);
      float w;
      if (auto fw = res(cs.width, pad_box_w)) {
        w = *fw;
      } else if (l && r) {
        w = pad_box_w - *l - *r - mh;
      } else {
        w = intrinsic_width(*c, false);
      }
      w = std::max(0.f, clamp_w(*c, w, pad_box_w));
      float h;
      if (auto fh = res(cs.height, pad_box_h)) {
        h = *fh;
      } else if (t && b) {
        h = pad_box_h - *t - *b - mv;
      } else {
        h = measure_height(*c, w, std::nullopt);
      }
      h = std::max(0.f, clamp_h(*c, h, pad_box_h));
      // The left inset wins over the right one; with neither, the box starts at the container's
      // content edge. The vertical axis works alike with top and bottom.
      float x = l   ? *l + res0(cs.margin.left, pad_box_w)
                : r ? pad_box_w - *r - w - res0(cs.margin.right, pad_box_w)
                    : res0(s.padding.left, width) + res0(cs.margin.left, pad_box_w);
      float y = t   ? *t + res0(cs.margin.top, pad_box_w)
                : b ? pad_box_h - *b - h - res0(cs.margin.bottom, pad_box_w)
                    : res0(s.padding.top, width) + res0(cs.margin.top, pad_box_w);
      run(*c, w, h, {origin.x + s.border.left + x, origin.y + s.border.top + y}, true);
    }
    if (n.scroll) scroll_children(n, *n.scroll, viewport);
    return used_h;
  }

  // The box of a subtree and whatever of its descendants overflows it, down to nodes that clip.
  static void overflow_extent(const LayoutNode& n, float& right, float& bottom) {
    right = std::max(right, n.bounds.right());
    bottom = std::max(bottom, n.bounds.bottom());
    if (n.style.overflow_x != Overflow::Visible || n.style.overflow_y != Overflow::Visible) return;
    if (n.content_pending) return;
    for (const auto* c : n.children) overflow_extent(*c, right, bottom);
  }

  // Children are placed at offset 0: measure the scrollable content, settle the offset, shift.
  void scroll_children(LayoutNode& n, ScrollState& st, const Bounds& viewport) {
    float right = viewport.left() + n.content_size.width;
    // Virtual content sized itself when it placed its rows; the flex pass saw only its guess.
    float bottom = viewport.top() + (st.virtual_content ? 0.f : n.content_size.height);
    for (const auto* c : n.children) overflow_extent(*c, right, bottom);
    st.content = {right - viewport.left(), bottom - viewport.top()};
    st.max = {n.scroll_x ? std::max(0.f, st.content.width - viewport.size.width) : 0.f,
              n.scroll_y ? std::max(0.f, st.content.height - viewport.size.height) : 0.f};
    if (!st.virtual_content) {
      st.child_tops.clear();
      st.child_heights.clear();
      for (const auto* c : n.children) {
        if (!in_flow(c)) continue;
        // Recorded before the shift, so the tops do not depend on the current offset and
        // pending_item can use them as they are.
        st.child_tops.push_back(c->bounds.top() - viewport.top());
        st.child_heights.push_back(c->bounds.size.height);
      }
    }
    if (st.pending_item && n.scroll_x && !n.scroll_y && !st.virtual_content) {
      // A container that scrolls only across brings its child into view across.
      auto [index, strategy] = *st.pending_item;
      std::size_t at = 0;
      for (const auto* c : n.children) {
        if (!in_flow(c)) continue;
        if (at++ != index) continue;
        st.offset.x = scroll_offset_for(c->bounds.left() - viewport.left(), c->bounds.size.width,
                                        st.offset.x, viewport.size.width, strategy);
        break;
      }
      st.pending_item.reset();
    }
    if (st.pending_item) {
      auto [index, strategy] = *st.pending_item;
      // Rows of uniform height need no recorded tops: row 10 at height 24 starts at 240. An index
      // past the end changes nothing, and the request is dropped either way.
      if (index < (st.virtual_row_height > 0 ? st.virtual_count : st.child_tops.size())) {
        float top = st.virtual_row_height > 0 ? st.virtual_row_height * static_cast<float>(index)
                                              : st.child_tops[index];
        float height = st.virtual_row_height > 0 ? st.virtual_row_height : st.child_heights[index];
        st.offset.y = scroll_offset_for(top, height, st.offset.y, viewport.size.height, strategy);
      }
      st.pending_item.reset();
    }
    if (st.pending_bottom) {
      st.offset.y = st.max.height;
      st.pending_bottom = false;
    }
    // Also pulls back an offset left over from longer content. Both limits are at least 0, as
    // std::clamp requires.
    st.offset.x = std::clamp(st.offset.x, 0.f, st.max.width);
    st.offset.y = std::clamp(st.offset.y, 0.f, st.max.height);
    st.laid_out = true;
    if (st.offset.x != 0 || st.offset.y != 0) {
      for (auto* c : n.children) shift(*c, -st.offset.x, -st.offset.y);
    }
  }

  // Left wins over right and top over bottom; right and bottom insets push the box the opposite
  // way, so right 10 moves it by -10.
  void apply_relative(LayoutNode& c, float base_w, float base_h) {
    const auto& in = c.style.inset;
    if (in.left.is_auto() && in.right.is_auto() && in.top.is_auto() && in.bottom.is_auto()) return;
    float dx = 0, dy = 0;
    if (auto l = res(in.left, base_w))
      dx = *l;
    else if (auto r = res(in.right, base_w))
      dx = -*r;
    if (auto t = res(in.top, base_h))
      dy = *t;
    else if (auto b = res(in.bottom, base_h))
      dy = -*b;
    if (dx != 0 || dy != 0) shift(c, dx, dy);
  }

  void shift(LayoutNode& n, float dx, float dy) {
    n.bounds.origin.x += dx;
    n.bounds.origin.y += dy;
    saw_pending = saw_pending || n.content_pending;
    for (auto* c : n.children) shift(*c, dx, dy);
  }

  // Lays out the content of the lazy boxes that lie in view at their final places (scroll
  // offsets and relative insets applied), within the clip of their clipping ancestors.
  void reveal(LayoutNode& n, Bounds clip) {
    if (n.content_pending) {
      if (!n.bounds.overlaps(clip)) return;
      place_content(n);
    }
    const auto& s = n.style;
    // Clipping on one axis narrows the clip on both, to the box inside the borders.
    if (s.overflow_x != Overflow::Visible || s.overflow_y != Overflow::Visible) {
      const Bounds& b = n.bounds;
      clip = clip.intersect({{b.left() + s.border.left, b.top() + s.border.top},
                             {b.size.width - s.border.left - s.border.right,
                              b.size.height - s.border.top - s.border.bottom}});
    }
    for (auto* c : n.children) reveal(*c, clip);
  }

  // Lazy boxes inside it are laid out with it.
  void place_content(LayoutNode& n) {
    lazy = false;
    place(n, n.bounds.size.width, n.bounds.size.height, n.bounds.origin, true);
  }

  // Stops at a reused node, so its whole subtree keeps its measurements: a node may be marked
  // reuse_layout only if nothing below it has changed.
  static void clear_caches(LayoutNode& n) {
    if (n.reuse_layout) return;
    n.height_cache.clear();
    n.min_width_cache.reset();
    n.max_width_cache.reset();
    for (auto* c : n.children) clear_caches(*c);
  }
};

}  // namespace

void compute_layout(LayoutNode& root, Size viewport, float rem_size) {
  Engine e{rem_size};
  Engine::clear_caches(root);
  float w = e.clamp_w(root, e.res(root.style.width, viewport.width).value_or(viewport.width),
                      viewport.width);
  std::optional<float> h = e.res(root.style.height, viewport.height);
  if (!h && root.style.height.is_auto()) h = viewport.height;
  e.lazy = true;
  e.run(root, w, h, {0, 0}, true);
  e.lazy = false;
  // The walk is skipped when no pending box was placed or moved. The first clip is the viewport
  // itself.
  if (e.saw_pending) e.reveal(root, {{0, 0}, viewport});
}

float compute_layout_in(LayoutNode& root, Point origin, float width, std::optional<float> height,
                        float rem_size) {
  Engine e{rem_size};
  Engine::clear_caches(root);
  if (!height) {
    // A set height of the root is clamped to its min and max here; a height passed by the caller
    // is used as it is. lazy stays off in this function, so lazy boxes get their content at once.
    if (auto h = e.res(root.style.height, std::nullopt)) height = e.clamp_h(root, *h, std::nullopt);
  }
  return e.run(root, width, height, origin, true);
}

Size fit_layout_root(LayoutNode& root, Size available, float rem_size) {
  Engine e{rem_size};
  Engine::clear_caches(root);
  float w = e.res(root.style.width, available.width)
                .value_or(std::min(e.intrinsic_width(root, false), available.width));
  // Clamping comes after the limit to the available space, so a minimum can exceed it: min_width
  // 500 in 400 available yields 500. The height below is measured at this final width and follows
  // the same order.
  w = e.clamp_w(root, w, available.width);
  std::optional<float> fixed_h = e.res(root.style.height, available.height);
  float h =
      fixed_h ? *fixed_h : std::min(e.measure_height(root, w, std::nullopt), available.height);
  return {w, e.clamp_h(root, h, available.height)};
}

}  // namespace vy::ui
