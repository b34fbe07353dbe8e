// The create blank project dialog: parent folder (typed or picked) and project name. Its inputs
// keep their texts however the dialog closes.
#include "app/components/workspace/workspace_elements.h"
#include "app/components/workspace/workspace_regions.h"
#include "app/components/workspace/workspace_texts.h"

namespace vy::app {

using namespace ui;
namespace tx = workspace_texts;

namespace {

// The frame around a text input. Returned by value so that each caller can set its own id and
// width: the folder's box takes the rest of its row, the name's box the full width.
Div input_box(const ThemePalette& p) {
  return div().flex_col().border().border_color(rgb(p.border)).rounded(8).bg(rgb(p.bg));
}

// The caller can still add to the result, as the project name's label does with 12 px of space
// above it.
Div field_label(const ThemePalette& p, std::string_view label) {
  return div().text_size(px(11)).text_color(rgb(p.text_secondary)).child(text(std::string(label)));
}

}  // namespace

// Lays out the two inputs, which belong to the view and not to this function, so their texts
// survive each rebuild of the dialog. Typed text is not checked here; it is left to
// submit_create_project.
AnyElement create_project_dialog(const WorkspaceSnapshot& s, WorkspaceView& view,
                                 Context<WorkspaceView>& cx) {
  const ThemePalette& p = *s.palette;
  const bool ru = s.is_ru;
  // Has the shape dialog_header expects, without a Window parameter. The buttons below pass a
  // Window to their handlers, which is why Cancel repeats the call instead of reusing this one.
  auto close = [](WorkspaceView& v, Context<WorkspaceView>& cx) {
    v.close_create_project_dialog(cx);
  };
  // In the folder's row the input's box may shrink to nothing (min_w of 0), so a long path does
  // not push the picker button out of the row.
  Div fields = div()
                   .p(px(16))
                   .rounded(8)
                   .border()
                   .border_color(rgb(p.border))
                   .bg(rgb(p.bg_raised))
                   .flex_col()
                   .child(field_label(p, tx::kParentDirectory.in(ru)))
                   .child(div()
                              .flex()
                              .items_center()
                              .p_t(px(8))
                              .gap(px(8))
                              .child(input_box(p)
                                         .id("parent-dir-box")
                                         .flex_1()
                                         .min_w(px(0))
                                         .child(view.parent_dir_input))
                              .child(workspace_button(
                                  p, cx, std::string(tx::kChooseFolder.in(ru)), false,
                                  [](WorkspaceView& v, Window&, Context<WorkspaceView>& cx) {
                                    // Returns before a folder is chosen. The answer is polled
                                    // later, and apply_picked_folder then writes the chosen path
                                    // into parent_dir_input, replacing what was typed there.
                                    v.spawn_folder_picker_thread(cx);
                                  })))
                   .child(field_label(p, tx::kProjectName.in(ru)).p_t(px(12)))
                   .child(div().p_t(px(8)).child(
                       input_box(p).id("project-name-box").w_full().child(view.project_name_input)))
                   .child(div()
                              .p_t(px(12))
                              .text_color(rgb(p.text_secondary))
                              .child(text(std::string(tx::kCreateNote.in(ru)))));
  // A full-height column: header and footer keep their heights, and the body between them takes
  // the rest and scrolls.
  Div content = div()
                    .size_full()
                    .flex_col()
                    .child(dialog_header(p, cx, tx::kCreateEyebrow, tx::kCreateTitle.in(ru),
                                         tx::kCreateSubtitle.in(ru), 17, close))
                    .child(dialog_body("create-project-modal-body", view).child(std::move(fields)))
                    .child(dialog_footer(p, "create-project-modal-footer")
                               .child(workspace_button(
                                   p, cx, std::string(tx::kCancel.in(ru)), false,
                                   [](WorkspaceView& v, Window&, Context<WorkspaceView>& cx) {
                                     // The same method as the header's close control and the
                                     // inputs' Dismissed event, so every way of cancelling shown
                                     // here behaves alike.
                                     v.close_create_project_dialog(cx);
                                   }))
                               .child(workspace_button(
                                   p, cx, std::string(tx::kCreateTitle.in(ru)), true,
                                   [](WorkspaceView& v, Window&, Context<WorkspaceView>& cx) {
                                     // Also what a Submitted event from the inputs runs, so the
                                     // button and the keyboard share one path. The dialog is not
                                     // closed here.
                                     v.submit_create_project(cx);
                                   })));
  return modal_frame(cx, p, 820, 520, std::move(content));
}

}  // namespace vy::app
