/*
 * Builds the window's top bar from the application state and turns left presses on it into window
 * moves, file navigation, menu toggling and window commands. A render chooses the palette, copies
 * the state into a snapshot and hands these to small builders, one for each part of the bar. The
 * handlers they attach don't rely on that snapshot: they act on the live state through the view,
 * or on the window. Handlers that change what is shown then notify the view, so a later render
 * reads the state again.
 */
#include "app/components/toolbar/toolbar.h"

#include <cstddef>

#include "app/components/toolbar/toolbar_texts.h"
#include "app/state/document_ops.h"

namespace vy::app {

using namespace ui;

namespace {

// Stands in when a root is set but yields no usable name; with no root at all the picker shows the
// ChooseProject text instead.
constexpr std::string_view kFallbackProjectName = "vy-ide";

// What one render shows, each member copied under its own lock.
struct ToolbarSnapshot {
  bool is_ru = false;
  std::optional<std::filesystem::path> root;
  bool back_enabled = false;
  bool forward_enabled = false;
};

// The read guards here are temporaries that end with their statement, so no two of them are held
// together. The members may therefore come from slightly different moments. The root is copied, so
// using it later needs no lock.
ToolbarSnapshot take_snapshot(const AppState& state) {
  ToolbarSnapshot s;
  s.is_ru = ui_locale_is_russian(state);
  s.root = state.workspace.read()->workspace_root;
  s.back_enabled = !state.nav_back.read()->empty();
  s.forward_enabled = !state.nav_forward.read()->empty();
  return s;
}

// The common frame of the product and workspace badges; each caller adds its own id, text style
// and content.
Div badge_box(const ThemePalette& p) {
  return div().h(px(26)).flex().items_center().p_x(px(8)).rounded(6).bg(rgb(p.bg_highlight));
}

// Fills the width the other parts leave: it grows from a basis of 0, and its minimum width of 0
// lets a long path be cut instead of pushing the buttons out. A window move takes two events: the
// press only sets drag_pending, and the first pointer move after it starts the move, so a plain
// click leaves the window where it is.
Div drag_area(const ThemePalette& p, const ToolbarSnapshot& s, Context<Toolbar>& cx) {
  std::string root_text =
      s.root ? path_text(*s.root) : std::string(toolbar_text(ToolbarText::NoWorkspace, s.is_ru));
  return div()
      .id("toolbar-drag-area")
      .flex()
      .items_center()
      .gap(px(8))
      .flex_grow(1)
      .flex_shrink(1)
      .flex_basis(px(0))
      .min_w(px(0))
      .on_mouse_down(MouseButton::Left, cx.listener<MouseDownEvent>(
                                            [](Toolbar& self, const MouseDownEvent&, Window&,
                                               Context<Toolbar>&) { self.drag_pending = true; }))
      .on_mouse_up(MouseButton::Left,
                   cx.listener<MouseUpEvent>([](Toolbar& self, const MouseUpEvent&, Window&,
                                                Context<Toolbar>&) { self.drag_pending = false; }))
      .on_mouse_move(cx.listener<MouseMoveEvent>(
          [](Toolbar& self, const MouseMoveEvent& e, Window& window, Context<Toolbar>&) {
            // Without a press that began on this area, pointer moves are ignored, even with the
            // button held down from elsewhere.
            if (!self.drag_pending) return;
            // Cleared before the button is tested, so one press starts at most one window move and
            // a stale press is dropped by the first move.
            self.drag_pending = false;
            // A press whose release went elsewhere moves nothing once the button is up.
            if (e.left_pressed) window.start_window_move();
          }))
      .child(div()
                 .id("toolbar-logo")
                 .size(px(26))
                 .flex_shrink_0()
                 .flex()
                 .items_center()
                 .justify_center()
                 .rounded(6)
                 .bg(rgb(p.bg_highlight))
                 .child(img(std::string(kToolbarLogoImage)).size(px(15))))
      .child(badge_box(p)
                 .id("toolbar-product")
                 .flex_shrink_0()
                 .justify_center()
                 .text_size(px(11))
                 .font_weight(500)
                 .text_color(rgb(p.text))
                 .child(text("OSTREL")))
      .child(badge_box(p)
                 .id("toolbar-workspace")
                 .min_w(px(0))
                 .overflow_hidden()
                 .border()
                 .border_color(rgb(p.border))
                 .text_size(px(10))
                 .text_color(rgb(p.text_secondary))
                 .truncate()
                 .child(text(std::move(root_text))));
}

// Builds one navigation button; `navigate` is a plain function pointer, copied into the handler,
// so back and forward share this code. `enabled` is the state at render time and decides both the
// text colour and whether the button reacts.
Div nav_button(const ThemePalette& p, std::string id, std::string_view glyph, bool enabled,
               Context<Toolbar>& cx, void (*navigate)(const std::shared_ptr<AppState>&)) {
  Div button = div()
                   .id(std::move(id))
                   .size(px(30))
                   .flex()
                   .items_center()
                   .justify_center()
                   .border()
                   .border_color(rgb(p.border))
                   .rounded(8)
                   .bg(rgb(p.bg_raised))
                   .text_size(px(14))
                   .text_color(rgb(enabled ? p.text : p.text_muted))
                   .child(text(std::string(glyph)));
  // A disabled button leaves here without pointer cursor, hover colours or press handler, so a
  // press on it never reaches `navigate`.
  if (!enabled) return button;
  return std::move(button)
      .cursor_pointer()
      .hover([&](HoverStyle& h) {
        h.background = rgb(p.bg_selected);
        h.border_color = rgb(p.border_strong);
        h.text_color = rgb(p.accent);
      })
      .on_mouse_down(MouseButton::Left,
                     cx.listener<MouseDownEvent>([navigate](Toolbar& self, const MouseDownEvent&,
                                                            Window&, Context<Toolbar>& cx) {
                       navigate(self.state);
                       // Navigating can empty one history stack or fill the other; the new render
                       // reads both again and updates the two buttons.
                       cx.notify();
                     }));
}

// The label and the status dot both follow from whether the snapshot has a root: with one, the
// project name and the success colour; without, the prompt text and the muted colour. The label
// takes the space between dot and arrow and is truncated when too long.
Div project_picker(const ThemePalette& p, const ToolbarSnapshot& s, Context<Toolbar>& cx) {
  std::string label = s.root ? toolbar_project_name(*s.root)
                             : std::string(toolbar_text(ToolbarText::ChooseProject, s.is_ru));
  return div()
      .id("toolbar-project-picker")
      .w(px(210))
      .h(px(28))
      .flex_shrink_0()
      .flex()
      .items_center()
      .justify_between()
      .gap(px(8))
      .p_x(px(8))
      .border()
      .border_color(rgb(p.border))
      .rounded(6)
      .bg(rgb(p.bg_highlight))
      .text_color(rgb(p.text))
      .cursor_pointer()
      .hover([&](HoverStyle& h) {
        h.background = rgb(p.bg_selected);
        h.border_color = rgb(p.border_strong);
      })
      .on_mouse_down(MouseButton::Left,
                     cx.listener<MouseDownEvent>(
                         [](Toolbar& self, const MouseDownEvent&, Window&, Context<Toolbar>& cx) {
                           {
                             // The inner braces end the write guard before the revision is raised
                             // and the view notified, so neither call runs while this handler
                             // holds the lock on project_menu_open.
                             auto open = self.state->project_menu_open.write();
                             *open = !*open;
                           }
                           // The window draws the menu: the revision brings it into this frame.
                           raise_ui_revision(*self.state);
                           cx.notify();
                         }))
      .child(div()
                 .id("toolbar-status-dot")
                 .size(px(8))
                 .flex_shrink_0()
                 .rounded(9999)
                 .bg(rgb(s.root ? p.success : p.text_muted)))
      .child(div()
                 .id("toolbar-project-label")
                 .flex()
                 .flex_grow(1)
                 .flex_shrink(1)
                 .flex_basis(px(0))
                 .min_w(px(0))
                 .overflow_hidden()
                 .text_size(px(12))
                 .font_weight(500)
                 .text_color(rgb(p.text))
                 .truncate()
                 .child(text(std::move(label))))
      .child(div().text_size(px(11)).text_color(rgb(p.text_secondary)).child(text("\u25BE")));  // ▾
}

}  // namespace

// The builder captures `state` by reference and moves it into the view, so it has to run during
// this call and only once. A new view starts with no drag pending.
Entity<Toolbar> Toolbar::create(Window&, App& app, std::shared_ptr<AppState> state) {
  return app.new_entity<Toolbar>([&](Context<Toolbar>&) {
    return Toolbar{std::move(state), false};
  });
}

std::string toolbar_project_name(const std::filesystem::path& root) {
  // The last component that is not a trailing separator or ".": "/work/shop/" is "shop".
  std::filesystem::path last;
  // Walks the components from the front and keeps the latest usable one: "/work/shop/." gives "/",
  // "work", "shop" and ".", which leaves "shop".
  for (const std::filesystem::path& part : root) {
    if (part.empty() || part == ".") continue;
    last = part;
  }
  // What remains may still not be a name: "." leaves nothing, "/work/.." leaves ".." and "/"
  // leaves the root directory itself. These give the fallback name, as does a bare root name such
  // as a drive.
  if (last.empty() || last == ".." || last == root.root_directory() || last == root.root_name()) {
    return std::string(kFallbackProjectName);
  }
  return path_text(last);
}

// The returned views point at literals and constants, not at `label`, so the result may outlive
// the argument.
WindowControlGlyph window_control_glyph(std::string_view label) {
  if (label == kMinimizeLabel) return {"\u2013", 16, "window-minimize"};  // –
  if (label == kMaximizeLabel) return {kMaximizeLabel, 12, "window-maximize"};
  return {kCloseLabel, 15, "window-close"};
}

// Three arguments must agree, as nothing here checks them against each other: `label` picks the
// glyph and element id, `is_close` only the colours, and `on_press` what the button does.
Div window_controls(const ThemePalette& p, std::string_view label, bool is_close,
                    std::function<void(Window&)> on_press) {
  const WindowControlGlyph glyph = window_control_glyph(label);
  return div()
      .id(std::string(glyph.id))
      .w(px(46))
      .h(px(38))
      .flex_shrink_0()
      .flex()
      .items_center()
      .justify_center()
      .bg(rgb(p.bg_panel))
      .cursor_pointer()
      .text_color(rgb(is_close ? p.danger : p.text_secondary))
      .hover([&](HoverStyle& h) {
        h.background = rgb(is_close ? kCloseHoverBackground : p.bg_selected);
        h.text_color = rgb(is_close ? kCloseHoverText : p.text);
      })
      .on_mouse_down(MouseButton::Left,
                     [on_press = std::move(on_press)](const MouseDownEvent&, Window& window, App&) {
                       // Runs on the press, without waiting for the release. The function must
                       // hold a target, as calling an empty std::function throws.
                       on_press(window);
                     })
      .child(
          div().font_weight(500).text_size(px(glyph.size)).child(text(std::string(glyph.glyph))));
}

AnyElement Toolbar::render(Window&, Context<Toolbar>& cx) {
  const ThemePalette& p = theme_palette(*state->theme_mode.read());
  // Taken once for the whole bar, so the workspace badge and the project picker show the same root
  // even if the workspace changes during the render.
  const ToolbarSnapshot s = take_snapshot(*state);
  return div()
      .id("toolbar")
      .w_full()
      .h(px(38))
      .flex_shrink_0()
      .flex()
      .items_center()
      .gap(px(4))
      .p_x(px(8))
      .border_b()
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_panel))
      .child(drag_area(p, s, cx))
      .child(div()
                 .flex()
                 .items_center()
                 .gap(px(4))
                 .flex_shrink_0()
                 .child(nav_button(p, "toolbar-back", "\u2039", s.back_enabled, cx, &navigate_back))
                 .child(nav_button(p, "toolbar-forward", "\u203A", s.forward_enabled, cx,
                                   &navigate_forward)))
      .child(project_picker(p, s, cx))
      .child(div()
                 .flex()
                 .items_center()
                 .flex_shrink_0()
                 .child(window_controls(p, kMinimizeLabel, false,
                                        [](Window& window) { window.minimize(); }))
                 .child(window_controls(p, kMaximizeLabel, false,
                                        [](Window& window) { window.toggle_maximize(); }))
                 .child(window_controls(p, kCloseLabel, true,
                                        [](Window& window) { window.request_close(); })));
}

}  // namespace vy::app
