#include "core/support/json_cursor.h"

#include "core/support/json_lex.h"

namespace vy::json {
namespace {

constexpr int kMaxDepth = 64;

}  // namespace

Cursor::Cursor(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

bool Cursor::fault() {
  failed_ = true;
  at_ = end_;
  return false;
}

void Cursor::give_up() {
  fault();
}

Cursor::Next Cursor::peek() {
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
bool Cursor::expect_value() {
  if (failed_) return false;
  at_ = lex::skip_space(at_, end_);
  return at_ != end_ || fault();
}

bool Cursor::enter(char opening) {
  if (!expect_value()) return false;
  if (*at_ != opening || ++depth_ > kMaxDepth) return fault();
  ++at_;
  after_value_ = false;
  return true;
}

bool Cursor::enter_object() {
  return enter('{');
}

bool Cursor::enter_array() {
  return enter('[');
}

bool Cursor::next_key(std::string_view& key) {
  if (!expect_value()) return false;
  if (*at_ == '}') {
    ++at_;
    --depth_;
    after_value_ = true;
    return false;
  }
  if (after_value_) {
    if (*at_ != ',') return fault();
    at_ = lex::skip_space(at_ + 1, end_);
  }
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

bool Cursor::next_item() {
  if (!expect_value()) return false;
  if (*at_ == ']') {
    ++at_;
    --depth_;
    after_value_ = true;
    return false;
  }
  if (after_value_) {
    if (*at_ != ',') return fault();
    ++at_;
  }
  after_value_ = false;
  return true;
}

bool Cursor::read_string(std::string& out) {
  if (!expect_value()) return false;
  if (*at_ != '"' || !lex::read_string<true>(at_, end_, out)) return fault();
  after_value_ = true;
  return true;
}

bool Cursor::read_integer(std::uint64_t& magnitude, bool& negative) {
  if (!expect_value()) return false;
  if (!lex::read_integer(at_, end_, magnitude, negative)) return fault();
  after_value_ = true;
  return true;
}

void Cursor::skip() {
  skip_value(depth_);
  after_value_ = true;
}

void Cursor::skip_value(int depth) {
  if (!expect_value()) return;
  std::string unused;
  std::uint64_t magnitude = 0;
  bool negative = false;
  switch (*at_) {
    case '{':
    case '[': {
      const bool object = *at_ == '{';
      if (++depth > kMaxDepth) {
        fault();
        return;
      }
      ++at_;
      const char closing = object ? '}' : ']';
      bool first = true;
      while (true) {
        at_ = lex::skip_space(at_, end_);
        if (at_ == end_) {
          fault();
          return;
        }
        if (*at_ == closing && first) {
          ++at_;
          return;
        }
        if (object) {
          if (*at_ != '"' || !lex::read_string<false>(at_, end_, unused)) {
            fault();
            return;
          }
          at_ = lex::skip_space(at_, end_);
          if (at_ == end_ || *at_ != ':') {
            fault();
            return;
          }
          ++at_;
        }
        skip_value(depth);
        if (failed_) return;
        at_ = lex::skip_space(at_, end_);
        if (at_ != end_ && *at_ == closing) {
          ++at_;
          return;
        }
        if (at_ == end_ || *at_ != ',') {
          fault();
          return;
        }
        ++at_;
        first = false;
      }
    }
    case '"':
      if (!lex::read_string<false>(at_, end_, unused)) fault();
      return;
    case 't':
      if (!lex::read_word(at_, end_, "true")) fault();
      return;
    case 'f':
      if (!lex::read_word(at_, end_, "false")) fault();
      return;
    case 'n':
      if (!lex::read_word(at_, end_, "null")) fault();
      return;
    default:
      if (!lex::read_integer(at_, end_, magnitude, negative)) fault();
      return;
  }
}

bool Cursor::finish() {
  if (failed_) return false;
  at_ = lex::skip_space(at_, end_);
  return depth_ == 0 && at_ == end_;
}

}  // namespace vy::json
