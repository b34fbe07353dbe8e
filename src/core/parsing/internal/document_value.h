#pragma once
// Reads JSON and YAML documents into an ordered JSON value: members keep document order, a key
// written twice keeps its first place and takes its last value, and building stays linear in the
// number of members. YAML plain scalars are typed by the YAML 1.2 core schema (so "yes" stays a
// string), keys that are not strings become their text, and alias expansion is capped so a small
// document cannot expand into a huge value.

#include <cstddef>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/support/result.h"

namespace vy {

// The most values a YAML document of `text_size` bytes may expand into.
size_t yaml_value_budget(size_t text_size);

// An error carries the reader's message.
Result<nlohmann::ordered_json> read_json_value(std::string_view text);
// The first document of `text`; an error carries the reader's message.
Result<nlohmann::ordered_json> read_yaml_value(std::string_view text);

}  // namespace vy
