/*
 * Draws the rows of the message list from prepared MessageRow values. message_row picks the layout
 * by kind: an activity group card, a system line, a user bubble or the head of an assistant
 * answer. The answer's blocks are drawn separately by assistant_body_piece, and head and pieces
 * join into one card because they share the frame from assistant_card. Fold states are read from
 * the row and never changed here; a press on a fold_header only calls the matching action with the
 * card's key.
 */
#include "app/components/chat/panel/message_rows.h"

#include "app/components/chat/panel/message_body.h"
#include "app/components/chat/panel/message_list_model.h"
#include "app/components/chat/panel/panel_texts.h"
#include "app/components/chat/panel/reasoning_text.h"
#include "app/components/chat/text_shaping/chat_text_shaping.h"
#include "ui/text_element.h"

namespace vy::app {
namespace {

using ui::div;
using ui::MouseButton;
using ui::px;

// A radius of half the size makes the square a circle. It may not shrink, or a narrow row would
// squash it.
ui::Div dot(float size, ui::Rgba color) {
  return div().size(px(size)).flex_shrink_0().rounded(size / 2).bg(color);
}

ui::Div pill() {
  return div().p_y(px(2)).p_x(px(8)).rounded(9999).flex_shrink_0().text_size(px(10));
}

// Runs `f` on a left press.
ui::Listener<ui::MouseDownEvent> on_press(std::function<void()> f) {
  // An empty function is accepted and makes the press do nothing.
  return [f = std::move(f)](const ui::MouseDownEvent&, ui::Window&, ui::App&) {
    if (f) f();
  };
}

// The header of a folding card: one line across the card with `left` and `right` spaced apart; a
// left press calls `toggle` with the card's key.
ui::Div fold_header(ui::Rgba hover, const std::function<void(const std::string&)>& toggle,
                    std::string key, ui::Div left, ui::Div right) {
  // toggle and key are stored in the listener by value, because the press comes long after this
  // call and its arguments are gone. The whole padded area reacts, not just the glyph.
  return div()
      .flex_col()
      .p_y(px(8))
      .p_x(px(12))
      .cursor_pointer()
      .hover([hover](ui::HoverStyle& h) { h.background = hover; })
      .on_mouse_down(MouseButton::Left, on_press([toggle, key = std::move(key)] {
                       if (toggle) toggle(key);
                     }))
      .child(div()
                 .flex_row()
                 .items_center()
                 .justify_between()
                 .gap(px(8))
                 .child(std::move(left))
                 .child(std::move(right)));
}

ui::Div fold_glyph(bool folded, const PanelColors& c) {
  // Points right when folded and down when open.
  return div()
      .flex_shrink_0()
      .text_size(px(12))
      .text_color(c.text_muted)
      .child(folded ? "\u25B8" : "\u25BE");
}

ui::Rgba tone_color(BadgeTone tone, const PanelColors& c) {
  switch (tone) {
    case BadgeTone::Positive:
      return c.success;
    case BadgeTone::Negative:
      return c.danger;
    case BadgeTone::Neutral:
      // Neutral leaves the switch and shares the muted colour returned at the end, which also
      // gives the function a result for a value outside the enum.
      break;
  }
  return c.text_muted;
}

std::pair<PanelText, ui::Rgba> activity_state(const ChatActivityItem& a, const PanelColors& c) {
  // Checked before the status, so a stopped call reads as stopped and muted whatever status it was
  // left with.
  if (a.stopped) return {PanelText::ActivityStopped, c.text_muted};
  switch (a.status) {
    case ActivityStatus::Running:
      return {PanelText::ActivityRunning, c.warning};
    case ActivityStatus::Success:
      return {PanelText::ActivitySuccess, c.success};
    case ActivityStatus::Failed:
      // Failed falls through to the return below, so an unexpected status value shows as a failure
      // and not as a success.
      break;
  }
  return {PanelText::ActivityFailed, c.danger};
}

// The precedence between these states is already settled in group_figures; here a state only gets
// its word and colour.
std::pair<PanelText, ui::Rgba> group_state(GroupStatus s, const PanelColors& c) {
  switch (s) {
    case GroupStatus::Failed:
      return {PanelText::GroupFailed, c.danger};
    case GroupStatus::Running:
      return {PanelText::GroupRunning, c.warning};
    case GroupStatus::Stopped:
      return {PanelText::GroupStopped, c.text_muted};
    case GroupStatus::Done:
      break;
  }
  return {PanelText::GroupDone, c.success};
}

// While the run writes it, "streaming"; once its run ended, what the run's outcome was.
std::pair<PanelText, ui::Rgba> answer_state(const ChatMessageView& m, const PanelColors& c) {
  // Streaming comes first, so a message still being written does not show the error state even if
  // its run is marked failed.
  if (m.streaming) return {PanelText::StateStreaming, c.warning};
  if (m.run_failed) return {PanelText::StateError, c.danger};
  return {PanelText::StateReady, c.success};
}

// Returns a view of panel_text's result; callers that need to keep it make a string of it.
std::string_view role_label(ChatRole role, bool russian) {
  switch (role) {
    case ChatRole::System:
      return panel_text(PanelText::RoleSystem, russian);
    case ChatRole::User:
      return panel_text(PanelText::RoleUser, russian);
    case ChatRole::Assistant:
      break;
  }
  return panel_text(PanelText::RoleAssistant, russian);
}

ui::AnyElement activity_row(const ChatActivityItem& a, const PanelColors& c, bool russian) {
  // One colour serves both the dot on the left and the status word on the right.
  const auto [word, color] = activity_state(a, c);
  // The minimum width of 0 lets a long label shrink and wrap, while the status word beside it
  // keeps its full width.
  auto left = div().flex_row().items_center().gap(px(8)).min_w(px(0)).child(
      div().text_size(px(12)).text_color(c.text_primary).min_w(px(0)).child(ui::text(a.label)));
  if (!a.badge.empty()) {
    left.child(pill()
                   .border()
                   .border_color(c.divider)
                   .text_color(tone_color(a.badge_tone, c))
                   .child(ui::text(a.badge)));
  }
  auto column = div().flex_col().flex_1().min_w(px(0)).child(
      div()
          .flex_row()
          .items_center()
          .justify_between()
          .gap(px(8))
          .child(std::move(left))
          .child(div().flex_shrink_0().text_size(px(11)).text_color(color).child(
              std::string(panel_text(word, russian)))));
  // Without a detail no element is added, so the row has no empty line or padding under its label.
  if (!a.detail.empty()) {
    column.child(div()
                     .p_t(px(2))
                     .text_size(px(11))
                     .text_color(c.text_muted)
                     .min_w(px(0))
                     .child(ui::text(a.detail)));
  }
  return div()
      .flex_row()
      .gap(px(8))
      .items_start()
      .min_w(px(0))
      .child(dot(6, color).m_t(px(6)))
      .child(std::move(column));
}

// A header that is always there plus, when open, a body of activity rows. The figures are counted
// afresh on each build from the message itself, so they cannot lag behind the rows.
ui::AnyElement group_card(const MessageRow& row, const PanelColors& c, bool russian,
                          const PanelActions& actions) {
  const ChatMessageView& m = *row.message;
  const GroupFigures f = group_figures(m);
  const auto [status_word, status_color] = group_state(f.status, c);
  // A message without a title falls back to its role's name. A title that is present but blank is
  // used as it is.
  const std::string title = m.title ? *m.title : std::string(role_label(m.role, russian));
  // The left side grows and clips, the right side keeps its size, so a long title is cut before
  // the pills or the glyph are pushed out. The pills show the total, the progress and the status;
  // with 3 kept activities, one running, and 2 dropped, the first reads 5 and the second is filled
  // with 4 and 5.
  auto header = fold_header(
      c.surface_raised, actions.toggle_group, row.group_key,
      div()
          .flex_row()
          .flex_grow()
          .min_w(px(0))
          .items_center()
          .gap(px(8))
          .child(dot(6, status_color))
          .child(div()
                     .flex_grow()
                     .min_w(px(0))
                     .overflow_hidden()
                     .text_size(px(11))
                     .font_weight(600)
                     .text_color(c.text_muted)
                     .child(ui::text(title))),
      div()
          .flex_row()
          .flex_none()
          .items_center()
          .gap(px(8))
          .child(
              pill().bg(c.surface_raised).text_color(c.text_muted).child(std::to_string(f.total)))
          .child(pill()
                     .border()
                     .border_color(c.divider)
                     .bg(c.app_background)
                     .text_color(c.text_muted)
                     .child(fill_panel_text(PanelText::GroupProgress, russian,
                                            {std::to_string(f.done), std::to_string(f.total)})))
          .child(pill()
                     .border()
                     .border_color(status_color)
                     .bg(c.app_background)
                     .text_color(status_color)
                     .child(std::string(panel_text(status_word, russian))))
          .child(fold_glyph(row.group_folded, c)));
  auto card = div()
                  .flex_col()
                  .w_full()
                  .max_w(px(520))
                  .min_w(px(0))
                  .rounded(12)
                  .bg(c.surface)
                  .border()
                  .border_color(c.divider)
                  .child(std::move(header));
  // The body is not built at all while folded, so a closed group costs the same however many
  // activities it holds.
  if (!row.group_folded) {
    auto body = div().flex_col().gap(px(4)).p_x(px(12)).p_b(px(8));
    // The group keeps only its newest rows; say that older ones were there.
    if (m.omitted_activities > 0) {
      body.child(div()
                     .text_size(px(11))
                     .text_color(c.text_muted)
                     .min_w(px(0))
                     .child(fill_panel_text(PanelText::GroupOmitted, russian,
                                            {std::to_string(m.omitted_activities)})));
    }
    // Drawn in stored order, under the note about dropped rows if there is one.
    for (const ChatActivityItem& a : m.activities) {
      body.child(activity_row(a, c, russian));
    }
    card.child(std::move(body));
  }
  // The id uses the group key, not the row's position, so a group with its own key keeps its
  // element id when it moves.
  return div()
      .id("chat-row-compact-" + row.group_key)
      .flex_row()
      .w_full()
      .min_w(px(0))
      .justify_start()
      .child(std::move(card));
}

// The width limit of 520, the padding and the 11 px font reappear in the last line of
// piece_estimate. The content is shown as written, without markdown clean-up.
ui::AnyElement system_row(const ChatMessageView& m, const PanelColors& c) {
  return div().flex_row().w_full().min_w(px(0)).justify_center().child(
      div()
          .w_full()
          .max_w(px(520))
          .min_w(px(0))
          .p_y(px(4))
          .p_x(px(8))
          .text_size(px(11))
          .text_color(c.text_muted)
          .child(ui::text(m.content)));
}

// Pushed to the right edge and at most 420 wide. The text is what the user typed, not normalised,
// so markdown characters in it stay visible.
ui::AnyElement user_row(const ChatMessageView& m, const PanelColors& c) {
  return div().flex_row().w_full().min_w(px(0)).justify_end().child(
      div()
          .flex_col()
          .w_full()
          .max_w(px(420))
          .min_w(px(0))
          .p_y(px(12))
          .p_x(px(16))
          .rounded(12)
          .border()
          .border_color(c.divider)
          .bg(c.surface_raised)
          .text_size(px(13))
          .text_color(c.text_primary)
          .child(div().min_w(px(0)).child(ui::text(m.content))));
}

// The card's frame around one of its pieces: full width up to 640, 8 px at the sides, 4 above the
// head and below the last piece.
ui::Div assistant_card(bool top, bool bottom) {
  // The side padding is the same for every piece, which keeps the head and the body in one column
  // although they are separate list items.
  auto card = div().flex_col().w_full().max_w(px(640)).min_w(px(0)).p_x(px(8));
  if (top) card.p_t(px(4));
  if (bottom) card.p_b(px(4));
  return card;
}

// The card sits inside a full-width row so that its maximum width applies to the card while the
// list item still spans the list.
ui::AnyElement at_row_start(ui::Div card) {
  return div().flex_row().w_full().min_w(px(0)).justify_start().child(std::move(card));
}

// The part of an answer above its body: the state line and, if the row has it, the reasoning card.
// It is a list item of its own, so it can be rebuilt or skipped apart from the blocks.
ui::AnyElement assistant_head(const MessageRow& row, const PanelColors& c, bool russian,
                              const PanelActions& actions) {
  const ChatMessageView& m = *row.message;
  // The dot, the pill's border and its text all take this colour, so they cannot disagree about
  // the state.
  const auto [state, state_color] = answer_state(m, c);
  auto header = div()
                    .flex_row()
                    .items_center()
                    .justify_between()
                    .gap(px(8))
                    .p_b(px(4))
                    .child(div()
                               .flex_row()
                               .items_center()
                               .gap(px(8))
                               .child(dot(6, state_color))
                               .child(div()
                                          .text_size(px(10))
                                          .font_weight(600)
                                          .text_color(c.text_muted)
                                          .child(std::string(
                                              panel_text(PanelText::AssistantResponse, russian)))))
                    .child(pill()
                               .bg(c.surface)
                               .border()
                               .border_color(state_color)
                               .text_color(state_color)
                               .child(std::string(panel_text(state, russian))));
  // The top padding always belongs to the head. The bottom padding does too only when there are no
  // blocks; otherwise the last body piece adds it, and adding it here would open a gap inside the
  // card.
  auto card = assistant_card(true, row.blocks.empty()).child(std::move(header));
  // Absent when prepare_message_rows got no display text for the message's reasoning.
  if (row.reasoning) card.child(reasoning_block(*row.reasoning, c, russian, actions));
  return at_row_start(std::move(card));
}

}  // namespace

ui::AnyElement reasoning_block(const ReasoningRow& r, const PanelColors& c, bool russian,
                               const PanelActions& actions) {
  // The preview is kept to one line and clipped, so the header has the same height however long
  // the reasoning is. It stays in the header when the card is open as well.
  auto header = fold_header(
      c.border, actions.toggle_reasoning, r.key,
      div()
          .flex_row()
          .items_center()
          .gap(px(8))
          .min_w(px(0))
          .child(div()
                     .flex_shrink_0()
                     .text_size(px(10))
                     .font_weight(600)
                     .text_color(c.text_muted)
                     .child(std::string(panel_text(PanelText::ReasoningTitle, russian))))
          .child(div()
                     .min_w(px(0))
                     .overflow_hidden()
                     .text_size(px(11))
                     .text_color(c.text_faint)
                     .no_wrap()
                     .child(ui::text(reasoning_preview(r.display_text, russian)))),
      fold_glyph(r.folded, c));
  // The 8 px margin below separates the card from the body blocks that follow in the next list
  // item.
  auto card = div()
                  .flex_col()
                  .rounded(12)
                  .border()
                  .border_color(c.divider)
                  .bg(c.surface)
                  .m_b(px(8))
                  .min_w(px(0))
                  .child(std::move(header));
  // The text is split and normalised only when the card is open.
  if (!r.folded) {
    auto body = div().flex_col().p_x(px(12)).p_b(px(8)).gap(px(4)).text_size(px(12)).text_color(
        c.text_muted);
    std::string_view text = r.display_text;
    std::size_t start = 0;
    // Walks the text by line feeds, with the end of the text closing the last line. "a\r\n\nb"
    // gives "a", an empty line and "b". A final line feed adds no empty line, because start then
    // equals the size and the loop ends.
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      // Drops the carriage return of a CR LF pair, which would otherwise be handed on as part of
      // the line.
      if (line.ends_with('\r')) line.remove_suffix(1);
      body.child(div().min_w(px(0)).child(ui::text(normalize_chat_markdown(line))));
      // After the last line this is one past the size, which the loop condition handles, so substr
      // is never called out of range.
      start = end + 1;
    }
    card.child(std::move(body));
  }
  return card;
}

