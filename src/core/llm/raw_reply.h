#pragma once
// The provider's raw answer of a ChatResponse: one JSON value. A streamed answer keeps its events
// as their JSON texts and becomes the array of their values when it is first read, so the many
// answers whose raw value nobody reads (every step of a tool loop but the last) build no tree.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vy::llm {

// JSON texts kept in order, in blocks that are filled and never moved: a long stream's texts are
// not copied again as they grow, and no block is so big that the allocator maps fresh pages for it.
class JsonTexts {
 public:
  // `text` must be one JSON value that json::parse_ordered_json_or_discarded reads.
  void push_back(std::string_view text);
  std::size_t size() const { return count_; }

  template <typename Visit>
  void for_each(const Visit& visit) const {
    for (const std::string& block : blocks_) {
      for (std::size_t at = 0; at < block.size();) {
        std::size_t length = 0;
        std::memcpy(&length, block.data() + at, sizeof length);
        at += sizeof length;
        visit(std::string_view(block).substr(at, length));
        at += length;
      }
    }
  }

 private:
  // Each text is its length, then its bytes.
  std::vector<std::string> blocks_;
  std::size_t count_ = 0;
};

class RawReply {
 public:
  RawReply() = default;  // null
  RawReply(std::nullptr_t) {}
  RawReply(nlohmann::ordered_json value) : value_(std::move(value)) {}
  // The JSON array of the texts' values, in order.
  static RawReply array_of(JsonTexts texts);

  // Reads a kept array's texts the first time; safe from several threads at once.
  const nlohmann::ordered_json& value() const;

  bool operator==(const RawReply& other) const { return value() == other.value(); }

 private:
  struct Pending;

  nlohmann::ordered_json value_;
  // Shared by copies: read once, never changed afterwards.
  std::shared_ptr<Pending> pending_;
};

}  // namespace vy::llm
