#include "app/components/chat/panel/row_cache.h"

#include <algorithm>
#include <functional>
#include <string>

#include "app/components/chat/panel/message_blocks.h"

namespace vy::app {
namespace {

constexpr std::size_t kTailBytes = 128;

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDull;
}

std::uint64_t text_hash(std::string_view s) {
  return std::hash<std::string_view>{}(s);
}

}  // namespace

std::uint64_t content_identity(std::string_view content) {
  const std::string_view tail =
      content.substr(content.size() - std::min(content.size(), kTailBytes));
  return mix(content.size(), text_hash(tail));
}

ChatBlocks BlockCache::blocks(std::size_t message_index, std::string_view content) {
  const std::uint64_t id = content_identity(content);
  Entry& e = entries_[message_index];
  if (!e.blocks || e.identity != id) {
    e.identity = id;
    e.blocks = std::make_shared<const std::vector<ChatBlock>>(parse_chat_blocks(content));
    ++parses_;
  }
  return e.blocks;
}

void BlockCache::trim(std::size_t count) {
  std::erase_if(entries_, [count](const auto& kv) { return kv.first >= count; });
}

std::uint64_t row_layout_key(const ChatMessageView& m, const RowShape& shape) {
  std::uint64_t h = 0x51ED27A1u;
  h = mix(h, static_cast<std::uint64_t>(m.role));
  h = mix(h, (m.compact ? 1u : 0u) | (m.streaming ? 2u : 0u) | (shape.first ? 4u : 0u) |
                 (shape.group_folded ? 8u : 0u) | (shape.reasoning_folded ? 16u : 0u));
  h = mix(h, content_identity(m.content));
  h = mix(h, m.title ? text_hash(*m.title) + 1 : 0);
  h = mix(h, m.reasoning ? content_identity(*m.reasoning) + 1 : 0);
  for (const ChatActivityItem& a : m.activities) {
    h = mix(h, text_hash(a.label));
    h = mix(h, text_hash(a.detail));
    h = mix(h, text_hash(a.badge));
    h = mix(h, static_cast<std::uint64_t>(a.status) * 4 + static_cast<std::uint64_t>(a.badge_tone));
  }
  h = mix(h, m.omitted_activities);
  return mix(h, m.activities.size());
}

void sync_list_rows(const ui::ListState& list, std::vector<std::uint64_t>& previous,
                    std::vector<std::uint64_t> keys) {
  if (list.item_count() != previous.size()) {
    list.reset(keys.size());
  } else if (keys.size() == previous.size()) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] != previous[i]) list.remeasure(i);
    }
  } else {
    const std::size_t shorter = std::min(keys.size(), previous.size());
    std::size_t prefix = 0;
    while (prefix < shorter && keys[prefix] == previous[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           keys[keys.size() - 1 - suffix] == previous[previous.size() - 1 - suffix]) {
      ++suffix;
    }
    list.splice(prefix, previous.size() - suffix, keys.size() - suffix - prefix);
  }
  previous = std::move(keys);
}

}  // namespace vy::app
