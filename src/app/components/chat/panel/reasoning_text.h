#pragma once
// The reasoning block's text: the repair of reasoning that arrived one short piece per line, the
// text the block shows, its fold key and its one-line preview.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vy::app {

// Glues word pieces back together, attaches punctuation lines to the text before them and removes
// the spaces the joining leaves around punctuation.
std::string join_fragmented_text(std::string_view text);

// What the block shows: the trimmed reasoning, repaired when it looks fragmented; nothing when the
// reasoning is absent or blank (no block is drawn).
std::optional<std::string> reasoning_display_text(const std::optional<std::string>& reasoning);

// "reasoning-{run id}", or "reasoning-{position among the visible messages}" without a run id.
std::string reasoning_key(std::optional<std::uint64_t> run_id, std::size_t visible_index);

// "Reasoning hidden" (in the UI language) when the text still looks fragmented, else a 72-character
// preview.
std::string reasoning_preview(std::string_view display_text, bool russian);

}  // namespace vy::app
