#include "app/components/chat/panel/message_list.h"

#include "app/components/chat/panel/message_list_model.h"
#include "app/components/chat/panel/reasoning_text.h"

namespace vy::app {

using ui::div;
using ui::px;

bool FoldSets::folded(const std::string& key) {
  if (seen.insert(key).second) collapsed.insert(key);
  return collapsed.contains(key);
}

void prepare_message_rows(MessageListFrame& frame, FoldSets groups, FoldSets reasoning,
                          ChatPanelCache& cache) {
  frame.rows.clear();
  frame.rows.reserve(frame.visible.size());
  std::vector<std::uint64_t> keys;
  keys.reserve(frame.visible.size());
  for (std::size_t i = 0; i < frame.visible.size(); ++i) {
    const std::size_t at = frame.visible[i];
    const ChatMessageView& m = frame.messages[at];
    MessageRow row;
    row.message = &m;
    row.visible_index = i;
    RowShape shape{.first = i == 0};
    if (m.compact) {
      row.group_key = activity_group_key(m, i);
      row.group_folded = groups.folded(row.group_key);
      shape.group_folded = row.group_folded;
    } else if (m.role == ChatRole::Assistant) {
      if (std::optional<std::string> shown = reasoning_display_text(m.reasoning)) {
        ReasoningRow r;
        r.key = reasoning_key(m.run_id, i);
        r.folded = reasoning.folded(r.key);
        r.display_text = std::move(*shown);
        shape.reasoning_folded = r.folded;
        row.reasoning = std::move(r);
      }
      row.blocks = cache.blocks.blocks(at, m.content);
    }
    keys.push_back(row_layout_key(m, shape));
    frame.rows.push_back(std::move(row));
  }
  cache.blocks.trim(frame.messages.size());
  if (cache.russian != frame.russian) {
    cache.russian = frame.russian;
    cache.row_keys.clear();
    cache.list.reset(0);
  }
  sync_list_rows(cache.list, cache.row_keys, std::move(keys));
}

ui::Div message_list(std::shared_ptr<const MessageListFrame> frame, const ChatPanelCache& cache,
                     ui::AnyElement empty) {
  auto style = [](ui::Div d) {
    return std::move(d).flex_1().min_w(px(0)).min_h(px(0)).p_y(px(8)).p_x(px(12));
  };
  if (frame->rows.empty()) {
    return style(div()
                     .id("chat-messages")
                     .flex_col()
                     .overflow_y_scroll()
                     .track_scroll(cache.list.scroll_handle())
                     .child(std::move(empty)));
  }
  return style(ui::list(
      "chat-messages", cache.list,
      [frame](std::size_t index, ui::Window&, ui::App&) -> ui::AnyElement {
        if (index >= frame->rows.size()) return {};
        // The 8 px gap between rows sits above every row but the first.
        return div()
            .w_full()
            .min_w(px(0))
            .when(index > 0, [](ui::Div& d) { d.style().layout.padding.top = px(8); })
            .child(message_row(frame->rows[index], frame->colors, frame->russian, frame->actions));
      }));
}

}  // namespace vy::app
