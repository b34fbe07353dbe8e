// Drawing the explorer.

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/assets/theme_palette.h"
#include "app/assets/tip_box.h"
#include "app/components/file_tree/explorer_texts.h"
#include "app/components/file_tree/file_tree_view.h"
#include "app/components/file_tree/indexing_progress.h"
#include "app/state/workspace_ops.h"
#include "core/support/visible_name.h"

namespace vy::app {
namespace {

using namespace ui;

// What the rows need of one drawing, shared with the list's row renderer.
struct RowContext {
  // Sharing the list keeps it alive for the row renderer even after a toggle or refresh has put
  // another list into the view's rows_.
  std::shared_ptr<const std::vector<FileTreeRow>> rows;
  // Looked up by a row's relative path, so a file is marked only when both sides spell that path
  // the same way.
  std::set<std::string> problem_files;
  std::optional<std::string> active_file;
  ThemePalette palette;
  // Weak, because each row's press handler carries a copy and must not keep the view alive.
  WeakEntity<FileTreeView> view;
};

// The last component of the root once trailing separators are dropped.
std::optional<std::string> workspace_name(const std::optional<std::filesystem::path>& root) {
  if (!root) return std::nullopt;
  // filename() is empty for a path that ends in a separator, so "/home/proj/" is first cut to
  // "/home/proj" and then gives "proj". The size test in the loop leaves a lone "/" as it is.
  std::string text = root->native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::string name = path_text(std::filesystem::path(text).filename());
  // A root of "/" has no last component, so it ends here and the caller shows the same text as
  // without a workspace.
  if (name.empty()) return std::nullopt;
  return visible_name(name);
}

AnyElement header(const ThemePalette& p, std::string name, bool russian) {
  return div()
      .id("explorer-header")
      .flex_col()
      .p_y(px(6))
      .p_x(px(12))
      .border_b(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_sidebar))
      .child(div()
                 .text_size(px(10))
                 .text_color(rgb(p.text_muted))
                 .child(std::string(explorer_text(ExplorerText::Title, russian))))
      .child(div()
                 .id("explorer-workspace-name")
                 .p_t(px(2))
                 .text_size(px(12))
                 .font_weight(500)
                 .text_color(rgb(p.text))
                 .child(std::move(name)));
}

// One line of text whatever it says, so the card keeps its height from its first frame to its
// last; a text cut with "…" is shown whole above the card while the pointer rests on it.
AnyElement indexing_box(const ThemePalette& p, const std::string& text, float fill_width,
                        bool hovered, WeakEntity<FileTreeView> view) {
  // Truncation holds the text to a single line, which is what gives the card its fixed height.
  Div line =
      div().id("explorer-indexing-text").text_size(px(11)).text_color(rgb(p.text)).truncate();
  line.child(text);
  // The tip hangs from the line itself and is built only in drawings made while the pointer is on
  // the card; set_card_hovered asks for a new drawing at each change, so it appears and goes
  // without other triggers.
  if (hovered) {
    line.child(
        overlay(tip_box(p, "explorer-indexing-tip").text_color(rgb(p.text)).no_wrap().child(text))
            .attach(Corner::TopLeft)
            .offset({0, 12}));
  }
  // The fill below is sized as a percentage of the track, not in pixels: a fill_width of 47 on the
  // track of 188 becomes 100 * 47 / 188 = 25 percent, whatever width the track really gets. The
  // card itself may not shrink, so a long list below cannot squeeze it.
  return div()
      .id("explorer-indexing")
      .flex_col()
      .flex_shrink_0()
      .m_t(px(8))
      .m_r(px(8))
      .m_b(px(4))
      .m_l(px(8))
      .p(px(8))
      .rounded(6)
      .border(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_raised))
      .on_hover([view](const bool& inside, Window&, App& app) {
        // The flag travels through the view: it is stored there and comes back as `hovered` in the
        // next drawing.
        view.update(app, [&](FileTreeView& v, Context<FileTreeView>& cx) {
          v.set_card_hovered(inside, cx);
        });
      })
      .child(std::move(line))
      .child(div()
                 .id("explorer-indexing-track")
                 .m_t(px(8))
                 .relative()
                 // Its full width where the column has room, else the card's: the fill keeps
                 // its share of the track, so a narrowed explorer keeps the bar inside the card.
                 .w_full()
                 .max_w(px(kIndexingTrackWidth))
                 .h(px(6))
                 .rounded(9999)
                 .bg(rgb(p.border))
                 .child(div()
                            .id("explorer-indexing-fill")
                            .absolute()
                            .left(px(0))
                            .top(px(0))
                            .w(pct(100 * fill_width / kIndexingTrackWidth))
                            .h(px(6))
                            .rounded(9999)
                            .bg(rgb(p.accent))));
}

