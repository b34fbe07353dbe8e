/*
 * Turns JSON or YAML text into one ordered JSON value. JSON goes through parse events that
 * JsonBuilder writes straight into the result; YAML is first loaded as a node tree, which
 * Converter then walks with its own stack. Both fill children through raw pointers into containers
 * already placed in the result, so a container must not reallocate while such a pointer is still
 * in use. Parse errors, exceeded limits and library exceptions all come back as a failed Result.
 */
#include "core/parsing/internal/document_value.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <yaml-cpp/yaml.h>
#include <nlohmann/json.hpp>

namespace vy {
namespace {

using Json = nlohmann::ordered_json;

// Applies to the YAML conversion alone. The root is at depth 0, so a value at depth 256 still
// passes and one at 257 fails.
constexpr size_t kMaxDepth = 256;
constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// Empty text gives false, so a bare "0x" or a lone "-" is not taken for a number and ends up as a
// string.
bool all_of(std::string_view text, bool (*pred)(char)) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!pred(c)) return false;
  }
  return true;
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_octal(char c) {
  return c >= '0' && c <= '7';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects digits already checked against the base. A value that fits becomes an integer, a larger
// one a double.
std::optional<Json> integer_value(std::string_view digits, bool negative, int base) {
  uint64_t magnitude = 0;
  const auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  // On overflow from_chars still moves past all matching digits, so this rejects only stray
  // characters and lets the range check below see the overflow.
  if (end != digits.data() + digits.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large for 64 bits: keep it as a number, as a JSON reader would.
    double value = 0;
    // Setting bit 0x20 lowercases a hex letter, so "F" counts as 'f' - 'a' + 10 = 15.
    for (char c : digits) value = value * base + (is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    return Json(negative ? -value : value);
  }
  if (!negative) return Json(magnitude);
  // The negative range reaches one further than the positive: a magnitude of 2^63 is still the
  // smallest int64_t. Negating in unsigned arithmetic avoids signed overflow there; for 5, 0 - 5
  // wraps and casts to -5.
  if (magnitude <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) {
    return Json(static_cast<int64_t>(0 - magnitude));
  }
  return Json(-static_cast<double>(magnitude));
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool is_core_float(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  size_t int_digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++int_digits;
  size_t frac_digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++frac_digits;
    // "1." and ".5" pass, but a lone "." has no digit on either side.
    if (int_digits == 0 && frac_digits == 0) return false;
  } else if (int_digits == 0) {
    return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t exp_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // Anything left over makes it a string: "1.2.3" stops at the second dot, with i at 3 of 5.
  return i == text.size();
}

// A plain scalar typed by the YAML 1.2 core schema; none when it is a string.
std::optional<Json> core_schema_value(std::string_view text) {
  if (text == "null" || text == "Null" || text == "NULL" || text == "~" || text.empty())
    return Json(nullptr);
  if (text == "true" || text == "True" || text == "TRUE") return Json(true);
  if (text == "false" || text == "False" || text == "FALSE") return Json(false);
  if (text.starts_with("0o") && all_of(text.substr(2), is_octal))
    return integer_value(text.substr(2), false, 8);
  if (text.starts_with("0x") && all_of(text.substr(2), is_hex))
    return integer_value(text.substr(2), false, 16);
  {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
      negative = digits.front() == '-';
      digits.remove_prefix(1);
    }
    // Leading zeros stay decimal, so "010" is 10; octal needs the "0o" prefix tested above. This
    // must come before the float test, which also matches plain digits and would turn integers
    // into doubles.
    if (all_of(digits, is_digit)) return integer_value(digits, negative, 10);
    if (digits == ".inf" || digits == ".Inf" || digits == ".INF") {
      return Json(negative ? -std::numeric_limits<double>::infinity()
                           : std::numeric_limits<double>::infinity());
    }
  }
  if (text == ".nan" || text == ".NaN" || text == ".NAN")
    return Json(std::numeric_limits<double>::quiet_NaN());
  if (is_core_float(text)) {
    double value = 0;
    // from_chars does not accept a leading "+", so it is skipped here.
    const auto [end, ec] = std::from_chars(text.data() + (text.front() == '+' ? 1 : 0),
                                           text.data() + text.size(), value);
    if (end == text.data() + text.size() && ec == std::errc()) return Json(value);
    // from_chars leaves the value unset when out of range, while strtod gives a usable result:
    // "1e999" becomes infinity.
    if (ec == std::errc::result_out_of_range)
      return Json(std::strtod(std::string(text).c_str(), nullptr));
  }
  return std::nullopt;
}

// The tag decides whether the text is typed at all: a plain 12 becomes a number, a quoted "12"
// stays a string. Text that fits no core type, even under an explicit core tag, is kept as a
// string, and so is text under a tag outside the core set.
Json scalar_value(const YAML::Node& node) {
  const std::string& tag = node.Tag();
  const std::string& text = node.Scalar();
  // "!" marks a quoted scalar; "?" a plain one. Explicit core tags other than str resolve like
  // plain text.
  const bool plain =
      tag == "?" || (tag.starts_with(kCoreTagPrefix) && tag != std::string(kCoreTagPrefix) + "str");
  if (plain) {
    if (auto typed = core_schema_value(text)) return std::move(*typed);
  }
  return Json(text);
}

// One value still to convert. The target points into the partly built result, so its parent
// container must keep its size and place until the frame is popped.
struct Frame {
  YAML::Node node;
  Json* target;
  size_t depth;
};

// Converts with an explicit stack, so nested values do not use up the call stack; only collection
// used as keys recurse, through key_text. An alias leads to the same node again and is expanded at
// each use, so short text can stand for a huge value: six nested levels of ten aliases each
// already give a million leaves. The budget bounds the number of values converted.
class Converter {
 public:
  explicit Converter(size_t budget) : budget_(budget) {}

  Status convert(const YAML::Node& root, Json& out, size_t base_depth) {
    std::vector<Frame> stack;
    stack.push_back({root, &out, base_depth});
    while (!stack.empty()) {
      Frame frame = std::move(stack.back());
      stack.pop_back();
      if (frame.depth > kMaxDepth) return fail("nesting deeper than 256 levels");
      // Passing this check leaves used_ at most equal to budget_, so the subtractions below cannot
      // wrap around.
      if (used_++ >= budget_) return fail("alias expansion exceeds the size limit");
      switch (frame.node.Type()) {
        case YAML::NodeType::Undefined:
        case YAML::NodeType::Null:
          *frame.target = nullptr;
          break;
        case YAML::NodeType::Scalar:
          *frame.target = scalar_value(frame.node);
          break;
        case YAML::NodeType::Sequence: {
          Json& array = *frame.target = Json::array();
          std::vector<YAML::Node> items;
          for (auto it = frame.node.begin(); it != frame.node.end(); ++it) items.push_back(*it);
          // Checked before the array is sized, so an oversized expansion fails without first
          // allocating its slots.
          if (items.size() > budget_ - used_) return fail("alias expansion exceeds the size limit");
          auto& slots = array.get_ref<Json::array_t&>();
          // The array is sized before any child pointer is taken, so the pointers stay valid.
          slots.resize(items.size());
          // Pushed last to first, so that the items are popped and converted in document order.
          for (size_t i = items.size(); i-- > 0;) {
            stack.push_back({std::move(items[i]), &slots[i], frame.depth + 1});
          }
          break;
        }
        case YAML::NodeType::Map: {
          // A key written twice keeps its first place and takes its last value.
          std::vector<std::pair<std::string, YAML::Node>> members;
          std::unordered_map<std::string, size_t> positions;
          for (auto it = frame.node.begin(); it != frame.node.end(); ++it) {
            // A collection key is converted right here, one level deeper and on the same budget,
            // so neither limit can be avoided by nesting inside keys.
            auto key = key_text(it->first, frame.depth + 1);
            if (!key) return fail(key.error());
            if (auto found = positions.find(*key); found != positions.end()) {
              members[found->second].second = it->second;
            } else {
              positions.emplace(*key, members.size());
              members.emplace_back(std::move(*key), it->second);
            }
          }
          if (members.size() > budget_ - used_)
            return fail("alias expansion exceeds the size limit");
          *frame.target = Json::object();
          // Appending through the vector that the ordered object derives from skips its linear
          // search for each key. That search would also refuse duplicates, which the positions
          // index has already merged.
          auto& slots = static_cast<std::vector<std::pair<const std::string, Json>>&>(
              frame.target->get_ref<Json::object_t&>());
          // Reserved up front, so the child pointers taken below stay valid.
          slots.reserve(members.size());
          for (auto& member : members) slots.emplace_back(std::move(member.first), nullptr);
          for (size_t i = members.size(); i-- > 0;) {
            stack.push_back({std::move(members[i].second), &slots[i].second, frame.depth + 1});
          }
          break;
        }
      }
    }
    return ok();
  }

 private:
  // Scalar keys keep their written text; a null key is "null"; a collection key becomes its JSON
  // text.
  Result<std::string> key_text(const YAML::Node& key, size_t depth) {
    switch (key.Type()) {
      case YAML::NodeType::Scalar:
        return key.Scalar();
      case YAML::NodeType::Undefined:
      case YAML::NodeType::Null:
        return std::string("null");
      default: {
        Json value;
        // The nested run has its own stack but shares used_. A key written as the sequence [1, 2]
        // becomes the text "[1,2]".
        if (auto status = convert(key, value, depth); !status) return fail(status.error());
        return value.dump();
      }
    }
  }

  size_t budget_;
  size_t used_ = 0;
};

// Builds the value from parse events: objects are filled through a hash index of their keys, since
// the ordered object's own lookup is a linear scan.
class JsonBuilder : public nlohmann::json_sax<Json> {
 public:
  explicit JsonBuilder(Json& root) : root_(root) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool value) override { return put(Json(value)); }
  bool number_integer(number_integer_t value) override { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
  bool string(string_t& value) override { return put(Json(std::move(value))); }
  bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  // The key waits in the innermost open object until its value arrives and slot() uses it.
  bool key(string_t& value) override {
    open_.back().key = std::move(value);
    return true;
  }
  // Returning false stops the parse; read_json_value then reports the stored message.
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    message_ = error.what();
    return false;
  }

  const std::string& message() const { return message_; }

 private:
  // A container whose end has not been reached. The pointer leads into the result and owns
  // nothing; the index and the key are used for objects only.
  struct Open {
    Json* value;
    std::unordered_map<std::string, size_t> positions;
    std::string key;
  };

  // The slot the next value goes to. Containers above the innermost one do not grow while it is
  // open, so the pointers on the stack stay valid.
  Json* slot() {
    if (open_.empty()) return &root_;
    Open& parent = open_.back();
    if (parent.value->is_array()) {
      auto& items = parent.value->get_ref<Json::array_t&>();
      items.emplace_back();
      return &items.back();
    }
    auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(
        parent.value->get_ref<Json::object_t&>());
    // A repeated key gets its existing slot back, so {"a":1,"b":2,"a":3} gives "a" the value 3 and
    // keeps it before "b".
    if (auto found = parent.positions.find(parent.key); found != parent.positions.end()) {
      return &members[found->second].second;
    }
    // The index copies the key before the next line moves it away; swapping the two would index an
    // emptied string.
    parent.positions.emplace(parent.key, members.size());
    members.emplace_back(std::move(parent.key), nullptr);
    return &members.back().second;
  }

  bool put(Json value) {
    *slot() = std::move(value);
    return true;
  }
  // The container is put in its final place before it is pushed, so children are written directly
  // into the result and close() has nothing to copy.
  bool open(Json container) {
    Json* target = slot();
    *target = std::move(container);
    open_.push_back({target, {}, {}});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Open> open_;
  std::string message_;
};

}  // namespace

// On failure the partly filled value is dropped and only the message is returned.
Result<nlohmann::ordered_json> read_json_value(std::string_view text) {
  try {
    Json value;
    JsonBuilder builder(value);
    if (!Json::sax_parse(text, &builder)) return fail(builder.message());
    return value;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

// The limit grows linearly with the text: 10,000 bytes allow 100,000 + 20,000 = 120,000 values.
size_t yaml_value_budget(size_t text_size) {
  return 100'000 + 2 * text_size;
}

Result<nlohmann::ordered_json> read_yaml_value(std::string_view text) {
  try {
    // Load reads the first document only, and text without a document gives a null node, so empty
    // text converts to null. Syntax errors are thrown and caught below.
    const YAML::Node root = YAML::Load(std::string(text));
    Json value;
    Converter converter(yaml_value_budget(text.size()));
    if (auto status = converter.convert(root, value, 0); !status) return fail(status.error());
    return value;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace vy
