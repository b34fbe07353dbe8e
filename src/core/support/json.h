#pragma once
// JSON writing helpers. Writers build nlohmann::ordered_json (member order is part of our formats)
// and dump it with dump_compact / dump_pretty, which write the way our stored and wire formats
// expect: strings escape only '"', '\\' and control characters (\b \t \n \f \r by letter, others as
// \u00xx), non-ASCII stays raw UTF-8, and numbers use the shortest form that reads back to the same
// value ("0.2", "1.0", "1e20").
//
// A 32-bit float keeps its own shortest digits when stored through json_f32 (0.2f is written
// "0.2", not "0.20000000298023224"); the dump lays them out by the 64-bit rules, which differ from
// json_number_f32 only for magnitudes of 1e13 and above or between 1e-6 and 1e-5.
//
// Reading is in json_reader.h.

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vy::json {

using OrderedJson = nlohmann::ordered_json;

// Shortest decimal text that reads back to the same float ("0.2", "1", "1e+20"), as std::to_chars
// writes it.
std::string format_f32(float value);
// The JSON number text of a 32-bit float as our writers emit it ("0.2", "1.0", "1e20").
std::string json_number_f32(float value);

// The JSON number text of a 64-bit float as our writers emit it ("0.1", "1000.0", "1e20", "1e-7").
std::string json_number_f64(double value);

// A JSON number holding `value` such that our dumps write the float's shortest form.
OrderedJson json_f32(float value);

// A JSON string literal of `text`, escaped as the dumps escape it.
std::string json_quote(std::string_view text);

// One line, no spaces. Invalid UTF-8 in strings is written as U+FFFD.
std::string dump_compact(const OrderedJson& value);
// Two-space indentation, "key": value, empty arrays and objects as [] and {}.
std::string dump_pretty(const OrderedJson& value);

}  // namespace vy::json
