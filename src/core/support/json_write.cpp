// Compact and pretty JSON dumps in the house format, and shortest-form float texts.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/support/json.h"
#include "core/support/unicode.h"

namespace vy::json {
namespace {

// Plain decimal up to `max_integer_digits` digits before the point and down to 10^min_exponent,
// else scientific without a '+' sign, always with a '.' or an 'e' so the text reads back as a
// float.
template <typename Float>
std::string format_float(Float value, long max_integer_digits, long min_point) {
  // NaN and the infinities have no JSON number, and their texts ("nan", "inf") lack the exponent
  // that the digit split below relies on.
  if (!std::isfinite(value)) return "null";
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::scientific);
  const std::string_view scientific(buffer.data(), static_cast<size_t>(result.ptr - buffer.data()));
  std::string out;
  size_t i = 0;
  // The sign goes out first, so the digit logic sees only a magnitude; negative zero therefore
  // gives "-0.0".
  if (scientific[0] == '-') {
    out.push_back('-');
    i = 1;
  }
  const size_t e = scientific.find('e');
  std::string digits;
  for (size_t j = i; j < e; ++j) {
    if (scientific[j] != '.') digits.push_back(scientific[j]);
  }
  // `to_chars` writes no terminator; `strtol` stops because the buffer was zero-filled. It accepts
  // the sign and padding of forms such as "+03" or "-07".
  const long exponent = std::strtol(scientific.data() + e + 1, nullptr, 10);
  const auto length = static_cast<long>(digits.size());
  // For 1234.5 the scientific text is "1.2345e+03": digits "12345", exponent 3, so point is 4 and
  // k is -1, and the middle branch gives "1234.5".
  const long point = exponent + 1;  // digits before the decimal point
  const long k = point - length;    // value = digits * 10^k
  // A whole number: 1500 has digits "15" and k 2, giving "1500.0". Zero also lands here, with
  // digits "0" and k 0, as "0.0".
  if (k >= 0 && point <= max_integer_digits) {
    out += digits;
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (point > 0 && point <= max_integer_digits) {
    out += digits.substr(0, static_cast<size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<size_t>(point));
  } else if (point > min_point && point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    // Converting the number again drops the '+' and the zero padding, so "1e+22" becomes "1e22"
    // and "1.5e-07" becomes "1.5e-7".
    out += std::to_string(point - 1);
  }
  return out;
}

void write_string(std::string& out, std::string_view raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string text = is_valid_utf8(raw) ? std::string(raw) : decode_utf8_lossy(raw);
  out.push_back('"');
  for (const char ch : text) {
    // Plain `char` may be signed; without the cast, UTF-8 bytes from 0x80 up could turn negative
    // and be taken for control characters below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

void write_indent(std::string& out, int indent, int depth) {
  // A negative indent selects the compact form, so callers can call this unconditionally.
  if (indent < 0) return;
  out.push_back('\n');
  out.append(static_cast<size_t>(indent * depth), ' ');
}

void write_value(std::string& out, const OrderedJson& value, int indent, int depth) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      out += "null";
      return;
    case nlohmann::json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    // Unsigned values have their own branch because those above the signed 64-bit maximum would
    // not survive the conversion above.
    case nlohmann::json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case nlohmann::json::value_t::number_float:
      out += json_number_f64(value.get<double>());
      return;
    case nlohmann::json::value_t::string:
      write_string(out, value.get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::binary:
      out += "[]";
      return;
    case nlohmann::json::value_t::array: {
      // Returning early keeps an empty array as "[]" in pretty output too, instead of splitting
      // its brackets over two lines.
      if (value.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& item : value) {
        if (!first) out.push_back(',');
        first = false;
        write_indent(out, indent, depth + 1);
        write_value(out, item, indent, depth + 1);
      }
      // The closing bracket sits at the container's own depth, one level left of its items.
      write_indent(out, indent, depth);
      out.push_back(']');
      return;
    }
    case nlohmann::json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        write_indent(out, indent, depth + 1);
        write_string(out, key);
        out += indent < 0 ? ":" : ": ";
        write_value(out, item, indent, depth + 1);
      }
      write_indent(out, indent, depth);
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

// With no format given, `to_chars` picks the shorter of plain and scientific, so 1 gives "1"
// without ".0" and non-finite values are not turned into "null".
std::string format_f32(float value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string json_number_f32(float value) {
  // The limits make 1e12 "1000000000000.0" but 1e13 "1e13", and 1e-6 "0.000001" but 1e-7 "1e-7".
  return format_float(value, 13, -6);
}

std::string json_number_f64(double value) {
  // Here 1e15 is still written out in full while 1e16 stays "1e16"; 1e-5 gives "0.00001" and 1e-6
  // stays "1e-6".
  return format_float(value, 16, -5);
}

// Widening 0.1f directly would print as 0.10000000149011612; going through its text gives 0.1. The
// result is a double, so dumping follows the double limits: 1e13f comes out as "10000000000000.0",
// not "1e13".
OrderedJson json_f32(float value) {
  if (!std::isfinite(value)) return nullptr;
  // The double nearest to the float's shortest digits prints with those same digits (scientific
  // form, since the plain form may spell out every digit of a large integral float).
  std::array<char, 32> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                     std::chars_format::scientific);
  double nearest = 0;
  std::from_chars(buffer.data(), written.ptr, nearest);
  return nearest;
}

std::string json_quote(std::string_view text) {
  std::string out;
  write_string(out, text);
  return out;
}

std::string dump_compact(const OrderedJson& value) {
  std::string out;
  // The -1 removes line breaks and also the space after each colon.
  write_value(out, value, -1, 0);
  return out;
}

std::string dump_pretty(const OrderedJson& value) {
  std::string out;
  // Two spaces per level, with no newline after the last bracket.
  write_value(out, value, 2, 0);
  return out;
}

}  // namespace vy::json
