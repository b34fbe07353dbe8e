#pragma once
// The stored form of the key-value store (app-kv.json): {"entries": {"<key>": "<value>", ...}}.

#include <string>
#include <string_view>
#include <unordered_map>

#include "core/support/result.h"

namespace vy::json {
class Reader;
struct Node;
}  // namespace vy::json

namespace vy::app {

struct PersistedKv {
  std::unordered_map<std::string, std::string> entries;
};

// Strict reading: the top level is an object with an "entries" member (other members are ignored)
// or an array whose single element is the entries object; "entries" must be an object whose every
// value is a string, and only white space may follow. Errors are the JSON error's text, as the
// shared strict reader words them (core/support/json_reader.h).
Result<PersistedKv> parse_persisted_kv(std::string_view text);
// The record reader behind parse_persisted_kv.
Status read_json(const json::Node& node, PersistedKv& out, const json::Reader& reader);

// Pretty form: a line feed after each opening brace and member, two spaces of indentation per
// level, no line feed after the final closing brace. Bytes that are not valid UTF-8 are written as
// U+FFFD so the file always reads back.
std::string serialize_persisted_kv(const std::unordered_map<std::string, std::string>& entries);

}  // namespace vy::app
