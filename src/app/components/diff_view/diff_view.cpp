// Drawing the diff view.

#include "app/components/diff_view/diff_view.h"

#include <algorithm>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "app/assets/theme_palette.h"
#include "app/components/diff_view/diff_view_texts.h"
#include "core/support/visible_name.h"

namespace vy::app {
namespace {

using namespace ui;

struct RowLook {
  std::uint32_t background;
  std::uint32_t text;
  const char* prefix;
};

RowLook row_look(DiffLineKind kind, const ThemePalette& palette) {
  switch (kind) {
    case DiffLineKind::Added:
      return {palette.success_soft, palette.success, "+"};
    case DiffLineKind::Removed:
      return {palette.danger_soft, palette.danger, "-"};
    case DiffLineKind::Unchanged:
      break;
  }
  return {palette.bg, palette.text, " "};
}

AnyElement header(const ThemePalette& palette, bool russian) {
  return div()
      .id("diff-header")
      .flex_col()
      .p_x(rems(0.75))
      .p_y(rems(0.5))
      .border_b(1)
      .border_color(rgb(palette.border))
      .bg(rgb(palette.bg_panel))
      .child(div()
                 .text_size(px(10))
                 .text_color(rgb(palette.text_muted))
                 .child(std::string(diff_view_text(DiffViewText::Badge, russian))))
      .child(div()
                 .p_t(rems(0.125))
                 .font_weight(600)
                 .text_color(rgb(palette.text))
                 .child(std::string(diff_view_text(DiffViewText::Title, russian))));
}

AnyElement empty_state(const ThemePalette& palette, DiffViewText message, bool russian) {
  return div()
      .id("diff-empty")
      .p(rems(0.75))
      .text_color(rgb(palette.text_secondary))
      .child(std::string(diff_view_text(message, russian)));
}

AnyElement row(const DiffLine& line, const ThemePalette& palette) {
  const RowLook look = row_look(line.kind, palette);
  return div()
      .flex()
      .w_full()
      .bg(rgb(look.background))
      .text_color(rgb(look.text))
      .child(div()
                 .w(px(20))
                 .flex_shrink_0()
                 .p_x(rems(0.25))
                 .text_color(rgb(palette.text_muted))
                 .child(look.prefix))
      .child(div().flex_1().p_x(rems(0.5)).child(line.text));
}

// The first rows of the diff, built only where they are in view.
AnyElement line_list(std::string path, std::shared_ptr<const std::vector<DiffLine>> lines,
                     const ThemePalette& palette) {
  const std::size_t count = std::min(lines->size(), DiffView::kMaxRows);
  RenderRows render_rows = [lines, palette](std::size_t begin, std::size_t end, Window&, App&) {
    std::vector<AnyElement> rows;
    rows.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) rows.push_back(row((*lines)[i], palette));
    return rows;
  };
  return div()
      .id("diff-list")
      .flex_col()
      .flex_1()
      .min_h(px(0))
      .font_family("Menlo")
      .no_wrap()
      .bg(rgb(palette.bg_inset))
      .child(div()
                 .id("diff-file")
                 .p_x(rems(0.75))
                 .p_y(rems(0.5))
                 .border_b(1)
                 .border_color(rgb(palette.border))
                 .bg(rgb(palette.bg_surface))
                 .text_color(rgb(palette.text))
                 // One line inside the panel: a longer path ends in "…".
                 .truncate()
                 .child(visible_name(path)))
      .child(uniform_list("diff-lines", count, std::move(render_rows))
                 .flex_1()
                 .min_h(px(0))
                 .overflow_scroll());
}

// A keystroke's write waits for one slice of a copy at most, however long the file.
constexpr std::size_t kCopySlice = std::size_t{1} << 20;

// What the line diff of a clean document (its text is its saved text) shows, taken from its text
// alone: its first kMaxRows lines, each line longer than a row shows cut after one byte more than
// that (shown_text then cuts it where it cuts the whole line). A few hundred kilobytes at most,
// however long the file.
std::string clean_document_head(const GapText& text) {
  constexpr std::size_t kKept = DiffView::kShownLineBytes + 1;
  std::string head;
  std::string scratch;
  std::size_t at = 0;
  for (std::size_t rows = 0; rows < DiffView::kMaxRows && at < text.size(); ++rows) {
    // One byte beyond what is kept, so a line break just after it is seen.
    const std::string_view window = text.view(at, kKept + 1, scratch);
    const std::size_t line_break = window.find('\n');
    if (line_break != std::string_view::npos) {
      head.append(window.substr(0, line_break + 1));
      at += line_break + 1;
      continue;
    }
    if (window.size() <= kKept) {
      head.append(window);  // the last line, unended
      break;
    }
    head.append(window.substr(0, kKept));
    head += '\n';
    const std::size_t end = text.find('\n', at + kKept);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return head;
}

const OpenDocument* find_document(const std::vector<OpenDocument>& documents,
                                  const std::string& path) {
  const auto it = std::find_if(documents.begin(), documents.end(),
                               [&](const OpenDocument& d) { return d.path == path; });
  return it == documents.end() ? nullptr : &*it;
}

// Up to `count` bytes of the document's text from `at`, as one or two views of its storage.
template <typename Take>
void text_slice(const GapText& text, std::size_t at, std::size_t count, const Take& take) {
  const auto pieces = text.pieces();
  const std::size_t split = pieces[0].size();
  if (at < split) {
    const std::string_view first = pieces[0].substr(at, count);
    take(first);
    count -= first.size();
    at = split;
  }
  if (count > 0) take(pieces[1].substr(at - split, count));
}

// The open document `path`, or null when the documents were written since the count `writes`.
const OpenDocument* unmoved(const AppState& state, const std::vector<OpenDocument>& documents,
                            const std::string& path, std::uint64_t writes) {
  if (state.open_documents.write_count() != writes) return nullptr;
  return find_document(documents, path);
}

enum class Copied : std::uint8_t { Ready, Stopped, WholeTexts };

// The row texts (diff_row_texts.h) of the open document `path`: what the whole texts' diff shows,
// without copying a long line. Read a slice at a time like the whole copy below, each slice under
// a read of its own; long lines of one length are compared in place the same way. A write between
// two slices starts it again from the new texts.
Copied copy_row_texts(const AppState& state, const std::string& path, const std::stop_token& stop,
                      std::uint64_t& writes, std::optional<std::string>& saved, std::string& text) {
  for (;;) {
    if (stop.stop_requested()) return Copied::Stopped;
    std::size_t saved_size = 0;
    std::size_t text_size = 0;
    std::size_t head = 0;
    std::size_t tail = 0;
    {
      auto documents = state.open_documents.read();
      writes = state.open_documents.write_count();
      const OpenDocument* document = find_document(*documents, path);
      saved.reset();
      text.clear();
      if (document == nullptr) return Copied::Ready;
      // A clean document's rows are its first lines unchanged: no copy of the whole file is made
      // for them (after a save, or on opening a file of hundreds of megabytes).
      const bool match_known =
          document->revision != 0 && document->saved_match.revision == document->revision;
      if (!document->dirty && match_known) {
        text = clean_document_head(document->text);
        saved = text;
        return Copied::Ready;
      }
      saved_size = document->saved_text.size();
      text_size = document->text.size();
      // Lines wholly inside the bytes both texts share are known equal without a comparison.
      if (match_known) {
        head = document->saved_match.prefix;
        tail = document->saved_match.suffix;
      }
    }
    RowTexts rows(saved_size, text_size, head, tail);
    bool moved = false;
    while (rows.read(TextSide::Saved) < saved_size || rows.read(TextSide::Current) < text_size) {
      if (stop.stop_requested()) return Copied::Stopped;
      auto documents = state.open_documents.read();
      const OpenDocument* document = unmoved(state, *documents, path, writes);
      moved = document == nullptr;
      if (moved) break;
      const std::size_t saved_at = rows.read(TextSide::Saved);
      if (saved_at < saved_size) {
        rows.add(TextSide::Saved,
                 std::string_view(document->saved_text).substr(saved_at, kCopySlice));
      } else {
        text_slice(document->text, rows.read(TextSide::Current), kCopySlice,
                   [&](std::string_view piece) { rows.add(TextSide::Current, piece); });
      }
    }
    if (moved) continue;
    std::string scratch_a;
    std::string scratch_b;
    const RowTexts::Marked marked =
        rows.mark_long_lines([&](TextSide a_side, std::size_t a, TextSide b_side, std::size_t b,
                                 std::size_t length) -> std::optional<bool> {
          for (std::size_t done = 0; done < length; done += kCopySlice) {
            if (stop.stop_requested()) return std::nullopt;
            auto documents = state.open_documents.read();
            const OpenDocument* document = unmoved(state, *documents, path, writes);
            if (document == nullptr) return std::nullopt;
            const auto bytes = [&](TextSide side, std::size_t at, std::string& scratch) {
              const std::size_t count = std::min(kCopySlice, length - done);
              return side == TextSide::Saved
                         ? std::string_view(document->saved_text).substr(at + done, count)
                         : document->text.view(at + done, count, scratch);
            };
            if (bytes(a_side, a, scratch_a) != bytes(b_side, b, scratch_b)) return false;
          }
          return true;
        });
    if (marked == RowTexts::Marked::TooCostly) return Copied::WholeTexts;
    if (marked == RowTexts::Marked::Moved) continue;
    saved = std::move(rows.saved());
    text = std::move(rows.text());
    return Copied::Ready;
  }
}

// Copies the whole saved and current text of the open document `path` (none saved when it is not
// open) a slice at a time, each slice under a read of its own, so no write waits for the whole
// copy; a write between two slices means the texts moved on, and the copy starts again from the
// new ones. `writes` is the documents' write count the copies stand for. False when stopped.
bool copy_document_texts(const AppState& state, const std::string& path,
                         const std::stop_token& stop, std::uint64_t& writes,
                         std::optional<std::string>& saved, std::string& text) {
  for (;;) {
    if (stop.stop_requested()) return false;
    std::size_t saved_size = 0;
    std::size_t text_size = 0;
    {
      auto documents = state.open_documents.read();
      writes = state.open_documents.write_count();
      const OpenDocument* document = find_document(*documents, path);
      saved.reset();
      text.clear();
      if (document == nullptr) return true;
      saved_size = document->saved_text.size();
      text_size = document->text.size();
    }
    std::string saved_copy;
    saved_copy.reserve(saved_size);
    text.reserve(text_size);
    bool moved = false;
    std::string scratch;
    while (!moved && (saved_copy.size() < saved_size || text.size() < text_size)) {
      if (stop.stop_requested()) return false;
      auto documents = state.open_documents.read();
      const OpenDocument* document = find_document(*documents, path);
      moved = state.open_documents.write_count() != writes || document == nullptr;
      if (moved) break;
      if (saved_copy.size() < saved_size) {
        saved_copy.append(document->saved_text, saved_copy.size(), kCopySlice);
      } else {
        text.append(document->text.view(text.size(), kCopySlice, scratch));
      }
    }
    if (!moved) {
      saved = std::move(saved_copy);
      return true;
    }
  }
}

}  // namespace

Entity<DiffView> DiffView::create(Window&, App& app, std::shared_ptr<AppState> state,
                                  DiffSource source) {
  if (!source) {
    source = [](std::string_view saved, std::string_view text) {
      return line_diff_head(saved, text, kMaxRows);
    };
  }
  return app.new_entity<DiffView>([&](Context<DiffView>&) {
    DiffView view;
    view.state = std::move(state);
    view.source_ = std::move(source);
    return view;
  });
}

void DiffView::start_diff(std::string path, Context<DiffView>& cx) {
  computing_ = true;
  state->runtime->spawn_blocking([state = state, source = source_, path = std::move(path),
                                  ui = cx.executor(),
                                  weak = cx.weak_entity()](std::stop_token stop) mutable {
    if (stop.stop_requested()) return;
    Shown diffed;
    diffed.path = std::move(path);
    std::optional<std::string> saved;
    std::string text;
    const Copied copied = copy_row_texts(*state, diffed.path, stop, diffed.writes, saved, text);
    if (copied == Copied::Stopped) return;
    if (copied == Copied::WholeTexts &&
        !copy_document_texts(*state, diffed.path, stop, diffed.writes, saved, text)) {
      return;
    }
    std::vector<DiffLine> lines = saved ? source(*saved, text) : std::vector<DiffLine>();
    // Rows keep only what they show of a long line (the diff of a line of megabytes holds it
    // twice otherwise, for as long as it is shown).
    for (DiffLine& line : lines) line.text = row_shown_text(line.text);
    diffed.lines = std::make_shared<const std::vector<DiffLine>>(std::move(lines));
    ui.post([weak, diffed = std::move(diffed)](App& app) mutable {
      weak.update(app, [&](DiffView& self, Context<DiffView>& vcx) {
        self.computing_ = false;
        self.shown_ = std::move(diffed);
        vcx.notify();
      });
    });
  });
}

AnyElement DiffView::render(Window&, Context<DiffView>& cx) {
  const ThemePalette& palette = theme_palette(*state->theme_mode.read());
  const bool russian = ui_locale_is_russian(*state);
  Div root = div()
                 .id("diff-view")
                 .flex_col()
                 .size_full()
                 .bg(rgb(palette.bg_sidebar))
                 .child(header(palette, russian));

  const std::optional<std::string> active = *state->active_file.read();
  if (!active) {
    return std::move(root).child(empty_state(palette, DiffViewText::NoFileSelected, russian));
  }
  bool open = false;
  std::uint64_t writes = 0;
  {
    // Read under the guard, so the count stands for the documents as they are read.
    auto documents = state->open_documents.read();
    writes = state->open_documents.write_count();
    open = std::any_of(documents->begin(), documents->end(),
                       [&](const OpenDocument& d) { return d.path == *active; });
  }
  if (!open) return std::move(root).child(empty_state(palette, DiffViewText::FileNotOpen, russian));
  const bool current = shown_ && shown_->path == *active && shown_->writes == writes;
  if (!current && !computing_) start_diff(*active, cx);
  // Until the file's first diff is ready its list is empty.
  static const auto kNoLines = std::make_shared<const std::vector<DiffLine>>();
  const bool same_file = shown_ && shown_->path == *active;
  return std::move(root).child(line_list(*active, same_file ? shown_->lines : kNoLines, palette));
}

}  // namespace vy::app
