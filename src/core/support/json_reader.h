#pragma once
// The one strict record reader behind every typed JSON reader (chat threads, tool calls, wire
// records).
//
// Texts are parsed into a Node tree (json_node.h), then read by small declarative readers:
//
//   Status read_json(const Node& node, ToolCall& out, const Reader& reader) {
//     return Record("ToolCall").field("name", out.name).field("args", out.args).read(node, reader);
//   }
//   Result<std::vector<ToolCall>> calls = read_text<std::vector<ToolCall>>(body);
//
// Faults are worded as serde_json words them, which the gateway server, the model APIs and
// the stored files expect:
//   "missing field `name`", "duplicate field `x`", "invalid type: null, expected a string",
//   "invalid type: integer `5`, expected struct ToolCall", "invalid value: integer `-1`, expected
//   u64", "invalid length 1, expected struct ToolCall with 2 elements", "unknown variant `x`,
//   expected one of `A`, `B`, `C`", "unknown field `x`, expected `a` or `b`".
//
// Two modes, chosen by the entry point:
// - text mode (read_text): reading a document straight from its text, as a streaming reader
//   does. Every fault ends with " at line L column C"; a known key given twice is a "duplicate
//   field" fault; an array form longer than the record is "trailing characters"; malformed JSON is
//   reported where reading reaches it, so a record fault earlier in the text wins.
// - value mode (read_value, read_value_text): reading an already parsed JSON value. Faults carry no
//   position; a repeated key keeps its last value at its first position; an array form longer than
//   the record is "invalid length N, expected fewer elements in array".
//
// Records: in an object, entries are visited in body order; a known key is read at once and its
// fault ends the reading; unknown keys are skipped (unless deny_unknown_fields). Then required
// fields that did not appear fail in declaration order. In an array, elements are the fields in
// declaration order. Any other kind is "invalid type: …, expected struct Name".

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/support/json_node.h"
#include "core/support/result.h"

namespace vy::json {

// The wording of a value in "invalid type" faults: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string found_wording(const Node& node);

// Reading context: the mode and, in text mode, the source for positions.
class Reader {
 public:
  // `syntax_error`, when given, must outlive the reader: it is reported for `broken` nodes.
  static Reader for_text(std::string_view source, const Error* syntax_error = nullptr) {
    return Reader(true, source, syntax_error);
  }
  static Reader for_value() { return Reader(false, {}, nullptr); }

  bool text_mode() const { return text_mode_; }
  // Text mode: the text being read.
  std::string_view source() const { return source_; }

  // The syntax error that broke the document ("EOF while parsing a value" when none was given).
  Error syntax_error() const;
  // The fault of reading a broken scalar: its deferred fault or the syntax error.
  Error broken_fault(const Node& node) const;
  // The first fault met when reading `node` as a free JSON value, if any.
  std::optional<Error> first_fault_inside(const Node& node) const;

  Error invalid_type(const Node& found, std::string_view expected) const;
  Error invalid_value(const Node& found, std::string_view expected) const;
  // `at` is the value whose end the fault is reported at.
  Error invalid_length(std::size_t length, std::string_view expected, const Node& at) const;
  Error missing_field(std::string_view key, const Node& record) const;
  Error duplicate_field(const Member& member) const;
  Error unknown_field(const Member& member, std::span<const std::string_view> expected) const;
  Error unknown_variant(const Node& found, std::span<const std::string_view> variants) const;
  // Any other fault, positioned at byte offset `offset` as "after that many bytes".
  Error custom(std::string message, std::size_t offset) const;
  // A fault worded by a reader, positioned as faults about `at` are (after a scalar, before the
  // opening bracket of an array or object).
  Error custom_at(std::string message, const Node& at) const;

 private:
  Reader(bool text_mode, std::string_view source, const Error* syntax_error)
      : text_mode_(text_mode), source_(source), syntax_error_(syntax_error) {}
  Error positioned(std::string message, std::size_t offset) const;