// The handler owns its copy of the row. A reference into the list would not do, since toggle_dir
// replaces the list while the handler is still running.
Listener<MouseDownEvent> row_press(WeakEntity<FileTreeView> view, FileTreeRow row) {
  return [view, row = std::move(row)](const MouseDownEvent&, Window&, App& app) {
    view.update(app, [&](FileTreeView& v, Context<FileTreeView>& cx) {
      if (row.is_dir) {
        v.toggle_dir(row.path);
        // toggle_dir rebuilds the rows but has no context to ask for a drawing, so that is done
        // here. Opening a file leaves the rows as they are and needs none.
        cx.notify();
      } else {
        v.open_row(row);
      }
    });
  };
}

// Draws one row from the shared drawing data. The indent grows by 12 px a level from a base of 8,
// so a row at depth 2 starts 32 px in.
AnyElement tree_row(const RowContext& c, const FileTreeRow& row) {
  const ThemePalette& p = c.palette;
  // A folder is not marked, even when its own path is in the set.
  const bool has_problem = !row.is_dir && c.problem_files.contains(row.path);
  const bool active = c.active_file && *c.active_file == row.path;
  const char* marker = row.is_dir ? (row.expanded ? "▾" : "▸") : "•";
  // The problem colour wins over the others; has_problem is already false for folders, so they
  // keep the secondary colour.
  const std::uint32_t text_colour = has_problem ? p.danger : row.is_dir ? p.text_secondary : p.text;
  // Both branches are wrapped in AnyElement because the conditional needs one common type; the
  // zero-width element stands for "no mark".
  AnyElement mark =
      has_problem
          ? AnyElement(
                div().text_size(px(10)).font_weight(600).text_color(rgb(p.danger)).child("!"))
          : AnyElement(div().w(px(0)));
  // The id comes from the path and not from the index, so a row keeps it when an expanded folder
  // above pushes the row down. The inner box has its border in every state, drawn in the sidebar's
  // colour when the row is not active, so that becoming active does not shift the text.
  return div()
      .id("tree-row-" + row.path)
      .p_x(px(8))
      .p_y(px(2))
      .cursor_pointer()
      .on_mouse_down(MouseButton::Left, row_press(c.view, row))
      .child(div()
                 .p_l(px(static_cast<float>(row.depth) * 12 + 8))
                 .p_r(px(8))
                 .p_y(px(2))
                 .rounded(4)
                 .border(1)
                 .border_color(rgb(active ? p.border_strong : p.bg_sidebar))
                 .bg(rgb(active ? p.accent_soft : p.bg_sidebar))
                 .hover([&](HoverStyle& h) {
                   // The active row keeps its own background under the pointer, so hovering does
                   // not hide which file is active.
                   h.background = rgb(active ? p.accent_soft : p.bg_highlight);
                 })
                 .flex()
                 .flex_row()
                 .items_center()
                 .gap(px(8))
                 .text_size(px(11))
                 .text_color(rgb(text_colour))
                 .child(div()
                            .w(px(12))
                            .flex_shrink_0()
                            .text_color(rgb(row.is_dir ? p.text_muted : p.text_secondary))
                            .child(marker))
                 // A name wider than the panel ends in "…".
                 .child(div().flex_1().min_w(px(0)).truncate().overflow_hidden().child(row.name))
                 .child(std::move(mark)));
}

AnyElement recent_section(const ThemePalette& p, const std::vector<std::string>& recent,
                          const std::shared_ptr<AppState>& state, const ConfirmLeave& confirm,
                          bool russian) {
  // The section may not shrink: its full height counts towards the scrolling list it is added to.
  Div section =
      div()
          .id("explorer-recent")
          .flex_shrink_0()
          .flex_col()
          .m_t(px(12))
          .border_t(1)
          .border_color(rgb(p.border))
          .p(px(12))
          .child(div()
                     .text_size(px(11))
                     .text_color(rgb(p.text_secondary))
                     .child(std::string(explorer_text(ExplorerText::RecentProjects, russian))));
  for (const std::string& entry : recent) {
    // A column, so a path longer than the row wraps inside it rather than running past its edge.
    section.child(div()
                      .flex_col()
                      .m_t(px(8))
                      .p_y(px(8))
                      .p_x(px(12))
                      .rounded(8)
                      .border(1)
                      .border_color(rgb(p.border))
                      .bg(rgb(p.bg_raised))
                      .text_color(rgb(p.text_secondary))
                      .hover([&](HoverStyle& h) {
                        // Background, border and text change together, since the card's resting
                        // colours set all three.
                        h.background = rgb(p.bg_selected);
                        h.border_color = rgb(p.border_strong);
                        h.text_color = rgb(p.text);
                      })
                      .cursor_pointer()
                      .on_mouse_down(MouseButton::Left,
                                     [weak = std::weak_ptr<AppState>(state), confirm, entry](
                                         const MouseDownEvent&, Window&, App&) {
                                       // Opening waits for the answer about unsaved changes, so
                                       // the work is handed over as a callback. It owns a copy of
                                       // the path, because the list this entry comes from is gone
                                       // by then.
                                       confirm_leave(confirm, [weak, entry] {
                                         // The state is held weakly while the question is open; if
                                         // it no longer exists when the answer comes, nothing is
                                         // opened.
                                         if (auto s = weak.lock())
                                           (void)start_open_workspace(s, entry);
                                       });
                                     })
                      .child(visible_name(entry)));
  }
  return section;
}

}  // namespace

