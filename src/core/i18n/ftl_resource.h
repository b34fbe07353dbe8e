#pragma once
// The subset of the Fluent (FTL) syntax our message resources use: one message per line,
// `id = value`, where the value is text with `{ $name }` argument placeables; blank lines and `#`
// comment lines between messages. Line ends may be LF or CR LF.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/result.h"

namespace vy {

struct FtlElement {
  enum class Kind { Text, Argument };
  Kind kind = Kind::Text;
  std::string text;  // the text, or the argument's name
};

struct FtlMessage {
  std::string id;
  // nullopt when the message has no value (`id =` with nothing after it).
  std::optional<std::vector<FtlElement>> value;
};

struct FtlResource {
  std::vector<FtlMessage> messages;  // in source order

  const FtlMessage* find(std::string_view id) const;
};

// Fails on anything outside the subset (with the line number), and on an id defined twice.
Result<FtlResource> parse_ftl(std::string_view source);

}  // namespace vy
