#include "core/support/json_fast_parse.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/support/unicode.h"

namespace vy::json {
namespace {

using nlohmann::ordered_json;

constexpr int kMaxDepth = 64;
// Repeated keys are looked for pairwise; a bigger object is left to nlohmann.
constexpr std::size_t kMaxMembers = 64;
constexpr std::size_t kMaxIntegerDigits = 18;  // always fits a 64-bit integer of either sign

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

unsigned byte_at(const char* p) {
  return static_cast<unsigned char>(*p);
}

// The length of the well-formed UTF-8 sequence (RFC 3629) at `p`, 0 when there is none.
std::size_t utf8_sequence(const char* p, const char* end) {
  const unsigned lead = byte_at(p);
  auto follows = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    return p + i < end && byte_at(p + i) >= low && byte_at(p + i) <= high;
  };
  if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
  if (lead == 0xE0) return follows(1, 0xA0) && follows(2) ? 3 : 0;
  if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    return follows(1) && follows(2) ? 3 : 0;
  }
  if (lead == 0xED) return follows(1, 0x80, 0x9F) && follows(2) ? 3 : 0;
  if (lead == 0xF0) return follows(1, 0x90) && follows(2) && follows(3) ? 4 : 0;
  if (lead >= 0xF1 && lead <= 0xF3) return follows(1) && follows(2) && follows(3) ? 4 : 0;
  if (lead == 0xF4) return follows(1, 0x80, 0x8F) && follows(2) && follows(3) ? 4 : 0;
  return 0;
}

// Whether one of the eight bytes at `p` ends a plain run of a string: '"', '\\', a control
// character or a byte outside ASCII. Tells presence only, which is all a skip needs.
bool word_ends_plain_run(const char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  auto has_zero_byte = [&](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  return (has_zero_byte(word ^ (kOnes * '"')) | has_zero_byte(word ^ (kOnes * '\\')) | below_space |
          (word & kHighs)) != 0;
}

// The bytes that end a plain run of a string, one table look-up a byte.
constexpr std::array<bool, 256> kEndsPlainRun = [] {
  std::array<bool, 256> ends{};
  for (unsigned c = 0; c < 0x20; ++c) ends[c] = true;
  for (unsigned c = 0x80; c < 0x100; ++c) ends[c] = true;
  ends['"'] = true;
  ends['\\'] = true;
  return ends;
}();

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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
  void skip_space() {
    const char* p = at_;
    while (p < end_ && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    at_ = p;
  }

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

  bool read_word(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() ||
        std::memcmp(at_, word.data(), word.size()) != 0) {
      return false;
    }
    at_ += word.size();
    return true;
  }

  // An integer without fraction or exponent; non-negative ones are unsigned, as nlohmann reads
  // them.
  bool read_integer(ordered_json& out) {
    const bool negative = *at_ == '-';
    if (negative) ++at_;
    const char* digits = at_;
    while (at_ < end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    const auto count = static_cast<std::size_t>(at_ - digits);
    if (count == 0 || count > kMaxIntegerDigits || (count > 1 && *digits == '0')) return false;
    if (at_ < end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) return false;
    std::uint64_t value = 0;
    for (const char* d = digits; d < at_; ++d) value = value * 10 + static_cast<unsigned>(*d - '0');
    if (negative) {
      out = -static_cast<std::int64_t>(value);
    } else {
      out = value;
    }
    return true;
  }

  bool read_hex4(unsigned& code) {
    if (end_ - at_ < 4) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(*at_++);
      if (digit < 0) return false;
      code = code * 16 + static_cast<unsigned>(digit);
    }
    return true;
  }

  // After "\u": one code point, a surrogate pair taken whole; a lone surrogate is a fault.
  bool read_unicode_escape(std::string& out) {
    unsigned code = 0;
    if (!read_hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      unsigned low = 0;
      if (!take('\\') || !take('u') || !read_hex4(low) || low < 0xDC00 || low > 0xDFFF) {
        return false;
      }
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, static_cast<char32_t>(code));
    return true;
  }

  // A string from its opening quote; runs without escapes are copied whole.
  bool read_string(std::string& out) {
    ++at_;
    const char* run = at_;
    while (true) {
      // The cursor in a register: stores into `out` may alias the reader's own fields.
      const char* p = at_;
      const char* const end = end_;
      while (end - p >= 8 && !word_ends_plain_run(p)) p += 8;
      while (p < end && !kEndsPlainRun[byte_at(p)]) ++p;
      at_ = p;
      if (at_ == end_) return false;
      const unsigned c = byte_at(at_);
      if (c == '"') {
        out.append(run, at_);
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const std::size_t length = utf8_sequence(at_, end_);
        if (length == 0) return false;
        at_ += length;
        continue;
      }
      out.append(run, at_);
      ++at_;
      if (at_ == end_) return false;
      switch (*at_++) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          if (!read_unicode_escape(out)) return false;
          break;
        default:
          return false;
      }
      run = at_;
    }
  }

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
