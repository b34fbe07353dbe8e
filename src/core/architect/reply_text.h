#pragma once
// The reasoning text shown beside an answer, taken from the provider's raw reply: the streamed
// chunks' reasoning_content, else the whole reply's, else every "reasoning_content" (or
// "reasoning") string found in the raw value, joined by spaces or line breaks by their lengths.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vy {

std::optional<std::string> assistant_text_from_raw(const nlohmann::ordered_json& raw);
// Carriage returns removed, white-space runs one space, the punctuation rules, trimmed.
std::string tidy_punctuation_spacing(std::string_view text);
// Appends the trimmed non-empty strings stored under `key`, in pre-order, within `depth` levels.
void collect_text_fragments(const nlohmann::ordered_json& value, std::string_view key,
                            std::vector<std::string>& out, std::uint32_t depth);

}  // namespace vy
