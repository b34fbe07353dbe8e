// The settings view in a modal card; the view draws its own title, tabs and scrolling content.
#include "app/components/workspace/workspace_elements.h"
#include "app/components/workspace/workspace_regions.h"

namespace vy::app {

using namespace ui;

AnyElement settings_modal(const WorkspaceSnapshot& s, WorkspaceView& view,
                          Context<WorkspaceView>& cx) {
  const ThemePalette& p = *s.palette;
  Div content =
      div()
          .id("settings-modal")
          .size_full()
          .flex_col()
          .child(
              div().flex().flex_shrink_0().justify_end().p_t(px(12)).p_b(px(8)).p_x(px(16)).child(
                  modal_header(p, cx, "",
                               [](WorkspaceView& v, Context<WorkspaceView>& cx) {
                                 v.toggle_settings_modal(cx);
                               })))
          .child(div().id("settings-modal-body").flex_1().min_h(px(0)).child(view.settings));
  return modal_frame(cx, p, 960, 700, std::move(content));
}

}  // namespace vy::app