ui::AnyElement message_row(const MessageRow& row, const PanelColors& c, bool russian,
                           const PanelActions& actions) {
  const ChatMessageView& m = *row.message;
  // Groups are taken out before the role is looked at, so a compact message of any role becomes a
  // card, and it keeps the id set by group_card.
  if (m.compact) return group_card(row, c, russian, actions);
  // Any role other than System and User is drawn as an assistant head. Its body is not included;
  // the list asks for that through assistant_body_piece.
  ui::AnyElement inner = m.role == ChatRole::System ? system_row(m, c)
                         : m.role == ChatRole::User ? user_row(m, c)
                                                    : assistant_head(row, c, russian, actions);
  // The id uses the position among visible messages, the same number prepare_message_rows stored.
  return div()
      .id("chat-row-" + std::to_string(row.visible_index))
      .w_full()
      .min_w(px(0))
      .child(std::move(inner));
}

// Draws blocks [begin, end) of the row, a range cut by prepare_message_rows.
ui::AnyElement assistant_body_piece(const MessageRow& row, std::size_t begin, std::size_t end,
                                    const PanelColors& c) {
  // A stretch of the body column: the blocks take the card's width, 8 px apart and 8 px below the
  // blocks before them.
  auto column = div().flex_col().gap(px(8)).min_w(px(0));
  // Pieces are separate list items, so the column's gap cannot reach across them; a continuing
  // piece brings the 8 px itself. The first piece needs none, as the head's header or reasoning
  // card already leaves space below.
  if (begin > 0) column.p_t(px(8));
  // The second test stops at the row's real block count, so an end beyond it draws fewer blocks
  // instead of reading out of range.
  for (std::size_t b = begin; b < end && b < row.blocks.size(); ++b) {
    column.child(chat_block_element(row.blocks[b].block, c));
  }
  // Only the piece that reaches the last block closes the card with its bottom padding; for 10
  // blocks that is the one whose end is 10.
  return at_row_start(assistant_card(false, end >= row.blocks.size()).child(std::move(column)));
}

}  // namespace vy::app
