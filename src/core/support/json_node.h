#pragma once
// The parsed form the strict JSON reader (json_reader.h) works on: a tree that keeps every object
// entry in body order (repeated keys included), each value's byte span, and, for a text cut short
// by a syntax error, the part before it. Numbers keep their JSON kind: unsigned and negative
// integers that fit 64 bits, and floats for everything else.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/support/result.h"

namespace vy::json {

struct Member;

// A parsed JSON value with its place in the source text.
struct Node {
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;  // Unsigned: an integer >= 0 that fits 64 bits
  std::int64_t signed_value = 0;     // Signed: an integer < 0 that fits 64 bits
  double float_value = 0;            // Float: every other number
  std::string text;                  // String
  std::vector<Node> items;           // Array
  std::vector<Member> members;       // Object: body order, repeated keys kept
  std::size_t begin = 0;             // byte offset of the value's first byte
  std::size_t end = 0;               // byte offset just past the value
  // Text mode: a syntax error cut this value short (a scalar is unusable; a compound value holds
  // the complete part before the error).
  bool broken = false;
  // A fault that only reading this value meets, not skipping it (a number too large for a float,
  // an unpaired surrogate escape in a string): its text and the offset it is reported at.
  const char* deferred_fault = nullptr;
  std::size_t deferred_fault_at = 0;

  bool is_null() const { return kind == Kind::Null; }
  // The first member with this key, or nullptr.
  const Node* find(std::string_view key) const;
};

struct Member {
  std::string key;
  std::size_t key_end = 0;  // byte offset just past the key's closing quote
  Node value;
};

// A parsed text: the value, a syntax error that cut it short (the nodes on the way to it are
// `broken`), and, when something other than white space follows a complete value, that fault. Both
// are reported only where a streaming reader would meet them.
struct Document {
  Node root;
  std::optional<Error> syntax_error;
  std::optional<Error> trailing;
};

// Parses one JSON value surrounded by JSON white space; fails on any syntax error. Syntax errors
// read like "expected value at line 1 column 1", "EOF while parsing an object at line 3 column 0".
Result<Document> parse_document(std::string_view text);
// The same, keeping the part before a syntax error (for text-mode reading).
Document parse_document_partial(std::string_view text);
// Replaces every run of repeated keys by one entry: the last value at the first key's position.
void collapse_duplicate_keys(Node& node);

// Conversions for values that come from, or go to, nlohmann JSON. to_node gives no positions;
// to_ordered_json keeps a repeated key's first position with its last value.
Node to_node(const nlohmann::ordered_json& value);
nlohmann::ordered_json to_ordered_json(const Node& node);

}  // namespace vy::json
