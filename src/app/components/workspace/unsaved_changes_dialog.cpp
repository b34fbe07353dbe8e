// The unsaved-changes modal: the documents with unsaved changes, why the last "Save all" did not
// write them all, and "Discard", "Cancel" and "Save all". It holds the keyboard focus while shown,
// so typing never reaches the editor beneath it, and Escape cancels.
#include <string>

#include "app/components/editor/editor_texts.h"
#include "app/components/workspace/workspace_elements.h"
#include "app/components/workspace/workspace_keys.h"
#include "app/components/workspace/workspace_regions.h"
#include "app/components/workspace/workspace_texts.h"

namespace vy::app {

using namespace ui;
namespace tx = workspace_texts;

namespace {

// modal_min_width(560) is 560 too, since 0.82 of it is only 459.2, so this card's minimum and
// maximum widths are equal.
inline constexpr float kWidth = 560;
inline constexpr float kHeight = 360;

// Gives the close control and Escape one shared handler with the ElementHandler signature, so both
// leave the modal the way the "Cancel" button does.
void cancel(WorkspaceView& view, Context<WorkspaceView>& cx) {
  view.cancel_unsaved(cx);
}

}  // namespace

// The caller must check that view.unsaved_prompt is set, because the failure list is read through
// it without a test here.
AnyElement unsaved_changes_dialog(const WorkspaceSnapshot& s, WorkspaceView& view,
                                  Context<WorkspaceView>& cx) {
  const ThemePalette& p = *s.palette;
  const bool ru = s.is_ru;
  // Read from the state on each build instead of being kept in the prompt. The title's count and
  // the rows share this vector: three paths give three rows and a 3 in the title.
  const std::vector<std::string> paths = dirty_document_paths(*view.state);

  Div body = dialog_body("unsaved-changes-body", view.unsaved_prompt_scroll);
  for (const std::string& path : paths) {
    body.child(div().p_y(px(3)).text_color(rgb(p.text_secondary)).child(text(path)));
  }
  // Shown from the moment a run is being stopped until on_run_stopped clears stopping_run, whether
  // or not an answer has been chosen yet. A kind other than Assistant or Apply gets the auto-fix
  // wording.
  if (view.stopping_run) {
    const TextPair& run = view.stopping_run_kind == RunKind::Assistant ? tx::kStoppingAnswer
                          : view.stopping_run_kind == RunKind::Apply   ? tx::kStoppingApply
                                                                       : tx::kStoppingAutoFix;
    body.child(
        div()
            .p_t(px(8))
            .text_color(rgb(p.text_secondary))
            .child(text(fill_text(tx::kUnsavedRunStopping.in(ru), {std::string(run.in(ru))}))));
  }
  // Filled by finish_save_all and left in place while a new "Save all" runs; another failed
  // attempt replaces the list.
  for (const DocumentSaveFailure& failure : view.unsaved_prompt->failures) {
    // The modal's own answers, never the editor's keys.
    std::string reason =
        failure.changed_on_disk
            ? fill_text(tx::kUnsavedChangedOnDisk.in(ru), {failure.path})
            : fill_text(editor_text(EditorText::SaveFailed, ru),
                        {failure.path + ": " + save_failure_reason(failure.reason, ru)});
    body.child(div().p_t(px(8)).text_color(rgb(p.danger)).child(text(std::move(reason))));
  }

  // The three answers share one member-function signature, so a pointer is enough. The buttons
  // stay pressable during a save or a wait: save_all_unsaved and discard_unsaved then return at
  // once, while cancel_unsaved still closes the prompt.
  const auto button = [&](const TextPair& label, bool primary,
                          void (WorkspaceView::*handler)(Context<WorkspaceView>&)) {
    return workspace_button(
        p, cx, std::string(label.in(ru)), primary,
        [handler](WorkspaceView& v, Window&, Context<WorkspaceView>& cx) { (v.*handler)(cx); });
  };
  Div content =
      div()
          .id("unsaved-changes")
          .key_context("UnsavedChanges")
          .track_focus(view.unsaved_prompt_focus)
          .size_full()
          .flex_col()
          .on_action<vy_workspace::ClosePalette>(cx.listener<vy_workspace::ClosePalette>(
              [](WorkspaceView& v, const vy_workspace::ClosePalette&, Window&,
                 Context<WorkspaceView>& cx) { cancel(v, cx); }))
          .child(div()
                     .flex()
                     .flex_shrink_0()
                     .items_center()
                     .justify_between()
                     .p_t(px(20))
                     .p_x(px(20))
                     .p_b(px(12))
                     .border_b()
                     .border_color(rgb(p.border))
                     .child(div()
                                .text_size(px(17))
                                .font_weight(600)
                                .text_color(rgb(p.text))
                                .child(text(fill_text(tx::kUnsavedChangesTitle.in(ru),
                                                      {std::to_string(paths.size())}))))
                     .child(modal_header(p, cx, "", cancel)))
          .child(std::move(body))
          .child(dialog_footer(p, "unsaved-changes-footer")
                     .child(button(tx::kDiscard, false, &WorkspaceView::discard_unsaved))
                     .child(button(tx::kCancel, false, &WorkspaceView::cancel_unsaved))
                     .child(button(tx::kSaveAll, true, &WorkspaceView::save_all_unsaved)));
  // A press on the backdrop runs dismiss_top_modal, which tests unsaved_prompt before the other
  // layers, so pressing beside the card also cancels.
  return modal_frame(cx, p, kWidth, kHeight, std::move(content));
}

}  // namespace vy::app
