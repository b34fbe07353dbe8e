// Fault wording, built-in typed readers and the record reader.
#include "core/support/json_reader.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>
#include <utf8proc.h>
#include <nlohmann/json.hpp>

#include "core/support/json.h"
#include "core/support/unicode.h"

namespace vy::json {
namespace {

// Control, format, surrogate, private-use and unassigned characters and all separators count as
// unprintable. The plain space is a separator too, so it has to be let through before the category
// test; a no-break space (U+00A0) is not and ends up escaped.
bool is_printable(char32_t c) {
  if (c == ' ') return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_ZS:
      return false;
    default:
      return true;
  }
}

// A string in double quotes with debug-style escapes, as serde_json words found strings.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  bool first = true;
  // The step is the decoded length, so a character of several bytes is handled once. Ill-formed
  // bytes show as U+FFFD, which keeps the message valid UTF-8 whatever the found text holds.
  for (size_t i = 0; i < text.size();) {
    const DecodedChar decoded = decode_utf8_at(text, i);
    const char32_t c = decoded.valid ? decoded.code : 0xFFFD;
    i += decoded.length;
    switch (c) {
      case U'\0':
        out += "\\0";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'"':
        out += "\\\"";
        break;
      default: {
        const bool leading_extend =
            first && utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->boundclass ==
                         UTF8PROC_BOUNDCLASS_EXTEND;
        if (leading_extend || !is_printable(c)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          append_utf8(out, c);
        }
      }
    }
    first = false;
  }
  out.push_back('"');
  return out;
}

// Where a fault about this value is reported: a compound value is faulted before its opening
// bracket is consumed, a scalar after its last byte.
size_t fault_offset(const Node& node) {
  // The offset is a count of bytes read. With a value starting at offset 4, `[1]` is reported at
  // 4, before its bracket, and `12` at 6, after its last digit.
  return node.kind == Node::Kind::Array || node.kind == Node::Kind::Object ? node.begin : node.end;
}

// A negative integer has the right type but an impossible value, so it is worded as an invalid
// value; a float is an invalid type even when it is whole, such as 1.0. Reading 300 into a u8
// gives "invalid value: integer `300`, expected u8". `out` is written only on success.
template <typename Int>
Status read_unsigned(const Node& node, Int& out, const Reader& reader, std::string_view wanted) {
  if (is_broken_scalar(node)) return fail(reader.broken_fault(node));
  if (node.kind == Node::Kind::Signed) return fail(reader.invalid_value(node, wanted));
  if (node.kind != Node::Kind::Unsigned) return fail(reader.invalid_type(node, wanted));
  if (node.unsigned_value > std::numeric_limits<Int>::max())
    return fail(reader.invalid_value(node, wanted));
  out = static_cast<Int>(node.unsigned_value);
  return ok();
}

template <typename Int>
Status read_signed(const Node& node, Int& out, const Reader& reader, std::string_view wanted) {
  if (is_broken_scalar(node)) return fail(reader.broken_fault(node));
  std::int64_t value = 0;
  if (node.kind == Node::Kind::Signed) {
    value = node.signed_value;
  } else if (node.kind == Node::Kind::Unsigned) {
    // This has to come before the cast: 9223372036854775808 would otherwise turn negative and
    // could pass for a valid value.
    if (node.unsigned_value >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return fail(reader.invalid_value(node, wanted));
    }
    value = static_cast<std::int64_t>(node.unsigned_value);
  } else {
    return fail(reader.invalid_type(node, wanted));
  }
  // The comparison is made in 64 bits, before narrowing, so 2147483648 is refused for an i32
  // instead of wrapping. For an i64 the test cannot fail.
  if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) {
    return fail(reader.invalid_value(node, wanted));
  }
  out = static_cast<Int>(value);
  return ok();
}

// Integers are accepted where a float is wanted. Those beyond 2^53 in size may be rounded to the
// nearest double, without a fault.
Result<double> read_number(const Node& node, const Reader& reader, std::string_view wanted) {
  if (is_broken_scalar(node)) return fail(reader.broken_fault(node));
  switch (node.kind) {
    case Node::Kind::Unsigned:
      return static_cast<double>(node.unsigned_value);
    case Node::Kind::Signed:
      return static_cast<double>(node.signed_value);
    case Node::Kind::Float:
      return node.float_value;
    default:
      return fail(reader.invalid_type(node, wanted));
  }
}

}  // namespace

