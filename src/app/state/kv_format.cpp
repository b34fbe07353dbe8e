#include "app/state/kv_format.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/support/unicode.h"

namespace vy::app {
namespace {

using nlohmann::json;

// The JSON library's message without its "[json.exception.…] " prefix.
std::string json_error_text(const std::string& what) {
  if (!what.empty() && what.front() == '[') {
    if (size_t end = what.find("] "); end != std::string::npos) return what.substr(end + 2);
  }
  return what;
}

// Reads the stored form event by event, so entry values move straight into the map and every type
// mismatch is seen with its exact JSON type.
class PersistedKvReader {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  bool null() { return scalar("null"); }
  bool boolean(bool value) { return scalar(value ? "boolean `true`" : "boolean `false`"); }
  bool number_integer(number_integer_t value) {
    return scalar("integer `" + std::to_string(value) + "`");
  }
  bool number_unsigned(number_unsigned_t value) {
    return scalar("integer `" + std::to_string(value) + "`");
  }
  bool number_float(number_float_t, const string_t& text) {
    return scalar("floating point `" + text + "`");
  }
  bool binary(binary_t&) { return scalar("byte array"); }

  bool string(string_t& value) {
    if (!stack_.empty() && stack_.back() == Frame::Entries) {
      result_.entries.insert_or_assign(std::move(pending_key_), std::move(value));
      return true;
    }
    return scalar("string " + json(value).dump());
  }

  bool start_object(std::size_t) { return container(Frame::TopObject, "map"); }
  bool start_array(std::size_t) { return container(Frame::TopArray, "sequence"); }

  bool key(string_t& key) {
    switch (stack_.back()) {
      case Frame::TopObject:
        if (key == "entries") {
          if (have_entries_) return failed("duplicate field `entries`");
          entries_value_next_ = true;
        }
        return true;
      case Frame::Entries:
        pending_key_ = std::move(key);
        return true;
      default:
        return true;
    }
  }

  bool end_object() {
    Frame frame = stack_.back();
    stack_.pop_back();
    if (frame == Frame::TopObject && !have_entries_) return failed("missing field `entries`");
    return true;
  }

