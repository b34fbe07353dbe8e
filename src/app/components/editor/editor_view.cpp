/*
 * Builds the editor view and routes what its inputs report to the operations that handle it. The
 * constructor creates the code and rename inputs and subscribes to both; each event then passes
 * through one dispatcher to a method of the view. The hover hint is kept here too, and a redraw is
 * requested only when it really changes.
 */
#include "app/components/editor/editor_view.h"

#include <utility>

#include "app/components/editor/editor_texts.h"

namespace vy::app {

using namespace ui;

// The constructor is private, so outside code gets a view through this function. The builder
// captures by reference and therefore has to run before new_entity returns.
Entity<EditorView> EditorView::create(Window& window, App& app, std::shared_ptr<AppState> state) {
  return app.new_entity<EditorView>(
      [&](Context<EditorView>& cx) { return EditorView(std::move(state), window, cx); });
}

// Only the window's address is kept, so the window must outlive the view. `shared` is moved from
// before the body runs, which is why the body reads the member `state`.
EditorView::EditorView(std::shared_ptr<AppState> shared, Window& window, Context<EditorView>& cx)
    : state(std::move(shared)), window(&window) {
  // The placeholders keep the language of this moment.
  const bool code_russian = ui_locale_is_russian(*state);
  const bool rename_russian = ui_locale_is_russian(*state);
  code_input = CodeInput::create(
      window, cx.app(), std::string(editor_text(EditorText::CodePlaceholder, code_russian)));
  rename_input = TextInput::create(
      window, cx.app(), std::string(editor_text(EditorText::RenamePlaceholder, rename_russian)));
  // The callbacks capture nothing and receive the view as `self`, so they hold no pointer to the
  // object under construction.
  cx.subscribe<CodeInputEvent>(
      code_input, [](EditorView& self, const CodeInputEvent& e, Context<EditorView>& ecx) {
        self.on_code_input_event(e, ecx);
      });
  cx.subscribe<TextInputEvent>(
      rename_input, [](EditorView& self, const TextInputEvent& e, Context<EditorView>& ecx) {
        self.on_rename_input_event(e, ecx);
      });
  focus_handle = cx.focus_handle();
}

// The branches are chosen at compile time for each alternative, so e.offset is only compiled for
// the type that has it. An alternative with no branch is ignored.
void EditorView::on_code_input_event(const CodeInputEvent& event, Context<EditorView>& cx) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, CodeInputEvent::Changed>) {
          on_editor_text_changed(e, cx);
        } else if constexpr (std::is_same_v<E, CodeInputEvent::CursorMoved>) {
          update_cursor_position(e.offset, cx);
        } else if constexpr (std::is_same_v<E, CodeInputEvent::Save>) {
          request_save_active_file(cx);
        } else if constexpr (std::is_same_v<E, CodeInputEvent::Reload>) {
          reload_active_file(cx);
        } else if constexpr (std::is_same_v<E, CodeInputEvent::CloseTab>) {
          close_active_tab(cx);
        } else if constexpr (std::is_same_v<E, CodeInputEvent::NextTab>) {
          activate_editor_tab(1, cx);
        } else if constexpr (std::is_same_v<E, CodeInputEvent::PrevTab>) {
          activate_editor_tab(-1, cx);
        }
      },
      event.value);
}

// Only submitting and dismissing matter here; other input events, if they arrive, fall through
// with no effect.
void EditorView::on_rename_input_event(const TextInputEvent& event, Context<EditorView>& cx) {
  if (event.get<TextInputEvent::Submitted>() != nullptr) {
    submit_rename(cx);
  } else if (event.get<TextInputEvent::Dismissed>() != nullptr) {
    close_rename_row(cx);
  }
}

void EditorView::show_hover_hint(std::string text, float x, float y, Context<EditorView>& cx) {
  const Point at{x, y};
  // An unset hint equals no text, so the first hint always gets past this test.
  if (hover_hint == text && hover_hint_at == at) return;
  hover_hint = std::move(text);
  hover_hint_at = at;
  cx.notify();
}

void EditorView::hide_hover_hint(Context<EditorView>& cx) {
  // Has to be read before the resets below, which would make it false every time.
  const bool shown = hover_hint.has_value() || hover_hint_at.has_value();
  hover_hint.reset();
  hover_hint_at.reset();
  if (shown) cx.notify();
}

}  // namespace vy::app
