/*
 * Stores a streamed answer's JSON texts in blocks and parses them into one array at the first
 * value() call. Copies of a RawReply share the Pending record, so a read through one serves them
 * all.
 */
#include "core/llm/raw_reply.h"

#include <algorithm>
#include <mutex>

#include "core/support/json_fast_parse.h"

namespace vy::llm {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;

}  // namespace

void JsonTexts::push_back(std::string_view text) {
  const std::size_t length = text.size();
  // With an 8-byte size_t, a 100-byte text takes 108 bytes; a record larger than kBlockBytes gets
  // a block of its own size.
  const std::size_t record = sizeof length + length;
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < record) {
    blocks_.emplace_back().reserve(std::max(kBlockBytes, record));
  }
  std::string& block = blocks_.back();
  block.append(reinterpret_cast<const char*>(&length), sizeof length);
  block.append(text);
  ++count_;
}

struct RawReply::Pending {
  std::once_flag once;
  JsonTexts texts;
  nlohmann::ordered_json value;
};

RawReply RawReply::array_of(JsonTexts texts) {
  RawReply raw;
  raw.pending_ = std::make_shared<Pending>();
  raw.pending_->texts = std::move(texts);
  return raw;
}

const nlohmann::ordered_json& RawReply::value() const {
  if (!pending_) return value_;
  Pending& pending = *pending_;
  std::call_once(pending.once, [&pending] {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    array.get_ref<nlohmann::ordered_json::array_t&>().reserve(pending.texts.size());
    pending.texts.for_each([&array](std::string_view text) {
      array.push_back(json::parse_ordered_json_or_discarded(text));
    });
    pending.value = std::move(array);
    // Dropped last: if building the array throws, call_once lets a later call try again with the
    // texts intact.
    pending.texts = {};
  });
  return pending.value;
}

}  // namespace vy::llm
