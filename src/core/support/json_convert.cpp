// Conversions between the strict reader's Node tree and nlohmann::ordered_json.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>
#include <unordered_map>

#include "core/support/json_node.h"

namespace vy::json {

// Builds the node by copying the value depth first, one call per nesting level, so the stack used
// grows with the depth of `value`; no limit is checked here.
Node to_node(const nlohmann::ordered_json& value) {
  Node node;
  switch (value.type()) {
    // These three leave the node as it was constructed, so a discarded parse result or a binary
    // value can no longer be told from null afterwards.
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
    case nlohmann::json::value_t::binary:
      break;
    case nlohmann::json::value_t::boolean:
      node.kind = Node::Kind::Bool;
      node.boolean = value.get<bool>();
      break;
    case nlohmann::json::value_t::number_unsigned:
      node.kind = Node::Kind::Unsigned;
      node.unsigned_value = value.get<std::uint64_t>();
      break;
    // Sign, not the stored type, picks the kind: a signed 5 becomes Unsigned 5 and only a value
    // such as -5 becomes Signed. Equal numbers thus get the same kind whichever integer type the
    // value was built from.
    case nlohmann::json::value_t::number_integer: {
      const auto integer = value.get<std::int64_t>();
      if (integer >= 0) {
        node.kind = Node::Kind::Unsigned;
        node.unsigned_value = static_cast<std::uint64_t>(integer);
      } else {
        node.kind = Node::Kind::Signed;
        node.signed_value = integer;
      }
      break;
    }
    case nlohmann::json::value_t::number_float:
      node.kind = Node::Kind::Float;
      node.float_value = value.get<double>();
      break;
    case nlohmann::json::value_t::string:
      node.kind = Node::Kind::String;
      node.text = value.get<std::string>();
      break;
    case nlohmann::json::value_t::array:
      node.kind = Node::Kind::Array;
      for (const auto& item : value) node.items.push_back(to_node(item));
      break;
    case nlohmann::json::value_t::object:
      node.kind = Node::Kind::Object;
      for (const auto& [key, item] : value.items())
        node.members.push_back(Member{key, 0, to_node(item)});
      break;
  }
  return node;
}

nlohmann::ordered_json to_ordered_json(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Null:
      return nullptr;
    case Node::Kind::Bool:
      return node.boolean;
    // The field's C++ type picks the JSON number type, so unsigned, signed and float stay distinct
    // in the result.
    case Node::Kind::Unsigned:
      return node.unsigned_value;
    case Node::Kind::Signed:
      return node.signed_value;
    case Node::Kind::Float:
      return node.float_value;
    case Node::Kind::String:
      return node.text;
    case Node::Kind::Array: {
      // Made as an array up front, so a node without items gives [] and not null.
      auto array = nlohmann::ordered_json::array();
      for (const Node& item : node.items) array.push_back(to_ordered_json(item));
      return array;
    }
    case Node::Kind::Object: {
      auto object = nlohmann::ordered_json::object();
      // A repeated key keeps its first position and its last value. ordered_map finds keys by a
      // linear search, so the positions are indexed here and the entries appended directly: a
      // large object is built in linear time.
      auto& entries = object.get_ref<nlohmann::ordered_json::object_t&>();
      using Entries = nlohmann::ordered_json::object_t::Container;
      static_cast<Entries&>(entries).reserve(node.members.size());
      // The keys are views into `node.members`, which must stay unchanged while this map is in
      // use.
      std::unordered_map<std::string_view, std::size_t> position;
      position.reserve(node.members.size());
      for (const Member& member : node.members) {
        // `entries.size()` is read before the append, so it is the index the new entry will get.
        // For members a:1, b:2, a:3 the map holds a at 0 and b at 1; the second a is not added,
        // and its value overwrites entry 0, giving a:3, b:2.
        auto [at, added] = position.try_emplace(member.key, entries.size());
        if (added) {
          static_cast<Entries&>(entries).emplace_back(member.key, to_ordered_json(member.value));
        } else {
          (entries.begin() + static_cast<std::ptrdiff_t>(at->second))->second =
              to_ordered_json(member.value);
        }
      }
      return object;
    }
  }
  // Reached only when `kind` holds none of the values above, since each case returns.
  return nullptr;
}

}  // namespace vy::json
