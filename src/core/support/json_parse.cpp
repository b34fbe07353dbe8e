// The JSON text parser behind the strict reader: keeps repeated keys and every value's byte span,
// and words syntax errors the way serde_json does ("expected value at line 1 column 1"): the
// gateway server and the model APIs speak its dialect, and the fault texts reach the model and the
// user.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/support/json_node.h"
#include "core/support/json_reader.h"
#include "core/support/unicode.h"

namespace vy::json {
namespace {

// Nesting deeper than this is refused, as serde_json refuses it.
constexpr int kMaxDepth = 128;

// Roughly the power of ten of a valid JSON number's first significant digit, plus one.
long decimal_magnitude(std::string_view number) {
  size_t i = number.front() == '-' ? 1 : 0;
  long integer_digits = 0;
  long leading_fraction_zeros = 0;
  bool significant = false;
  for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
    if (number[i] != '0') significant = true;
    if (significant) ++integer_digits;
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
      if (!significant && number[i] == '0') ++leading_fraction_zeros;
      if (number[i] != '0') significant = true;
    }
  }
  long exponent = 0;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    const bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    for (; i < number.size(); ++i) exponent = std::min(exponent * 10 + (number[i] - '0'), 100000L);
    if (negative) exponent = -exponent;
  }
  return (integer_digits > 0 ? integer_digits : -leading_fraction_zeros) + exponent;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text), reader_(Reader::for_text(text)) {}

  // The first deferred fault, if any; a whole-value parse reports it (it precedes any syntax
  // error).
  const std::optional<Error>& first_deferred() const { return first_deferred_; }

  Document parse() {
    Document document;
    if (auto status = parse_value(document.root, 0); !status) {
      document.syntax_error = status.error();
      return document;
    }
    skip_white_space();
    if (index_ < text_.size())
      document.trailing = reader_.custom("trailing characters", peek_offset());
    return document;
  }

 private:
  bool at_end() const { return index_ >= text_.size(); }
  char peek() const { return text_[index_]; }
  // Errors about the byte about to be read count that byte as read.
  size_t peek_offset() const { return std::min(index_ + 1, text_.size()); }
  std::unexpected<Error> error_here(std::string_view message) const {
    return fail(reader_.custom(std::string(message), index_));
  }
  std::unexpected<Error> error_peek(std::string_view message) const {
    return fail(reader_.custom(std::string(message), peek_offset()));
  }

  void skip_white_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
      ++index_;
  }

  // A value that fails is kept `broken`, so the part before the error can still be read.
  Status parse_value(Node& node, int depth) {
    skip_white_space();
    node.begin = index_;
    Status status = parse_value_here(node, depth);
    node.end = index_;
    if (!status) node.broken = true;
    return status;
  }

  Status parse_value_here(Node& node, int depth) {
    if (at_end()) return error_here("EOF while parsing a value");
    Status status = ok();
    switch (peek()) {
      case 'n':
        status = parse_ident("null");
        node.kind = Node::Kind::Null;
        break;
      case 't':
        status = parse_ident("true");
        node.kind = Node::Kind::Bool;
        node.boolean = true;
        break;
      case 'f':
        status = parse_ident("false");
        node.kind = Node::Kind::Bool;
        break;
      case '"':
        node.kind = Node::Kind::String;
        status = parse_string(node.text, &node);
        break;
      case '[':
        status = parse_array(node, depth + 1);
        break;
      case '{':
        status = parse_object(node, depth + 1);
        break;
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          status = parse_number(node);
        } else {
          return error_peek("expected value");
        }
    }
    return status;
  }

  Status parse_ident(std::string_view word) {
    for (char expected : word) {
      if (at_end()) return error_here("EOF while parsing a value");
      const char got = text_[index_++];
      if (got != expected) return error_here("expected ident");
    }
    return ok();
  }

  Status parse_digits() {
    if (at_end()) return error_here("EOF while parsing a value");
    if (peek() < '0' || peek() > '9') return error_peek("invalid number");
    while (!at_end() && peek() >= '0' && peek() <= '9') ++index_;
    return ok();
  }

  Status parse_number(Node& node) {
    const size_t start = index_;
    const bool negative = peek() == '-';
    if (negative) ++index_;
    if (at_end()) return error_here("EOF while parsing a value");
    if (peek() == '0') {
      ++index_;
      if (!at_end() && peek() >= '0' && peek() <= '9') return error_peek("invalid number");
    } else if (auto status = parse_digits(); !status) {
      return status;
    }
    bool integral = true;
    if (!at_end() && peek() == '.') {
      ++index_;
      integral = false;
      if (auto status = parse_digits(); !status) return status;
    }
    bool exponent_overflow = false;
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++index_;
      integral = false;
      const bool negative_exponent = !at_end() && peek() == '-';
      if (!at_end() && (peek() == '+' || peek() == '-')) ++index_;
      const size_t digits_start = index_;
      if (auto status = parse_digits(); !status) return status;
      // serde_json gives up at the digit that takes the exponent past 32 bits (a huge positive
      // exponent on a non-zero number); otherwise such a number reads as zero.
      std::int64_t exponent = 0;
      for (size_t i = digits_start; i < index_ && !exponent_overflow; ++i) {
        exponent = exponent * 10 + (text_[i] - '0');
        if (exponent > std::numeric_limits<std::int32_t>::max()) {
          exponent_overflow = true;
          const std::string_view mantissa = text_.substr(start, digits_start - start);
          if (!negative_exponent && mantissa.find_first_of("123456789") != std::string_view::npos) {
            defer(node, "number out of range", i + 1);
          }
        }
      }
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + index_;
    if (integral) {
      if (!negative) {
        std::uint64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) {
          node.kind = Node::Kind::Unsigned;
          node.unsigned_value = value;
          return ok();
        }
      } else {
        std::int64_t value = 0;
        // "-0" is not an integer to serde_json: it reads as the float -0.0.
        if (std::from_chars(first, last, value).ec == std::errc() && value != 0) {
          node.kind = Node::Kind::Signed;
          node.signed_value = value;
          return ok();
        }
      }
    }
    node.kind = Node::Kind::Float;
    double value = 0;
    const auto parsed = std::from_chars(first, last, value);
    if (node.deferred_fault == nullptr) {
      const bool too_large =
          parsed.ec == std::errc::result_out_of_range
              ? decimal_magnitude(std::string_view(first, static_cast<size_t>(last - first))) > 0
              : parsed.ec != std::errc() || !std::isfinite(value);
      if (too_large && !exponent_overflow) defer(node, "number out of range", index_);
    }
    // Not a syntax error: a reader that skips the value never looks at its size.
    if (node.deferred_fault != nullptr) return ok();
    // Too small reads as zero.
    node.float_value = parsed.ec == std::errc() ? value : (negative ? -0.0 : 0.0);
    return ok();
  }

  Result<unsigned> parse_hex4() {
    if (index_ + 4 > text_.size()) {
      index_ = text_.size();
      return error_here("EOF while parsing a string");
    }
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[index_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return error_here("invalid escape");
      }
    }
    return value;
  }

  // Records a fault that only reading `node` meets (skipping it is fine, as for serde_json).
  void defer(Node& node, const char* message, size_t offset) {
    if (node.deferred_fault == nullptr) {
      node.deferred_fault = message;
      node.deferred_fault_at = offset;
    }
    if (!first_deferred_) first_deferred_ = reader_.custom(message, offset);
  }

  // A surrogate escape that is not part of a pair. In a key it is an error at once; in a value it
  // only makes the value unreadable, and the string's remaining bytes are scanned as they stand.
  Status unpaired_surrogate(Node* value, const char* message, size_t fault_offset,
                            size_t resume_at) {
    if (value == nullptr) return fail(reader_.custom(message, fault_offset));
    defer(*value, message, fault_offset);
    index_ = resume_at;
    return ok();
  }

  Status parse_unicode_escape(std::string& out, Node* value) {
    auto first = parse_hex4();
    if (!first) return std::unexpected(first.error());
    char32_t code = *first;
    constexpr const char* kLone = "lone leading surrogate in hex escape";
    constexpr const char* kEnd = "unexpected end of hex escape";
    if (code >= 0xDC00 && code <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
      return unpaired_surrogate(value, kLone, index_, index_);
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
      const size_t after_first = index_;
      if (at_end()) return error_here("EOF while parsing a string");
      if (text_[index_] != '\\') {
        append_utf8(out, 0xFFFD);
        return unpaired_surrogate(value, kEnd, index_ + 1, after_first);
      }
      if (index_ + 1 >= text_.size()) {
        index_ = text_.size();
        return error_here("EOF while parsing a string");
      }
      if (text_[index_ + 1] != 'u') {
        append_utf8(out, 0xFFFD);
        return unpaired_surrogate(value, kEnd, index_ + 2, after_first);
      }
      index_ += 2;
      auto second = parse_hex4();
      if (!second) return std::unexpected(second.error());
      if (*second < 0xDC00 || *second > 0xDFFF) {
        append_utf8(out, 0xFFFD);
        return unpaired_surrogate(value, kLone, index_, after_first);
      }
      code = 0x10000 + ((code - 0xD800) << 10) + (*second - 0xDC00);
    }
    append_utf8(out, code);
    return ok();
  }

  // `value` is the string's node, or nullptr for an object key.
  Status parse_string(std::string& out, Node* value) {
    ++index_;  // opening quote
    while (true) {
      if (at_end()) return error_here("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(text_[index_]);
      if (c == '"') {
        ++index_;
        break;
      }
      if (c < 0x20) {
        ++index_;
        return error_here("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c != '\\') {
        const DecodedChar decoded = decode_utf8_at(text_, index_);
        if (!decoded.valid) {
          index_ += decoded.length;
          return error_here("invalid unicode code point");
        }
        out.append(text_.substr(index_, decoded.length));
        index_ += decoded.length;
        continue;
      }
      ++index_;
      if (at_end()) return error_here("EOF while parsing a string");
      const char escape = text_[index_++];
      switch (escape) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u':
          if (auto status = parse_unicode_escape(out, value); !status) return status;
          break;
        default:
          return error_here("invalid escape");
      }
    }
    return ok();
  }

  Status parse_array(Node& node, int depth) {
    if (depth >= kMaxDepth) return error_peek("recursion limit exceeded");
    node.kind = Node::Kind::Array;
    ++index_;
    skip_white_space();
    if (at_end()) return error_here("EOF while parsing a list");
    if (peek() == ']') {
      ++index_;
      return ok();
    }
    while (true) {
      Node item;
      auto status = parse_value(item, depth);
      node.items.push_back(std::move(item));
      if (!status) return status;
      skip_white_space();
      if (at_end()) return error_here("EOF while parsing a list");
      if (peek() == ']') {
        ++index_;
        return ok();
      }
      if (peek() != ',') return error_peek("expected `,` or `]`");
      ++index_;
      skip_white_space();
      if (!at_end() && peek() == ']') return error_peek("trailing comma");
    }
  }

  Status parse_object(Node& node, int depth) {
    if (depth >= kMaxDepth) return error_peek("recursion limit exceeded");
    node.kind = Node::Kind::Object;
    ++index_;
    skip_white_space();
    if (at_end()) return error_here("EOF while parsing an object");
    if (peek() == '}') {
      ++index_;
      return ok();
    }
    while (true) {
      skip_white_space();
      if (at_end()) return error_here("EOF while parsing an object");
      if (peek() != '"') return error_peek("key must be a string");
      Member member;
      if (auto status = parse_string(member.key, nullptr); !status) return status;
      member.key_end = index_;
      skip_white_space();
      if (at_end()) return error_here("EOF while parsing an object");
      if (peek() != ':') return error_peek("expected `:`");
      ++index_;
      auto status = parse_value(member.value, depth);
      node.members.push_back(std::move(member));
      if (!status) return status;
      skip_white_space();
      if (at_end()) return error_here("EOF while parsing an object");
      if (peek() == '}') {
        ++index_;
        return ok();
      }
      if (peek() != ',') return error_peek("expected `,` or `}`");
      ++index_;
      skip_white_space();
      if (at_end())
        return error_here("EOF while parsing a value");  // a comma promises another entry
      if (peek() == '}') return error_peek("trailing comma");
    }
  }

  std::string_view text_;
  Reader reader_;
  size_t index_ = 0;

  std::optional<Error> first_deferred_;
};

}  // namespace