  bool end_array() {
    Frame frame = stack_.back();
    stack_.pop_back();
    if (frame == Frame::TopArray && array_elements_ == 0) {
      return failed("invalid length 0, expected struct PersistedKv with 1 element");
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    return failed(json_error_text(error.what()));
  }

  PersistedKv take_result() { return std::move(result_); }
  const std::string& error() const { return error_; }

 private:
  enum class Frame { TopObject, TopArray, Entries, Skipped };

  // Where a value arriving now belongs.
  enum class Slot { Root, EntriesValue, ExtraElement, EntryValue, Ignored };

  Slot next_slot() {
    if (stack_.empty()) return Slot::Root;
    switch (stack_.back()) {
      case Frame::TopObject:
        if (entries_value_next_) {
          entries_value_next_ = false;
          return Slot::EntriesValue;
        }
        return Slot::Ignored;
      case Frame::TopArray:
        return ++array_elements_ == 1 ? Slot::EntriesValue : Slot::ExtraElement;
      case Frame::Entries:
        return Slot::EntryValue;
      case Frame::Skipped:
        return Slot::Ignored;
    }
    return Slot::Ignored;
  }

  bool scalar(const std::string& description) {
    switch (next_slot()) {
      case Slot::Root:
        return failed("invalid type: " + description + ", expected struct PersistedKv");
      case Slot::EntriesValue:
        return failed("invalid type: " + description + ", expected a map");
      case Slot::ExtraElement:
        return extra_element();
      case Slot::EntryValue:
        return failed("invalid type: " + description + ", expected a string");
      case Slot::Ignored:
        return true;
    }
    return true;
  }

  // `root_frame` is the frame this container opens when it is the top-level value.
  bool container(Frame root_frame, const char* description) {
    switch (next_slot()) {
      case Slot::Root:
        stack_.push_back(root_frame);
        return true;
      case Slot::EntriesValue:
        if (root_frame != Frame::TopObject) {
          return failed(std::string("invalid type: ") + description + ", expected a map");
        }
        have_entries_ = true;
        stack_.push_back(Frame::Entries);
        return true;
      case Slot::ExtraElement:
        return extra_element();
      case Slot::EntryValue:
        return failed(std::string("invalid type: ") + description + ", expected a string");
      case Slot::Ignored:
        stack_.push_back(Frame::Skipped);
        return true;
    }
    return true;
  }

  bool extra_element() {
    return failed("invalid length " + std::to_string(array_elements_) +
                  ", expected struct PersistedKv with 1 element");
  }

  bool failed(std::string message) {
    error_ = std::move(message);
    return false;
  }

  std::vector<Frame> stack_;
  bool entries_value_next_ = false;
  bool have_entries_ = false;
  size_t array_elements_ = 0;
  std::string pending_key_;
  PersistedKv result_;
  std::string error_;
};

bool is_continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence starting at text[at] (a byte >= 0x80), or 0 when it is
// invalid.
size_t valid_sequence_length(std::string_view text, size_t at) {
  auto byte = [&](size_t i) -> unsigned char {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
  };
  unsigned char lead = byte(0);
  if (lead >= 0xC2 && lead <= 0xDF) return is_continuation(byte(1)) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    unsigned char second = byte(1);
    bool ok_second = lead == 0xE0   ? (second >= 0xA0 && second <= 0xBF)
                     : lead == 0xED ? (second >= 0x80 && second <= 0x9F)
                                    : is_continuation(second);
    return ok_second && is_continuation(byte(2)) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    unsigned char second = byte(1);
    bool ok_second = lead == 0xF0   ? (second >= 0x90 && second <= 0xBF)
                     : lead == 0xF4 ? (second >= 0x80 && second <= 0x8F)
                                    : is_continuation(second);
    return ok_second && is_continuation(byte(2)) && is_continuation(byte(3)) ? 4 : 0;
  }
  return 0;
}

// How each byte is written inside a JSON string: 0 as itself, 1 as a two-character escape, 2 as
// \u00XX, 3 as the lead byte of a multi-byte sequence (checked for validity).
constexpr std::array<unsigned char, 256> kByteClass = [] {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 0x20; ++c) classes[c] = 2;
  for (int c : {'"', '\\', '\n', '\r', '\t', '\b', '\f'}) classes[c] = 1;
  for (int c = 0x80; c < 0x100; ++c) classes[c] = 3;
  return classes;
}();

char short_escape(unsigned char c) {
  switch (c) {
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    default:
      return static_cast<char>(c);  // '"' and '\\'
  }
}

// Writes the quoted, escaped string at `out` and returns the end. `out` must have room for
// 6 * text.size() + 2 bytes (every byte escaped as \u00XX, or U+FFFD for a lone invalid byte).
char* write_json_string(char* out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  *out++ = '"';
  size_t i = 0;
  while (i < size) {
    // Eight plain bytes at a time while there are any: no byte below 0x20, no quote, no backslash,
    // no high bit.
    while (i + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      constexpr uint64_t kOnes = 0x0101010101010101ULL;
      constexpr uint64_t kHighs = 0x8080808080808080ULL;
      uint64_t below_space = (word - kOnes * 0x20) & ~word;
      uint64_t quote = word ^ (kOnes * '"');
      uint64_t backslash = word ^ (kOnes * '\\');
      uint64_t special =
          (below_space | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | word) &
          kHighs;
      if (special != 0) break;
      std::memcpy(out, &word, 8);
      out += 8;
      i += 8;
    }
    while (i < size && kByteClass[bytes[i]] == 0) *out++ = static_cast<char>(bytes[i++]);
    if (i == size) break;
    unsigned char c = bytes[i];
    switch (kByteClass[c]) {
      case 1:
        *out++ = '\\';
        *out++ = short_escape(c);
        ++i;
        break;
      case 2:
        std::memcpy(out, "\\u00", 4);
        out[4] = kHex[c >> 4];
        out[5] = kHex[c & 0xF];
        out += 6;
        ++i;
        break;
      default:
        if (size_t length = valid_sequence_length(text, i); length != 0) {
          std::memcpy(out, bytes + i, length);
          out += length;
          i += length;
        } else {
          // One U+FFFD for each maximal invalid subpart, as lossy decoding does.
          std::memcpy(out, "\xEF\xBF\xBD", 3);
          out += 3;
          DecodedChar decoded = decode_utf8_at(text, i);
          i += decoded.length == 0 ? 1 : decoded.length;
        }
    }
  }
  *out++ = '"';
  return out;
}

}  // namespace

Result<PersistedKv> parse_persisted_kv(std::string_view text) {
  PersistedKvReader reader;
  bool parsed = false;
  try {
    parsed = json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, true);
  } catch (const std::exception& error) {
    return fail(json_error_text(error.what()));
  }
  if (!parsed) return fail(reader.error());
  return reader.take_result();
}

std::string serialize_persisted_kv(const std::unordered_map<std::string, std::string>& entries) {
  if (entries.empty()) return "{\n  \"entries\": {}\n}";
  constexpr std::string_view kHead = "{\n  \"entries\": {";
  constexpr std::string_view kSeparator = ",\n    ";
  constexpr std::string_view kTail = "\n  }\n}";
  size_t capacity = kHead.size() + kTail.size();
  for (const auto& [key, value] : entries) {
    capacity += kSeparator.size() + 6 * (key.size() + value.size()) + 6;
  }
  std::string out;
  // Written through a pointer into room for the worst case, then cut to the length used.
  out.resize_and_overwrite(capacity, [&](char* buffer, size_t) {
    char* at = buffer;
    auto put = [&at](std::string_view text) {
      std::memcpy(at, text.data(), text.size());
      at += text.size();
    };
    put(kHead);
    bool first = true;
    for (const auto& [key, value] : entries) {
      put(first ? kSeparator.substr(1) : kSeparator);
      first = false;
      at = write_json_string(at, key);
      put(": ");
      at = write_json_string(at, value);
    }
    put(kTail);
    return static_cast<size_t>(at - buffer);
  });
  return out;
}

}  // namespace vy::app