  bool text_mode_;
  std::string_view source_;
  const Error* syntax_error_;
};

// A scalar that cannot be read: cut short by a syntax error, or with a deferred fault.
// Reading it meets that fault (Reader::broken_fault) before anything else.
inline bool is_broken_scalar(const Node& node) {
  return (node.broken || node.deferred_fault != nullptr) && node.kind != Node::Kind::Array &&
         node.kind != Node::Kind::Object;
}

// Typed readers for the built-in kinds. Each checks the exact JSON kind and range.
Status read_json(const Node& node, std::string& out, const Reader& reader);
Status read_json(const Node& node, bool& out, const Reader& reader);
Status read_json(const Node& node, std::uint64_t& out, const Reader& reader);
Status read_json(const Node& node, std::uint32_t& out, const Reader& reader);
Status read_json(const Node& node, std::uint16_t& out, const Reader& reader);
Status read_json(const Node& node, std::uint8_t& out, const Reader& reader);
Status read_json(const Node& node, std::int64_t& out, const Reader& reader);
Status read_json(const Node& node, std::int32_t& out, const Reader& reader);
Status read_json(const Node& node, double& out, const Reader& reader);
Status read_json(const Node& node, float& out, const Reader& reader);
// Any JSON value (null included); objects keep body order, a repeated key keeps its last value.
Status read_json(const Node& node, nlohmann::ordered_json& out, const Reader& reader);

// null gives absent; anything else is read as T.
template <typename T>
Status read_json(const Node& node, std::optional<T>& out, const Reader& reader);
// "a sequence"; elements in order, the first fault ends the reading.
template <typename T>
Status read_json(const Node& node, std::vector<T>& out, const Reader& reader);
// "a map" with string keys; a repeated key keeps the last value.
template <typename T>
Status read_json(const Node& node, std::map<std::string, T>& out, const Reader& reader);

template <typename T>
Status read_json(const Node& node, std::optional<T>& out, const Reader& reader) {
  if (is_broken_scalar(node)) return fail(reader.broken_fault(node));
  if (node.is_null()) {
    out.reset();
    return ok();
  }
  T value{};
  if (auto status = read_json(node, value, reader); !status) return status;
  out = std::move(value);
  return ok();
}

template <typename T>
Status read_json(const Node& node, std::vector<T>& out, const Reader& reader) {
  if (is_broken_scalar(node)) return fail(reader.broken_fault(node));
  if (node.kind != Node::Kind::Array) return fail(reader.invalid_type(node, "a sequence"));
  std::vector<T> values;
  values.reserve(node.items.size());
  for (const Node& item : node.items) {
    T value{};
    if (auto status = read_json(item, value, reader); !status) return status;
    values.push_back(std::move(value));
  }
  if (node.broken) return fail(reader.syntax_error());
  out = std::move(values);
  return ok();
}

template <typename T>
Status read_json(const Node& node, std::map<std::string, T>& out, const Reader& reader) {
  if (is_broken_scalar(node)) return fail(reader.broken_fault(node));
  if (node.kind != Node::Kind::Object) return fail(reader.invalid_type(node, "a map"));
  std::map<std::string, T> values;
  for (const Member& member : node.members) {
    T value{};
    if (auto status = read_json(member.value, value, reader); !status) return status;
    values.insert_or_assign(member.key, std::move(value));
  }
  if (node.broken) return fail(reader.syntax_error());
  out = std::move(values);
  return ok();
}

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// How a field may be left out.
enum class Presence : std::uint8_t {
  Required,  // a missing key fails; a short array form fails
  Optional,  // a missing key gives absent (the field keeps its value); a short array form fails
  Default,   // a missing key or a short array form keeps the field's value
};

// A record's field list; build it, then read() once. Fields are bound to the caller's objects.
class Record {
 public:
  using FieldRead = std::function<Status(const Node&, const Reader&)>;

  explicit Record(std::string name) : name_(std::move(name)) {}