Document parse_document_partial(std::string_view text) {
  return Parser(text).parse();
}

Result<Document> parse_document(std::string_view text) {
  Parser parser(text);
  Document document = parser.parse();
  if (parser.first_deferred()) return fail(*parser.first_deferred());
  if (document.syntax_error) return fail(*document.syntax_error);
  return document;
}

void collapse_duplicate_keys(Node& node) {
  for (Node& item : node.items) collapse_duplicate_keys(item);
  if (node.kind != Node::Kind::Object) return;
  // Compacted in place: the kept members move down over the repeated ones, and a member once kept
  // never moves again, so the keys the index views stay put. (A second array as large as the
  // object, allocated and freed for every object, was often memory fresh from the system: its
  // page faults took up to four times as long as the rest of the reading.)
  std::vector<Member>& members = node.members;
  std::unordered_map<std::string_view, size_t> position;
  position.reserve(members.size());
  size_t kept = 0;
  for (Member& member : members) {
    collapse_duplicate_keys(member.value);
    if (auto same = position.find(member.key); same != position.end()) {
      members[same->second].value = std::move(member.value);
      continue;
    }
    if (&member != &members[kept]) members[kept] = std::move(member);
    position.emplace(members[kept].key, kept);
    ++kept;
  }
  members.erase(members.begin() + static_cast<std::ptrdiff_t>(kept), members.end());
}

const Node* Node::find(std::string_view key) const {
  for (const Member& member : members) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

}  // namespace vy::json
