#pragma once
// What an editing operation asks of the input that owns the model: the reports to send, in order,
// whether to redraw, and text to write to the clipboard. Each input maps the reports onto its own
// events (the code input reports both kinds; the text input only text changes).

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace vy::app {

struct EditReport {
  enum class Kind : unsigned char { TextChanged, CaretMoved };
  Kind kind = Kind::CaretMoved;
  std::size_t caret = 0;  // the caret's byte offset, for CaretMoved
  friend bool operator==(const EditReport&, const EditReport&) = default;
};

// What a text change replaced: bytes [start, end) of the text before it, by `text`.
struct ContentEdit {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
  friend bool operator==(const ContentEdit&, const ContentEdit&) = default;
};

struct EditEffects {
  // A text change is always followed by the caret report of the same edit. The changed text is
  // the model's content after the operation.
  std::vector<EditReport> reports;
  // One per TextChanged report, in the same order.
  std::vector<ContentEdit> edits;
  bool redraw = false;
  std::optional<std::string> clipboard_text;

  bool changed_text() const {
    for (const EditReport& report : reports) {
      if (report.kind == EditReport::Kind::TextChanged) return true;
    }
    return false;
  }
  // Appends what a later step of the same operation asked for.
  void append(EditEffects later) {
    reports.insert(reports.end(), later.reports.begin(), later.reports.end());
    edits.insert(edits.end(), std::make_move_iterator(later.edits.begin()),
                 std::make_move_iterator(later.edits.end()));
    redraw = redraw || later.redraw;
    if (later.clipboard_text) clipboard_text = std::move(later.clipboard_text);
  }
};

inline EditReport caret_moved(std::size_t caret) {
  return {EditReport::Kind::CaretMoved, caret};
}
inline EditReport text_changed() {
  return {EditReport::Kind::TextChanged, 0};
}

}  // namespace vy::app