AnyElement FileTreeView::render(Window&, Context<FileTreeView>& cx) {
  // Has to run before rows_ is shared with the renderer and counted below, because it may replace
  // the list.
  refresh_rows();
  const ThemePalette& palette = theme_palette(*state_->theme_mode.read());
  const bool russian = ui_locale_is_russian(*state_);
  std::optional<std::filesystem::path> root = state_->workspace.read()->workspace_root;
  // The fallback covers two cases: no workspace is open, or the root has no last component to
  // show.
  std::string name =
      workspace_name(root).value_or(std::string(explorer_text(ExplorerText::Empty, russian)));

  auto context = std::make_shared<RowContext>();
  {
    // The inner scope ends this read as soon as the set has been copied.
    auto problems = state_->problems.read();
    if (!problems->files_with_problems.empty())
      context->problem_files = problems->files_with_problems;
  }
  const std::vector<std::string> recent = *state_->recent_workspaces.read();
  // Stays empty unless indexing is visible; the card's rules below depend on that.
  std::optional<IndexingProgress> progress;
  {
    auto workspace = state_->workspace.read();
    if (workspace->indexing_visible) {
      progress = indexing_progress(workspace->indexing_done, workspace->indexing_total,
                                   workspace->indexing_phase, russian);
    }
  }
  // Indexing that no longer shows takes the card away only while the pointer is outside the
  // explorer: the rows move up then, and no press aimed at them can land during the move.
  if (progress) {
    // The view keeps the latest text and fill, so a card that outlives the indexing still has
    // something to draw.
    shown_card_text_ = progress->text;
    shown_card_fill_ = progress->fill_width;
  } else if (!root || !pointer_inside_) {
    // Without a workspace the card goes at once, wherever the pointer is. With one, and the
    // pointer inside, the last text stays until set_pointer_inside(false) asks for the drawing
    // that arrives here.
    shown_card_text_.reset();
  }
  // Without this reset a later card could start with its tip already open, left over from the
  // pointer resting on the earlier one.
  if (!shown_card_text_) card_hovered_ = false;
  context->active_file = *state_->active_file.read();
  context->rows = rows_;
  context->palette = palette;
  context->view = cx.weak_entity();

  // Captures the context by value, so the rows, colours and sets of this drawing live as long as
  // the list keeps the renderer.
  RenderRows render_rows = [context](std::size_t begin, std::size_t end, Window&, App&) {
    std::vector<AnyElement> out;
    out.reserve(end - begin);
    // The range is also checked against the size of the list the context holds, so a range
    // reaching past its end yields fewer elements.
    for (std::size_t i = begin; i < end && i < context->rows->size(); ++i) {
      out.push_back(tree_row(*context, (*context->rows)[i]));
    }
    return out;
  };
  // The count comes from the same list that the context shares, so the indexes the renderer is
  // asked for match its rows.
  Div list = uniform_list("file-tree-scroll", rows_->size(), std::move(render_rows))
                 .track_scroll(scroll_handle_)
                 .flex_1()
                 .min_h(px(0));
  // With no root, rebuild_rows has left an empty list, so the hint is the first thing below the
  // header unless a card is shown.
  if (!root) {
    list.child(div()
                   .id("explorer-hint")
                   .flex_shrink_0()
                   .p(px(12))
                   .text_color(rgb(palette.text_secondary))
                   .child(std::string(explorer_text(ExplorerText::NoWorkspaceHint, russian))));
  }
  if (!recent.empty()) list.child(recent_section(palette, recent, state_, confirm_leave, russian));

  return div()
      .id("explorer")
      .flex_col()
      .size_full()
      .min_h(px(0))
      .bg(rgb(palette.bg_sidebar))
      .on_hover([view = cx.weak_entity()](const bool& inside, Window&, App& app) {
        // This hover covers the whole explorer and decides how long a finished card stays; the one
        // on the card only drives its tip.
        view.update(app, [&](FileTreeView& v, Context<FileTreeView>& vcx) {
          v.set_pointer_inside(inside, vcx);
        });
      })
      .child(header(palette, std::move(name), russian))
      .when(shown_card_text_.has_value(),
            [&](Div& d) {
              // The card stands between the header and the list, outside the scrolled part, which
              // is why its coming or going moves the rows.
              d.child(indexing_box(palette, *shown_card_text_, shown_card_fill_, card_hovered_,
                                   cx.weak_entity()));
            })
      .child(std::move(list));
}

}  // namespace vy::app