// Gives the "found" half of the type and value faults. Scalars show their value, while arrays and
// objects are only named, so a large value cannot swell the message.
std::string found_wording(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Null:
      return "null";
    case Node::Kind::Bool:
      return node.boolean ? "boolean `true`" : "boolean `false`";
    case Node::Kind::Unsigned:
      return fmt::format("integer `{}`", node.unsigned_value);
    case Node::Kind::Signed:
      return fmt::format("integer `{}`", node.signed_value);
    case Node::Kind::Float:
      return fmt::format("floating point `{}`", json_number_f64(node.float_value));
    case Node::Kind::String:
      return "string " + debug_quoted(node.text);
    case Node::Kind::Array:
      return "sequence";
    case Node::Kind::Object:
      return "map";
  }
  return "null";
}

// One name gives `a`, two give `a` or `b`, and three give one of `a`, `b`, `c`. An empty list
// would leave "one of " with nothing after it, so callers word that case themselves.
std::string one_of(std::span<const std::string_view> names) {
  std::string out;
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

Error Reader::positioned(std::string message, size_t offset) const {
  if (!text_mode_) return Error(std::move(message));
  // Line and column of the last byte read: lines from 1, columns count the bytes read on that line.
  size_t line = 1;
  size_t column = 0;
  const size_t stop = std::min(offset, source_.size());
  for (size_t i = 0; i < stop; ++i) {
    if (source_[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return Error(fmt::format("{} at line {} column {}", message, line, column));
}

Error Reader::syntax_error() const {
  // The fixed wording is used when the reader was given no syntax error.
  return syntax_error_ != nullptr ? *syntax_error_ : Error("EOF while parsing a value");
}

Error Reader::broken_fault(const Node& node) const {
  // A deferred fault belongs to this very value and lies before any syntax error that cut the
  // text, so it wins when a string has both, for instance an unpaired surrogate and no closing
  // quote.
  if (node.deferred_fault != nullptr)
    return positioned(node.deferred_fault, node.deferred_fault_at);
  return syntax_error();
}

// Walks the tree depth first, in text order. A container's own `broken` flag is looked at only
// after its children, because a fault inside an earlier child is what a streaming reader would
// meet first.
std::optional<Error> Reader::first_fault_inside(const Node& node) const {
  if (is_broken_scalar(node)) return broken_fault(node);
  for (const Node& item : node.items) {
    if (auto fault = first_fault_inside(item)) return fault;
  }
  for (const Member& member : node.members) {
    if (auto fault = first_fault_inside(member.value)) return fault;
  }
  if (node.broken) return syntax_error();
  return std::nullopt;
}

Error Reader::invalid_type(const Node& found, std::string_view expected) const {
  return positioned(fmt::format("invalid type: {}, expected {}", found_wording(found), expected),
                    fault_offset(found));
}

Error Reader::invalid_value(const Node& found, std::string_view expected) const {
  return positioned(fmt::format("invalid value: {}, expected {}", found_wording(found), expected),
                    fault_offset(found));
}

Error Reader::invalid_length(size_t length, std::string_view expected, const Node& at) const {
  // The length is known only once the whole array has been read, hence the position just past it.
  return positioned(fmt::format("invalid length {}, expected {}", length, expected), at.end);
}

Error Reader::missing_field(std::string_view key, const Node& record) const {
  // A field is known to be missing only when the object has closed, so the fault points past the
  // closing brace.
  return positioned(fmt::format("missing field `{}`", key), record.end);
}

Error Reader::duplicate_field(const Member& member) const {
  // The position is just past the key, since the fault is clear before the value is read.
  return positioned(fmt::format("duplicate field `{}`", member.key), member.key_end);
}

Error Reader::unknown_field(const Member& member,
                            std::span<const std::string_view> expected) const {
  const std::string tail =
      expected.empty() ? "there are no fields" : "expected " + one_of(expected);
  return positioned(fmt::format("unknown field `{}`, {}", member.key, tail), member.key_end);
}

// `found` must be a string node, because its text goes into the message; read_variant_index checks
// the kind first. The text is inserted raw, without the escapes found_wording applies.
Error Reader::unknown_variant(const Node& found, std::span<const std::string_view> variants) const {
  const std::string tail =
      variants.empty() ? "there are no variants" : "expected " + one_of(variants);
  return positioned(fmt::format("unknown variant `{}`, {}", found.text, tail), found.end);
}

// The parser words its syntax errors through this too, so they count lines and columns in the same
// way as the typed faults.
Error Reader::custom(std::string message, size_t offset) const {
  return positioned(std::move(message), offset);
}

Error Reader::custom_at(std::string message, const Node& at) const {
  return positioned(std::move(message), fault_offset(at));
}

Status read_json(const Node& node, std::string& out, const Reader& reader) {
  if (is_broken_scalar(node)) return fail(reader.broken_fault(node));
  if (node.kind != Node::Kind::String) return fail(reader.invalid_type(node, "a string"));
  out = node.text;
  return ok();
}

Status read_json(const Node& node, bool& out, const Reader& reader) {
  if (is_broken_scalar(node)) return fail(reader.broken_fault(node));
  if (node.kind != Node::Kind::Bool) return fail(reader.invalid_type(node, "a boolean"));
  out = node.boolean;
  return ok();
}

Status read_json(const Node& node, std::uint64_t& out, const Reader& reader) {
  return read_unsigned(node, out, reader, "u64");
}
Status read_json(const Node& node, std::uint32_t& out, const Reader& reader) {
  return read_unsigned(node, out, reader, "u32");
}
Status read_json(const Node& node, std::uint16_t& out, const Reader& reader) {
  return read_unsigned(node, out, reader, "u16");
}
Status read_json(const Node& node, std::uint8_t& out, const Reader& reader) {
  return read_unsigned(node, out, reader, "u8");
}
Status read_json(const Node& node, std::int64_t& out, const Reader& reader) {
  return read_signed(node, out, reader, "i64");
}
Status read_json(const Node& node, std::int32_t& out, const Reader& reader) {
  return read_signed(node, out, reader, "i32");
}

Status read_json(const Node& node, double& out, const Reader& reader) {
  auto value = read_number(node, reader, "f64");
  if (!value) return fail(value.error());
  out = *value;
  return ok();
}

Status read_json(const Node& node, float& out, const Reader& reader) {
  auto value = read_number(node, reader, "f32");
  if (!value) return fail(value.error());
  out = static_cast<float>(*value);
  return ok();
}

Status read_json(const Node& node, nlohmann::ordered_json& out, const Reader& reader) {
  // The whole tree is checked first because to_ordered_json returns a bare value and has no way to
  // report a fault. A failure leaves `out` untouched.
  if (auto fault = reader.first_fault_inside(node)) return fail(*fault);
  out = to_ordered_json(node);
  return ok();
}

// The result is the position in `names`, so a caller that maps it to an enum depends on the order
// of that list. Matching is exact, including case: with names "a" and "b", the text "b" gives 1
// and "B" is an unknown variant.
Result<size_t> read_variant_index(const Node& node, std::span<const std::string_view> names,
                                  const Reader& reader, std::string_view wrong_kind_expected) {
  if (is_broken_scalar(node)) return fail(reader.broken_fault(node));
  if (node.kind != Node::Kind::String) return fail(reader.invalid_type(node, wrong_kind_expected));
  const auto found = std::find(names.begin(), names.end(), node.text);
  if (found == names.end()) return fail(reader.unknown_variant(node, names));
  return static_cast<size_t>(found - names.begin());
}

// The order of these calls matters: read_array matches fields by position, read_object by key. A
// key added twice is found only at its first entry, so a second, required one would be reported
// missing from every object.
Record& Record::field_with(std::string_view key, Presence presence, FieldRead read) {
  fields_.push_back(Field{std::string(key), presence, std::move(read)});
  return *this;
}

Record& Record::deny_unknown_fields() {
  // Affects the object form only; read_array does not consult it.
  deny_unknown_ = true;
  return *this;
}

Record& Record::expecting(std::string wording) {
  expecting_ = std::move(wording);
  return *this;
}

std::string Record::wanted() const {
  // Used in both the wrong-type fault and the array length fault.
  return expecting_.empty() ? "struct " + name_ : expecting_;
}

// A record may come as an object, matched by key, or as an array holding the field values in
// declaration order.
Status Record::read(const Node& node, const Reader& reader) const {
  if (is_broken_scalar(node)) return fail(reader.broken_fault(node));
  if (node.kind == Node::Kind::Object) return read_object(node, reader);
  if (node.kind == Node::Kind::Array) return read_array(node, reader);
  return fail(reader.invalid_type(node, wanted()));
}

Status Record::read_object(const Node& node, const Reader& reader) const {
  // Runs parallel to `fields_`; it serves both the repeated-key check and the final search for
  // missing fields.
  std::vector<bool> seen(fields_.size(), false);
  for (const Member& member : node.members) {
    const auto field = std::find_if(fields_.begin(), fields_.end(),
                                    [&](const Field& f) { return f.key == member.key; });
    if (field == fields_.end()) {
      if (!deny_unknown_) {
        // Skipping a value still parses it.
        if (member.value.broken) return fail(reader.syntax_error());
        continue;
      }
      std::vector<std::string_view> keys;
      for (const Field& f : fields_) keys.push_back(f.key);
      return fail(reader.unknown_field(member, keys));
    }
    const auto index = static_cast<size_t>(field - fields_.begin());
    // Outside text mode a repeated key is no fault: the field's reader simply runs again on the
    // later value.
    if (seen[index] && reader.text_mode()) return fail(reader.duplicate_field(member));
    seen[index] = true;
    // Checked here so that a field's reader, whatever it does, is not handed an unusable scalar.
    if (is_broken_scalar(member.value)) return fail(reader.broken_fault(member.value));
    if (auto status = field->read(member.value, reader); !status) return status;
    // A reader can succeed on the complete part of an array or object that was cut short; without
    // this test the cut value would be accepted.
    if (member.value.broken) return fail(reader.syntax_error());
  }
  // Must come before the search for missing fields. For `{"a":1` with `a` and `b` required, the
  // error is the end of the text, not a missing `b`.
  if (node.broken) return fail(reader.syntax_error());
  for (size_t i = 0; i < fields_.size(); ++i) {
    // Fields of any other presence may be absent, and their readers are then not called.
    if (!seen[i] && fields_[i].presence == Presence::Required) {
      return fail(reader.missing_field(fields_[i].key, node));
    }
  }
  return ok();
}

Status Record::read_array(const Node& node, const Reader& reader) const {
  // Stricter than the object form: an element may be absent only for a field with a default. With
  // three fields and none defaulted, `[1,2]` fails with "invalid length 2" and an expectation of 3
  // elements.
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (i < node.items.size()) {
      const Node& item = node.items[i];
      if (is_broken_scalar(item)) return fail(reader.broken_fault(item));
      if (auto status = fields_[i].read(item, reader); !status) return status;
      if (item.broken) return fail(reader.syntax_error());
    } else if (node.broken) {
      return fail(reader.syntax_error());
    } else if (fields_[i].presence != Presence::Default) {
      const std::string expected = fmt::format("{} with {} element{}", wanted(), fields_.size(),
                                               fields_.size() == 1 ? "" : "s");
      return fail(reader.invalid_length(node.items.size(), expected, node));
    }
  }
  if (node.items.size() > fields_.size()) {
    // A streaming reader stops after the last field and finds more where the closing bracket should
    // be.
    if (reader.text_mode())
      return fail(reader.custom("trailing characters", node.items[fields_.size()].begin + 1));
    return fail(reader.invalid_length(node.items.size(), "fewer elements in array", node));
  }
  if (node.broken) {
    // With every field read, a streaming reader wants the closing bracket: any other byte there
    // (not the end of the text, not a bracket after a comma) is trailing.
    const std::string_view source = reader.source();
    // Taking the last item is valid here: in a broken array the loop has already returned if any
    // field lacked an item, so with at least one field the array is not empty.
    const bool complete_fields = !fields_.empty() && !node.items.back().broken;
    // `node.end` is where parsing stopped. With one field, `[1 2]` stops at offset 3, on the 2,
    // and gives trailing characters at column 4; `[1,]` stops on the bracket and keeps its own
    // syntax error.
    if (reader.text_mode() && complete_fields && node.end < source.size() &&
        source[node.end] != ']') {
      return fail(reader.custom("trailing characters", node.end + 1));
    }
    return fail(reader.syntax_error());
  }
  return ok();
}

}  // namespace vy::json
