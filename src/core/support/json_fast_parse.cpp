#include "core/support/json_fast_parse.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/support/json_lex.h"

namespace vy::json {
namespace {

using nlohmann::ordered_json;

constexpr int kMaxDepth = 64;
// Repeated keys are looked for pairwise; a bigger object is left to nlohmann.
constexpr std::size_t kMaxMembers = 64;

// Members and items of the values being read, so each object and array is made once at its final
// size. Per thread, so a stream's payloads reuse the same room: the entries stay (moved from) and
// only the counts of those in use go up and down.
struct Scratch {
  std::vector<std::pair<std::string, ordered_json>> members;
  std::vector<ordered_json> items;
  std::size_t members_used = 0;
  std::size_t items_used = 0;
};

Scratch& thread_scratch() {
  thread_local Scratch scratch;
  return scratch;
}

// Reads one value of the common shapes; false at anything else, which the caller hands to
// nlohmann whole.
class Reader {
 public:
  Reader(std::string_view text, Scratch& scratch)
      : at_(text.data()), end_(text.data() + text.size()), scratch_(scratch) {}

  bool read(ordered_json& out) {
    skip_space();
    if (!read_value(out, 0)) return false;
    skip_space();
    return at_ == end_;
  }

 private:
  void skip_space() { at_ = lex::skip_space(at_, end_); }

  bool take(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  bool read_value(ordered_json& out, int depth) {
    if (at_ == end_) return false;
    switch (*at_) {
      case '{':
        return read_object(out, depth + 1);
      case '[':
        return read_array(out, depth + 1);
      case '"':
        out = ordered_json(ordered_json::value_t::string);
        return read_string(out.get_ref<std::string&>());
      case 't':
        out = true;
        return read_word("true");
      case 'f':
        out = false;
        return read_word("false");
      case 'n':
        out = nullptr;
        return read_word("null");
      default:
        return read_integer(out);
    }
  }

  bool read_word(std::string_view word) { return lex::read_word(at_, end_, word); }

  // Non-negative integers are unsigned, as nlohmann reads them.
  bool read_integer(ordered_json& out) {
    std::uint64_t value = 0;
    bool negative = false;
    if (!lex::read_integer(at_, end_, value, negative)) return false;
    if (negative) {
      out = -static_cast<std::int64_t>(value);
    } else {
      out = value;
    }
    return true;
  }

  bool read_string(std::string& out) { return lex::read_string<true>(at_, end_, out); }

  bool read_object(ordered_json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++at_;
    skip_space();
    auto& members = scratch_.members;
    const std::size_t mark = scratch_.members_used;
    if (!take('}')) {
      while (true) {
        if (at_ == end_ || *at_ != '"') return false;
        const std::size_t index = scratch_.members_used++;
        if (index == members.size()) members.emplace_back();
        members[index].first.clear();
        if (!read_string(members[index].first)) return false;
        skip_space();
        if (!take(':')) return false;
        skip_space();
        // Read aside: a nested value's members may move the scratch.
        ordered_json value;
        if (!read_value(value, depth)) return false;
        members[index].second = std::move(value);
        skip_space();
        if (take('}')) break;
        if (!take(',')) return false;
        skip_space();
      }
    }
    const std::size_t end = scratch_.members_used;
    const std::size_t count = end - mark;
    if (count > kMaxMembers) return false;
    // nlohmann keeps a repeated key at its first place with its last value; it reads those itself.
    for (std::size_t i = mark + 1; i < end; ++i) {
      for (std::size_t j = mark; j < i; ++j) {
        if (members[i].first == members[j].first) return false;
      }
    }
    out = ordered_json(ordered_json::value_t::object);
    // The container's own append, past the map's search for the key: the keys are distinct.
    auto& object =
        static_cast<ordered_json::object_t::Container&>(out.get_ref<ordered_json::object_t&>());
    object.reserve(count);
    for (std::size_t i = mark; i < end; ++i) {
      object.emplace_back(std::move(members[i].first), std::move(members[i].second));
    }
    scratch_.members_used = mark;
    return true;
  }

  bool read_array(ordered_json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++at_;
    skip_space();
    auto& items = scratch_.items;
    const std::size_t mark = scratch_.items_used;
    if (!take(']')) {
      while (true) {
        // Read aside: a nested value's items may move the scratch.
        ordered_json item;
        if (!read_value(item, depth)) return false;
        const std::size_t index = scratch_.items_used++;
        if (index == items.size()) items.emplace_back();
        items[index] = std::move(item);
        skip_space();
        if (take(']')) break;
        if (!take(',')) return false;
        skip_space();
      }
    }
    out = ordered_json(ordered_json::value_t::array);
    auto& array = out.get_ref<ordered_json::array_t&>();
    const std::size_t end = scratch_.items_used;
    array.reserve(end - mark);
    for (std::size_t i = mark; i < end; ++i) array.push_back(std::move(items[i]));
    scratch_.items_used = mark;
    return true;
  }

  const char* at_;
  const char* end_;
  Scratch& scratch_;
};

}  // namespace

bool read_common_json_shapes(std::string_view text, ordered_json& out) {
  Scratch& scratch = thread_scratch();
  const bool read = Reader(text, scratch).read(out);
  if (!read) {
    // A read given up half-way leaves its pieces behind.
    scratch.members.clear();
    scratch.items.clear();
    scratch.members_used = 0;
    scratch.items_used = 0;
  }
  return read;
}

ordered_json parse_ordered_json_or_discarded(std::string_view text) {
  ordered_json value;
  if (read_common_json_shapes(text, value)) return value;
  return ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
}

}  // namespace vy::json
