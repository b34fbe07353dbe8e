#pragma once
// A one-pass walk over JSON text that builds no value, for hot paths that read a few members of
// a payload (a stream's event) and skip the rest. It takes the shapes read_common_json_shapes
// takes (objects, arrays, strings, integers of up to 18 digits, literals, nesting up to 64
// levels); at any other text, and at every fault, it stops and `finish` says false, so the
// caller reads that text with the full parser. Text `finish` accepts is always valid JSON, with
// the strings as nlohmann decodes them.
//
// Objects: `enter_object`, then `while (next_key(key))` read or skip each member's value. Arrays:
// `enter_array`, then `while (next_item())` read or skip each item.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/support/json_lex.h"

namespace vy::json {

class Cursor {
 public:
  explicit Cursor(std::string_view text);

  enum class Next : std::uint8_t { Object, Array, String, Integer, Other };
  // What the next value begins with (white space skipped); Other for a literal or no value.
  Next peek();

  // Past '{' or '['; false (a fault) when the next value is not one.
  bool enter_object();
  bool enter_array();
  // The next member's key, decoded; false once the object closed (or at a fault). The view
  // holds until the next call.
  bool next_key(std::string_view& key);
  // True when another item follows; false once the array closed (or at a fault).
  bool next_item();

  // The next value when it is of that kind; false (a fault) otherwise.
  bool read_string(std::string& out);  // appends the decoded text
  bool read_integer(std::uint64_t& magnitude, bool& negative);
  // Checks and passes the next value, whatever it is.
  void skip();

  // Whether the walk met no fault and the text holds nothing more than white space. A caller
  // that walked every value it entered calls this once at the end.
  bool finish();
  bool failed() const { return failed_; }
  // Stops the walk as a fault: for text a caller declines to read (a repeated key).
  void give_up();

 private:
  static constexpr int kMaxDepth = 64;

  bool fault();
  bool expect_value();
  // Past the container's closing bracket (false), or past the comma after a value (true).
  bool next_member(char close);
  bool enter(char opening);
  void skip_value(int depth);

  const char* at_;
  const char* end_;
  std::string key_;
  int depth_ = 0;
  // After a value, the next member or item needs a comma first.
  bool after_value_ = false;
  bool failed_ = false;
};

// The small steps are inline: a payload walk takes a dozen of them per member.

inline Cursor::Cursor(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

inline bool Cursor::fault() {
  failed_ = true;
  at_ = end_;
  return false;
}

inline void Cursor::give_up() {
  fault();
}

inline Cursor::Next Cursor::peek() {
  at_ = lex::skip_space(at_, end_);
  if (failed_ || at_ == end_) return Next::Other;
  switch (*at_) {
    case '{':
      return Next::Object;
    case '[':
      return Next::Array;
    case '"':
      return Next::String;
    case '-':
      return Next::Integer;
    default:
      return *at_ >= '0' && *at_ <= '9' ? Next::Integer : Next::Other;
  }
}

// Ready for a value: past white space, with no fault so far.
inline bool Cursor::expect_value() {
  if (failed_) return false;
  at_ = lex::skip_space(at_, end_);
  return at_ != end_ || fault();
}

inline bool Cursor::enter(char opening) {
  if (!expect_value()) return false;
  if (*at_ != opening || ++depth_ > kMaxDepth) return fault();
  ++at_;
  after_value_ = false;
  return true;
}

inline bool Cursor::enter_object() {
  return enter('{');
}

inline bool Cursor::enter_array() {
  return enter('[');
}

inline bool Cursor::next_member(char close) {
  if (!expect_value()) return false;
  if (*at_ == close) {
    ++at_;
    --depth_;
    after_value_ = true;
    return false;
  }
  if (after_value_) {
    if (*at_ != ',') return fault();
    at_ = lex::skip_space(at_ + 1, end_);
  }
  return true;
}

inline bool Cursor::next_key(std::string_view& key) {
  if (!next_member('}')) return false;
  if (at_ == end_ || *at_ != '"') return fault();
  // Keys are most often plain: a view of the text itself, else decoded aside.
  const char* const start = at_ + 1;
  const char* p = start;
  while (end_ - p >= 8 && !lex::word_ends_plain_run(p)) p += 8;
  while (p < end_ && !lex::kEndsPlainRun[lex::byte_at(p)]) ++p;
  if (p < end_ && *p == '"') {
    key = std::string_view(start, static_cast<std::size_t>(p - start));
    at_ = p + 1;
  } else {
    key_.clear();
    if (!lex::read_string<true>(at_, end_, key_)) return fault();
    key = key_;
  }
  at_ = lex::skip_space(at_, end_);
  if (at_ == end_ || *at_ != ':') return fault();
  ++at_;
  after_value_ = false;
  return true;
}

inline bool Cursor::next_item() {
  if (!next_member(']')) return false;
  after_value_ = false;
  return true;
}

inline bool Cursor::read_string(std::string& out) {
  if (!expect_value()) return false;
  if (*at_ != '"' || !lex::read_string<true>(at_, end_, out)) return fault();
  after_value_ = true;
  return true;
}

inline bool Cursor::read_integer(std::uint64_t& magnitude, bool& negative) {
  if (!expect_value()) return false;
  if (!lex::read_integer(at_, end_, magnitude, negative)) return fault();
  after_value_ = true;
  return true;
}

inline void Cursor::skip() {
  skip_value(depth_);
  after_value_ = true;
}

inline bool Cursor::finish() {
  if (failed_) return false;
  at_ = lex::skip_space(at_, end_);
  return depth_ == 0 && at_ == end_;
}

}  // namespace vy::json
