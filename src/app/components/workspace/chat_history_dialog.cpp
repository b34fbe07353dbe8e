// The chat history dialog: "New chat" and the open workspace's saved threads, newest first.
#include <string>

#include "app/components/workspace/workspace_elements.h"
#include "app/components/workspace/workspace_regions.h"
#include "app/components/workspace/workspace_texts.h"

namespace vy::app {

using namespace ui;
namespace tx = workspace_texts;

// Shared with the model selection dialog, which repeats this declaration by hand. It must
// therefore stay outside an unnamed namespace, and a change of its parameters has to be made in
// both places.
Div empty_card(const ThemePalette& p, std::string_view message) {
  return div()
      .rounded(8)
      .border()
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_raised))
      .p(px(16))
      .text_size(px(12))
      .text_color(rgb(p.text_secondary))
      .child(text(std::string(message)));
}

// Builds the list first, then moves it into the scrolling body under the header. Nothing is kept
// between calls: rows, highlight and language all come from the snapshot.
AnyElement chat_history_dialog(const WorkspaceSnapshot& s, WorkspaceView& view,
                               Context<WorkspaceView>& cx) {
  const ThemePalette& p = *s.palette;
  const bool ru = s.is_ru;
  Div list = div().id("assistant-history-modal-list").flex_col().gap(px(8));
  list.child(workspace_button(
      p, cx, std::string(tx::kNewChat.in(ru)), true,
      [](WorkspaceView& v, Window&, Context<WorkspaceView>& cx) { v.new_chat_from_history(cx); }));
  // The card joins the "New chat" button rather than replacing it, so a new chat can be started
  // with no saved threads.
  if (s.threads.empty()) list.child(empty_card(p, tx::kNoSavedConversations.in(ru)));
  // Rows follow the order of the snapshot, with no sorting here; newest first has to hold in
  // s.threads already.
  for (const ChatThread& thread : s.threads) {
    // With no active thread the optional is empty and no row is highlighted; the check has to come
    // before the dereference.
    const bool active = s.active_thread && *s.active_thread == thread.id;
    list.child(div()
                   .rounded(8)
                   .border()
                   .border_color(rgb(active ? p.accent : p.border))
                   .bg(rgb(active ? p.bg_raised : p.bg_surface))
                   .p_y(px(8))
                   .p_x(px(12))
                   .cursor_pointer()
                   .hover([&](HoverStyle& h) { h.background = rgb(p.bg_raised); })
                   .flex_col()
                   .on_mouse_down(MouseButton::Left,
                                  cx.listener<MouseDownEvent>(
                                      [id = thread.id](WorkspaceView& v, const MouseDownEvent&,
                                                       Window&, Context<WorkspaceView>& cx) {
                                        // The id is captured by value because the click comes
                                        // after this function has returned, when the loop's
                                        // reference may no longer be valid. The method opens the
                                        // thread and closes the dialog.
                                        v.open_history_thread(id, cx);
                                      }))
                   .child(div()
                              .text_size(px(12))
                              .font_weight(600)
                              .text_color(rgb(p.text))
                              .child(text(thread.title)))
                   .child(div()
                              .p_t(px(4))
                              .text_size(px(10))
                              .text_color(rgb(p.text_secondary))
                              .child(text(std::to_string(thread.messages.size()) +
                                          std::string(tx::kMessagesSuffix.in(ru))))));
  }
  Div content =
      div()
          .size_full()
          .flex_col()
          .child(dialog_header(
              p, cx, tx::kAssistantCaption, tx::kHistoryTitle.in(ru), tx::kHistorySubtitle.in(ru),
              18,
              [](WorkspaceView& v, Context<WorkspaceView>& cx) { v.close_assistant_dialogs(cx); }))
          // Only the body scrolls: one scroll container per handle.
          .child(dialog_body("assistant-history-modal-body", view).child(std::move(list)));
  return modal_frame(cx, p, 560, 620, std::move(content));
}

}  // namespace vy::app
