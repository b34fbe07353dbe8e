/*
 * Turns a proposal into the review card in two steps. proposal_card_data works out the counts, the
 * file rows and the status line as plain values, and proposal_card draws from those values without
 * looking at the proposal again. Hunk counts come from diffs that may not be there yet;
 * HunkCountMemo is the state that lasts between calls and keeps unchanged files from being looked
 * up each time. Presses leave the card through the callbacks in PanelActions, so drawing itself
 * changes nothing in the proposal.
 */
#include "app/components/chat/panel/proposal_card.h"

#include <algorithm>

#include "app/components/chat/panel/panel_texts.h"
#include "app/components/chat/panel/row_cache.h"
#include "core/support/visible_name.h"
#include "ui/text_element.h"

namespace vy::app {
namespace {

using ui::div;
using ui::px;
using ui::rems;

// Counts the members of the set that are valid hunk indices, leaving out those at or past the
// count: {0, 2, 7} with a count of 5 gives 2. The members are distinct and unsigned, so the result
// can't exceed the count and callers may subtract it from the total without wrapping.
std::size_t indices_below(const std::set<std::uint64_t>& set, std::size_t count) {
  return static_cast<std::size_t>(
      std::distance(set.begin(), set.lower_bound(static_cast<std::uint64_t>(count))));
}

ui::Div small_pill(ui::Rgba bg, ui::Rgba fg) {
  return div()
      .p_y(px(1))
      .p_x(px(6))
      .rounded(6)
      .text_size(px(11))
      .bg(bg)
      .text_color(fg)
      .flex_shrink_0();
}

struct OperationLook {
  const char* badge;
  ui::Rgba bg, fg;
};
// Update leaves the switch for the shared return at the end, which also serves a value outside the
// three cases.
OperationLook operation_look(FileEditOperation op, const PanelColors& c) {
  switch (op) {
    case FileEditOperation::Create:
      return {"NEW", c.success_background, c.success};
    case FileEditOperation::Delete:
      return {"DEL", c.danger_background, c.danger};
    case FileEditOperation::Update:
      break;
  }
  return {"MOD", c.accent_soft, c.accent};
}

// Adapts an action without arguments to a mouse listener. The check is needed because calling an
// empty std::function throws; an action that was left unbound makes the press do nothing.
ui::Listener<ui::MouseDownEvent> on_press(std::function<void()> f) {
  return [f = std::move(f)](const ui::MouseDownEvent&, ui::Window&, ui::App&) {
    if (f) f();
  };
}

// The primary look takes precedence over discard. A discard button rests in the same colours as a
// plain one and turns to the danger colours under the pointer.
ui::Div card_button(std::string label, bool primary, bool discard, const PanelColors& c,
                    std::function<void()> press) {
  auto b = div()
               .rounded(8)
               .border()
               .p_y(px(4))
               .p_x(px(10))
               .text_size(px(12))
               .cursor_pointer()
               .flex_shrink_0()
               .on_mouse_down(ui::MouseButton::Left, on_press(std::move(press)))
               .child(std::move(label));
  if (primary) {
    return std::move(b)
        .bg(c.accent)
        .border_color(c.accent)
        .text_color(c.app_background)
        .hover([&](ui::HoverStyle& h) {
          h.background = c.accent_hover;
          h.border_color = c.accent_hover;
          h.text_color = c.app_background;
        });
  }
  return std::move(b)
      .bg(c.hover_background)
      .border_color(c.divider_strong)
      .text_color(c.text_primary)
      .hover([&](ui::HoverStyle& h) {
        if (discard) {
          h.background = c.danger_background;
          h.border_color = c.danger;
          h.text_color = c.danger;
        } else {
          h.background = c.border;
          h.border_color = c.divider_strong;
          h.text_color = c.text_primary;
        }
      });
}

ui::Div file_row(const CardFileRow& f, const PanelColors& c, bool russian,
                 const PanelActions& actions) {
  const OperationLook look = operation_look(f.operation, c);
  // The comparing case has to come first. A file without a diff has a pending count of 0, so
  // testing that first would label it "ready" before its hunks are known.
  auto review =
      f.comparing ? small_pill(c.surface_raised, c.text_muted)
                        .child(std::string(panel_text(PanelText::CardComparing, russian)))
      : f.pending > 0
          ? small_pill(c.warning, c.app_background).child(std::to_string(f.pending))
          : small_pill(c.surface_raised, f.selected ? c.accent : c.text_muted).child("ready");
  // The handler runs after this function has returned, so it holds its own copies of the path and
  // the callback. The row shows the short name, but the press passes the full path, which tells
  // apart two files of the same name.
  std::string path = f.path;
  return div()
      .flex_row()
      .items_center()
      .gap(rems(0.25f))
      .rounded(6)
      .border()
      .border_color(c.divider)
      .p_y(px(2))
      .p_x(px(4))
      .cursor_pointer()
      .bg(f.selected ? c.accent : c.app_background)
      .text_color(f.selected ? c.app_background : c.text_muted)
      .on_mouse_down(ui::MouseButton::Left, on_press([select = actions.select_file, path] {
                       if (select) select(path);
                     }))
      .child(small_pill(look.bg, look.fg).child(look.badge))
      .child(div().flex_1().min_w(px(0)).truncate().child(ui::text(visible_name(f.name))))
      .child(std::move(review));
}

// After an apply the card stays as its record: it no longer offers to apply what has been written.
ui::Div action_row(const ProposalCardData& d, const PanelColors& c, bool russian,
                   const PanelActions& actions) {
  auto text_of = [&](PanelText id) { return std::string(panel_text(id, russian)); };
  auto row =
      div().id("proposal-card-actions").flex_row().flex_wrap().gap(rems(0.25f)).p_t(rems(0.5f));
  // Files left to apply and no apply running: only then does the card offer to apply or rework.
  if (!d.files.empty() && !d.applying) {
    row.child(card_button(text_of(PanelText::CardApply), true, false, c, actions.apply))
        .child(card_button(text_of(PanelText::CardApplyAutoFix), true, false, c,
                           actions.apply_auto_fix))
        .child(card_button(text_of(PanelText::CardRework), false, false, c, actions.rework));
  }
  // Discard is added outside the condition, so it is offered during an apply and when no files are
  // left.
  return std::move(row).child(
      card_button(text_of(PanelText::CardDiscard), false, true, c, actions.discard));
}

}  // namespace

// Returns the number of hunks between a file's two texts, or nothing while no diff is available.
// Each path has one entry, which counts as current only if the identities of both texts still
// match, so an edit to either side leads to a new lookup.
std::optional<std::size_t> HunkCountMemo::hunk_count(const ProposalFile& file,
                                                     const DiffLookup& diffs) {
  const std::uint64_t o = content_identity(file.original), p = content_identity(file.proposed);
  // Taken before the lookup: a diff stored while it runs moves it again.
  const std::uint64_t generation = diffs.generation();
  auto it = entries_.find(file.path);
  // A known count is reused whatever the generation, since the same texts give the same diff. A
  // missing count is reused only while the generation stands still: if it was noted at 7 and is
  // now 8, a diff may have arrived and the lookup is repeated.
  if (it != entries_.end() && it->second.original == o && it->second.proposed == p &&
      (it->second.count || it->second.generation == generation)) {
    return it->second.count;
  }
  // Counts the lookups really made; answers from the memo return above and don't add to it.
  ++requests_;
  const std::shared_ptr<const LineDiffResult> diff = diffs(file.original, file.proposed);
  const std::optional<std::size_t> count =
      diff ? std::optional<std::size_t>(diff->hunks.size()) : std::nullopt;
  // Replaces the path's former entry. A missing count is stored as well, which keeps redraws from
  // asking again until the generation moves.
  entries_[file.path] = Entry{o, p, count, generation};
  return count;
}

// Takes what follows the last slash or backslash, so "src/ui/a.cpp" gives "a.cpp". A path without
// a separator is returned whole, and one that ends in a separator gives an empty name.
std::string proposal_file_display_name(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::optional<ProposalCardData> proposal_card_data(const Proposal& proposal, HunkCountMemo& memo,
                                                   const DiffLookup& diffs, bool russian) {
  // No card is drawn only when all three are absent. A proposal whose files are gone still gets
  // one while it is applying or has an outcome to report.
  if (proposal.files.empty() && !proposal.applying && !proposal.outcome) return std::nullopt;
  ProposalCardData d;
  d.summary = proposal.summary;
  d.applying = proposal.applying;
  for (const ProposalFile& file : proposal.files) {
    switch (file.operation) {
      case FileEditOperation::Create:
        ++d.created;
        break;
      case FileEditOperation::Update:
        ++d.modified;
        break;
      case FileEditOperation::Delete:
        ++d.deleted;
        break;
    }
    const std::optional<std::size_t> counted = memo.hunk_count(file, diffs);
    // An unknown count becomes 0 to keep the arithmetic below defined; the row's comparing flag is
    // what tells it from a real zero.
    const std::size_t total = counted.value_or(0);
    CardFileRow row;
    row.path = file.path;
    row.name = proposal_file_display_name(file.path);
    row.operation = file.operation;
    row.selected = proposal.selected_file && *proposal.selected_file == file.path;
    // The min keeps the unsigned subtraction from wrapping when more hunks are marked reviewed
    // than the diff has: 4 hunks with 3 reviewed leave 1, and 2 hunks with 5 reviewed leave 0.
    row.pending = total - std::min(total, file.reviewed_hunks.size());
    row.comparing = !counted;
    // The line is written once, for the first row that matches the selection. A hunk counts as
    // included until it is rejected: with 5 hunks, {1} rejected and {0, 1, 2} reviewed, a.cpp
    // reads "a.cpp · 4 / 5 included · 2 pending".
    if (row.selected && d.selected_line.empty()) {
      d.selected_line =
          row.comparing
              ? std::string(panel_text(PanelText::CardComparing, russian))
              : fill_panel_text(
                    PanelText::CardSelectedFile, russian,
                    {row.name, std::to_string(total - indices_below(file.rejected_hunks, total)),
                     std::to_string(total),
                     std::to_string(total - indices_below(file.reviewed_hunks, total))});
    }
    d.files.push_back(std::move(row));
  }
  // A running apply hides an earlier outcome, and the default line appears only when there is
  // neither.
  if (proposal.applying) {
    d.status = proposal.apply_status;
  } else if (proposal.outcome) {
    d.status = *proposal.outcome;
  } else {
    d.status = std::string(panel_text(PanelText::CardDefaultStatus, russian));
  }
  return d;
}

ui::Div proposal_card(const ProposalCardData& d, const PanelColors& c, bool russian,
                      const PanelActions& actions) {
  auto text_of = [&](PanelText id) { return std::string(panel_text(id, russian)); };
  // The file list is the part that gives way: past the rows that fit it scrolls inside the card,
  // so the lines below it and the actions stay in view whatever the number of files.
  auto files = div()
                   .id("proposal-card-files")
                   .flex_col()
                   .flex_shrink()
                   .min_h(px(0))
                   .overflow_y_scroll()
                   .gap(rems(0.25f));
  // Rows keep their full height; if they could shrink, a long list would be squeezed together
  // instead of overflowing into the scroll.
  for (const CardFileRow& f : d.files) {
    files.child(file_row(f, c, russian, actions).flex_shrink_0());
  }
  // Marks a part of the card as one that keeps its height, which leaves the file list as the only
  // child that can give way when the card reaches its limit.
  auto fixed = [](ui::Div d) { return std::move(d).flex_shrink_0(); };
  // The card yields to the composer below the message list and takes at most 60% of the column,
  // so some of the conversation stays in view beside a long card.
  return div()
      .id("proposal-card")
      .flex_col()
      .flex_shrink()
      .min_h(px(0))
      .max_h(ui::pct(60))
      .overflow_hidden()
      .w_full()
      .min_w(px(0))
      .p_y(rems(0.5f))
      .p_x(rems(0.75f))
      .bg(c.surface)
      .border_b()
      .border_color(c.divider)
      .child(fixed(div().text_size(px(11)).text_color(c.text_muted).child("REVIEW")))
      .child(fixed(div().min_w(px(0)).text_color(c.text_primary).child(ui::text(d.summary))))
      .child(fixed(div()
                       .text_size(px(11))
                       .text_color(c.text_muted)
                       .child(ui::text(text_of(PanelText::CardHint)))))
      .child(fixed(
          div()
              .flex_row()
              .gap(rems(0.25f))
              .child(small_pill(c.success_background, c.success)
                         .child("new " + std::to_string(d.created)))
              .child(small_pill(c.accent_soft, c.accent).child("mod " + std::to_string(d.modified)))
              .child(small_pill(c.danger_background, c.danger)
                         .child("del " + std::to_string(d.deleted)))))
      .child(std::move(files))
      .child(fixed(div()
                       .min_w(px(0))
                       .text_size(px(11))
                       .text_color(c.text_muted)
                       .child(ui::text(d.selected_line))))
      .child(fixed(div()
                       .min_w(px(0))
                       .text_size(px(11))
                       .text_color(d.applying ? c.warning : c.text_muted)
                       .child(ui::text(d.status))))
      .child(fixed(action_row(d, c, russian, actions)));
}

}  // namespace vy::app
