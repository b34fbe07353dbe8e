/*
 * Turns raw reasoning text into what the reasoning block shows. Text that looks fragmented is
 * split at newlines, stripped of blank pieces, merged and tidied; other text is just trimmed. The
 * preview tests the displayed text for fragments again, so it also handles text the repair did not
 * mend.
 */
#include "app/components/chat/panel/reasoning_text.h"

#include <vector>

#include "app/components/chat/panel/panel_texts.h"
#include "app/components/chat/text_shaping/chat_text_shaping.h"
#include "app/state/chat/chat_text_cleanup.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

constexpr std::size_t kPreviewChars = 72;

}  // namespace

std::string join_fragmented_text(std::string_view text) {
  std::vector<std::string> fragments;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view f = trim_white_space(text.substr(start, end - start));
    if (!f.empty()) fragments.emplace_back(f);
    // With no newline left, end is the text's size, so this steps past it and ends the loop; a
    // trailing newline gives one empty piece, which is dropped.
    start = end + 1;
  }
  std::string output = merge_fragments(fragments);
  output = tidy_punctuation_spaces(std::move(output));
  return std::string(trim_white_space(output));
}

std::optional<std::string> reasoning_display_text(const std::optional<std::string>& reasoning) {
  if (!reasoning) return std::nullopt;
  const std::string_view t = trim_white_space(*reasoning);
  if (t.empty()) return std::nullopt;
  if (looks_fragmented(t)) return join_fragmented_text(t);
  return std::string(t);
}

std::string reasoning_key(std::optional<std::uint64_t> run_id, std::size_t visible_index) {
  return "reasoning-" + std::to_string(run_id ? *run_id : visible_index);
}

std::string reasoning_preview(std::string_view display_text, bool russian) {
  if (looks_fragmented(display_text)) {
    return std::string(panel_text(PanelText::ReasoningHidden, russian));
  }
  return compact_preview(display_text, kPreviewChars);
}

}  // namespace vy::app
