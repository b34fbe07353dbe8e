// The assistant panel. For now it draws only the message input.

#include "app/components/chat/chat_view.h"

namespace vy::app {

ui::AnyElement ChatView::render(ui::Window&, ui::Context<ChatView>&) {
  using namespace ui;
  return div().id("chat").size_full().flex().flex_col().justify_end().p(px(8)).child(input);
}

}  // namespace vy::app
