// Hit-testing and input-method rectangles over a painted layout of fixed-advance lines.

#include "app/components/text_editing/painted_lines.h"
#include "app/components/text_editing/selection_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vy::app {
namespace {

constexpr float kAdvance = 10;  // every byte of these ASCII lines is 10 px wide

class FixedAdvanceLine final : public ui::ShapedLine {
 public:
  explicit FixedAdvanceLine(std::string text) : text_(std::move(text)) {}
  const std::string& text() const override { return text_; }
  float width() const override { return kAdvance * static_cast<float>(text_.size()); }
  float font_size() const override { return 13; }
  float ascent() const override { return 10; }
  float descent() const override { return 3; }
  float x_for_index(std::size_t index) const override {
    return kAdvance * static_cast<float>(std::min(index, text_.size()));
  }
  std::size_t closest_index_for_x(float x) const override {
    const float index = std::round(x / kAdvance);
    if (index <= 0) return 0;
    return std::min(static_cast<std::size_t>(index), text_.size());
  }
  std::optional<std::size_t> index_for_x(float x) const override {
    if (x < 0 || x >= width()) return std::nullopt;
    return static_cast<std::size_t>(x / kAdvance);
  }

 private:
  std::string text_;
};

// Lines painted at (100, 50), 20 px per row.
struct Painted {
  explicit Painted(std::vector<std::string> texts, std::vector<std::size_t> starts,
                   bool with_bounds = true)
      : line_starts(std::move(starts)) {
    for (auto& text : texts) lines.push_back(std::make_unique<FixedAdvanceLine>(std::move(text)));
    if (with_bounds) bounds = ui::Bounds{{100, 50}, {300, 20 * static_cast<float>(lines.size())}};
  }
  PaintedLines view() const {
    return {lines.size(),
            [this](std::size_t row) -> const ui::ShapedLine& { return *lines[row]; },
            line_starts,
            bounds,
            {}};
  }
  std::vector<std::unique_ptr<FixedAdvanceLine>> lines;
  std::vector<std::size_t> line_starts;
  std::optional<ui::Bounds> bounds;
};

// "ab\ncdef\n" painted: three lines, the last empty.
const Painted& code_lines() {
  static const Painted painted({"ab", "cdef", ""}, {0, 3, 8});
  return painted;
}

TEST(CodeHitTesting, OffsetUnderAPosition) {
  const PaintedLines painted = code_lines().view();
  EXPECT_EQ(code_index_for_mouse_position(painted, {100, 50}, 8), 0u);
  EXPECT_EQ(code_index_for_mouse_position(painted, {126, 55}, 8), 2u);   // closest boundary
  EXPECT_EQ(code_index_for_mouse_position(painted, {500, 55}, 8), 2u);   // past the line's end
  EXPECT_EQ(code_index_for_mouse_position(painted, {114, 75}, 8), 4u);   // row 1, x 14
  EXPECT_EQ(code_index_for_mouse_position(painted, {120, 10}, 8), 2u);   // above: row 0
  EXPECT_EQ(code_index_for_mouse_position(painted, {120, 400}, 8), 8u);  // below: the last row
  EXPECT_EQ(code_index_for_mouse_position(painted, {140, 75}, 5), 5u);   // not beyond the limit
  EXPECT_EQ(code_index_for_mouse_position(Painted({"ab"}, {0}, false).view(), {120, 55}, 2), 0u);
  EXPECT_EQ(code_index_for_mouse_position(Painted({}, {0}).view(), {120, 55}, 2), 0u);
}

TEST(CodeHitTesting, CharacterUnderAPoint) {
  const PaintedLines painted = code_lines().view();
  EXPECT_EQ(code_character_index_for_point(painted, {115, 75}), 4u);
  EXPECT_EQ(code_character_index_for_point(painted, {135, 55}), std::nullopt);  // past "ab"
  EXPECT_EQ(code_character_index_for_point(painted, {99, 55}), std::nullopt);   // outside
  EXPECT_EQ(code_character_index_for_point(painted, {400, 55}), std::nullopt);  // right edge
  EXPECT_EQ(code_character_index_for_point(painted, {100, 50}), 0u);            // top-left inside
  Painted unshaped({}, {0});
  unshaped.bounds = ui::Bounds{{100, 50}, {300, 20}};
  EXPECT_EQ(code_character_index_for_point(unshaped.view(), {150, 60}), 0u);
}

TEST(CodeHitTesting, CandidateWindowRectangle) {
  const PaintedLines painted = code_lines().view();
  const ui::Bounds element{{100, 50}, {300, 60}};
  // From x of column 1 on row 1 to the element's right edge, over rows 1 and 2.
  EXPECT_EQ(code_bounds_for_range(painted, {4, 8}, element), (ui::Bounds{{110, 70}, {290, 40}}));
  EXPECT_EQ(code_bounds_for_range(painted, {1, 1}, element), (ui::Bounds{{110, 50}, {290, 20}}));
  // Without bounds a row is 18 px.
  EXPECT_EQ(code_bounds_for_range(Painted({"ab", "cd"}, {0, 3}, false).view(), {3, 3}, element),
            (ui::Bounds{{100, 68}, {300, 18}}));
  // A start row the last paint did not shape, or no shaped lines at all.
  EXPECT_EQ(code_bounds_for_range(Painted({"ab"}, {0, 3}).view(), {4, 4}, element), std::nullopt);
  EXPECT_EQ(code_bounds_for_range(Painted({}, {0}).view(), {0, 0}, element), std::nullopt);
}

// "hello world" wrapped as "hello " and "world": two display lines in a one-line element of 20 px,
// each row 10 px tall.
struct WrappedField : Painted {
  WrappedField() : Painted({"hello ", "world"}, {0, 6}) {
    bounds = ui::Bounds{{100, 50}, {300, 20}};
  }
};

TEST(TextHitTesting, OffsetUnderAPosition) {
  const WrappedField field;
  const PaintedLines painted = field.view();
  EXPECT_EQ(text_index_for_mouse_position(painted, {130, 49}, 11), 0u);   // above the bounds
  EXPECT_EQ(text_index_for_mouse_position(painted, {130, 70}, 11), 11u);  // below the bounds
  EXPECT_EQ(text_index_for_mouse_position(painted, {130, 55}, 11), 3u);   // first row
  EXPECT_EQ(text_index_for_mouse_position(painted, {130, 65}, 11), 9u);   // second row
  EXPECT_EQ(text_index_for_mouse_position(painted, {130, 65}, 0), 0u);    // placeholder shown
}

TEST(TextHitTesting, CharacterUnderAPoint) {
  const WrappedField field;
  const PaintedLines painted = field.view();
  EXPECT_EQ(text_character_index_for_point(painted, {125, 65}, 11), 8u);
  EXPECT_EQ(text_character_index_for_point(painted, {190, 65}, 11), std::nullopt);
  EXPECT_EQ(text_character_index_for_point(painted, {125, 70}, 11), std::nullopt);
}

TEST(TextHitTesting, CandidateWindowRectangleStaysOnTheStartsLine) {
  const WrappedField field;
  const PaintedLines painted = field.view();
  const ui::Bounds element{{100, 50}, {300, 20}};
  // 2..9 starts on "hello ": from x 20 to the line's end at 6.
  EXPECT_EQ(text_bounds_for_range(painted, {2, 9}, element, 11), (ui::Bounds{{120, 50}, {40, 10}}));
  // 6 is the end of the first line and the start of the second: the first line holds it.
  EXPECT_EQ(text_bounds_for_range(painted, {6, 8}, element, 11), (ui::Bounds{{160, 50}, {0, 10}}));
  EXPECT_EQ(text_bounds_for_range(painted, {7, 11}, element, 11),
            (ui::Bounds{{110, 60}, {40, 10}}));
  EXPECT_EQ(text_bounds_for_range(painted, {12, 12}, element, 11), std::nullopt);
  EXPECT_EQ(text_bounds_for_range(Painted({}, {0}).view(), {0, 0}, element, 0), std::nullopt);
}

TEST(SelectionGeometry, CodeInputRowsAndCaret) {
  const RowPlacement placement{{100, 50}, 20};
  // From the middle of a row to the next row's start: one rectangle, on the first row only.
  EXPECT_EQ(code_selection_rects(code_lines().view(), "ab\ncdef\n", {1, 3}, placement),
            (std::vector<ui::Bounds>{{{110, 50}, {10, 20}}}));
  // Nothing over an empty line.
  const Painted with_empty_line({"ab", "", "cd"}, {0, 3, 4});
  EXPECT_EQ(code_selection_rects(with_empty_line.view(), "ab\n\ncd", {1, 5}, placement),
            (std::vector<ui::Bounds>{{{110, 50}, {10, 20}}, {{100, 90}, {10, 20}}}));
  // Only the rows painted.
  EXPECT_EQ(code_selection_rects(with_empty_line.view(), "ab\n\ncd", {1, 5}, placement, 1, 3),
            (std::vector<ui::Bounds>{{{100, 90}, {10, 20}}}));
  EXPECT_TRUE(code_selection_rects(code_lines().view(), "ab\ncdef\n", {2, 2}, placement).empty());
  // A row ending in CR LF ends before the CR: the CR is not drawn selected.
  const Painted crlf({"ab", "cd"}, {0, 4});
  EXPECT_EQ(code_selection_rects(crlf.view(), "ab\r\ncd", {1, 6}, placement),
            (std::vector<ui::Bounds>{{{110, 50}, {10, 20}}, {{100, 70}, {20, 20}}}));

  EXPECT_EQ(code_caret_rect(code_lines().view(), {5, 5}, placement),
            (ui::Bounds{{120, 70}, {kCaretWidth, 20}}));
  EXPECT_EQ(code_caret_rect(code_lines().view(), {8, 8}, placement),
            (ui::Bounds{{100, 90}, {kCaretWidth, 20}}));
  EXPECT_EQ(code_caret_rect(code_lines().view(), {4, 5}, placement), std::nullopt);
}

TEST(SelectionGeometry, TextInputDisplayLinesAndCaret) {
  const WrappedField field;
  const RowPlacement placement{{100, 50}, 20};
  EXPECT_EQ(text_selection_rects(field.view(), 11, {4, 8}, placement),
            (std::vector<ui::Bounds>{{{140, 50}, {20, 20}}, {{100, 70}, {20, 20}}}));
  // A caret at the wrap point shows at the next line's start.
  EXPECT_EQ(text_caret_rect(field.view(), {6, 6}, placement),
            (ui::Bounds{{100, 70}, {kCaretWidth, 20}}));
  EXPECT_EQ(text_caret_rect(field.view(), {2, 2}, placement),
            (ui::Bounds{{120, 50}, {kCaretWidth, 20}}));
  EXPECT_EQ(text_caret_rect(field.view(), {2, 3}, placement), std::nullopt);
}

}  // namespace
}  // namespace vy::app