  // Required, unless T is std::optional (then a missing key gives absent).
  template <typename T>
  Record& field(std::string_view key, T& out) {
    return field_with(
        key, IsOptional<T>::value ? Presence::Optional : Presence::Required,
        [&out](const Node& node, const Reader& reader) { return read_json(node, out, reader); });
  }
  // May be missing, in the object and in the array form: `out` keeps its current value.
  template <typename T>
  Record& field_or_default(std::string_view key, T& out) {
    return field_with(key, Presence::Default, [&out](const Node& node, const Reader& reader) {
      return read_json(node, out, reader);
    });
  }
  Record& field_with(std::string_view key, Presence presence, FieldRead read);
  // Keys the record does not know fail with "unknown field `k`, expected …" instead of being
  // skipped.
  Record& deny_unknown_fields();
  // "struct Name" unless set (for records that are not structs in their peers' wording).
  Record& expecting(std::string wording);

  Status read(const Node& node, const Reader& reader) const;

 private:
  struct Field {
    std::string key;
    Presence presence;
    FieldRead read;
  };
  Status read_object(const Node& node, const Reader& reader) const;
  Status read_array(const Node& node, const Reader& reader) const;
  std::string wanted() const;

  std::string name_;
  std::string expecting_;
  std::vector<Field> fields_;
  bool deny_unknown_ = false;
};

// One name of a unit enumeration.
template <typename E>
struct Variant {
  std::string_view name;
  E value;
};

// Checks that `node` is a string naming one of `names`; gives its index.
Result<std::size_t> read_variant_index(const Node& node, std::span<const std::string_view> names,
                                       const Reader& reader,
                                       std::string_view wrong_kind_expected = "variant identifier");

// Reads an enumeration from its variant name (exact, case-sensitive). A value that is not a string
// fails with "invalid type: …, expected " and `wrong_kind_expected`; an unknown name with "unknown
// variant `x`, expected …".
template <typename E, std::size_t N>
Status read_variant(const Node& node, E& out, const std::array<Variant<E>, N>& table,
                    const Reader& reader,
                    std::string_view wrong_kind_expected = "variant identifier") {
  std::array<std::string_view, N> names;
  for (std::size_t i = 0; i < N; ++i) names[i] = table[i].name;
  auto index = read_variant_index(node, names, reader, wrong_kind_expected);
  if (!index) return fail(index.error());
  out = table[*index].value;
  return ok();
}

// The wire name of an enumeration value, for writers; empty when the table lacks it.
template <typename E, std::size_t N>
std::string_view variant_name(const std::array<Variant<E>, N>& table, E value) {
  for (const auto& variant : table) {
    if (variant.value == value) return variant.name;
  }
  return {};
}

// serde-style list of allowed names: "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

// Reads a whole JSON text as T in text mode (positions, duplicate keys are faults).
template <typename T>
Result<T> read_text(std::string_view text) {
  const Document document = parse_document_partial(text);
  const Error* syntax_error = document.syntax_error ? &*document.syntax_error : nullptr;
  const Reader reader = Reader::for_text(text, syntax_error);
  T value{};
  if (auto status = read_json(document.root, value, reader); !status)
    return std::unexpected(status.error());
  if (syntax_error != nullptr) return std::unexpected(*syntax_error);
  if (document.trailing) return std::unexpected(*document.trailing);
  return value;
}

// Reads an already parsed value as T in value mode (no positions).
template <typename T>
Result<T> read_value(const Node& node) {
  T value{};
  if (auto status = read_json(node, value, Reader::for_value()); !status)
    return std::unexpected(status.error());
  return value;
}

template <typename T>
Result<T> read_value(const nlohmann::ordered_json& value) {
  return read_value<T>(to_node(value));
}

// Parses a text (syntax errors keep their position), then reads it in value mode, as a reader that
// first parses a body into a JSON value and then converts it does.
template <typename T>
Result<T> read_value_text(std::string_view text) {
  auto document = parse_document(text);
  if (!document) return std::unexpected(document.error());
  if (document->trailing) return std::unexpected(*document->trailing);
  collapse_duplicate_keys(document->root);
  return read_value<T>(document->root);
}

}  // namespace vy::json
