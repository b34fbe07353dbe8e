#pragma once
// The message catalogue: the core's user-facing error texts by message id, in English or Russian.
// Nothing is cached; every call parses the chosen embedded resource, so any thread may call at any
// time.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/support/result.h"

namespace vy {

// A language tag as "language[-Region]" (lower-case language, upper-case region).
struct LanguageTag {
  std::string language;
  std::string region;  // empty when the tag has none
  friend bool operator==(const LanguageTag&, const LanguageTag&) = default;
};

// Message arguments by name; every value is text. A later value for the same name wins.
class MessageArgs {
 public:
  MessageArgs() = default;
  MessageArgs(std::initializer_list<std::pair<std::string_view, std::string_view>> args) {
    for (const auto& [name, value] : args) args_.emplace_back(name, value);
  }
  // Any map or list of name/value string pairs.
  template <typename Pairs>
  requires requires(const Pairs& pairs) {
    std::string(std::get<0>(*std::begin(pairs)));
    std::string(std::get<1>(*std::begin(pairs)));
  }
  MessageArgs(const Pairs& pairs) {  // NOLINT(google-explicit-constructor): maps pass as arguments
    for (const auto& [name, value] : pairs)
      args_.emplace_back(std::string(name), std::string(value));
  }

  // The value passed for `name`, or nullptr.
  const std::string* find(std::string_view name) const {
    for (auto it = args_.rbegin(); it != args_.rend(); ++it) {
      if (it->first == name) return &it->second;
    }
    return nullptr;
  }

 private:
  std::vector<std::pair<std::string, std::string>> args_;
};

struct Translator {
  LanguageTag en_us;  // parsed from "en-US"
  LanguageTag ru_ru;  // parsed from "ru-RU"
  std::string_view en_us_source;
  std::string_view ru_ru_source;
};

// "invalid en-US langid" / "invalid ru-RU langid" when a built-in tag does not parse.
Result<Translator> translator_new();

// The message's value formatted with the arguments in the locale's language: Russian when the ASCII
// lower-cased locale starts with "ru" or contains "ru-", English otherwise. Unknown ids, messages
// without a value and unusable resources give the id itself. Arguments are put in as given (no bidi
// isolation marks); a missing argument shows as "{$name}".
std::string translator_format(const Translator& translator, std::string_view locale,
                              std::string_view message_id, const MessageArgs& args = {});

// translator_format with a fresh Translator.
std::string translate(std::string_view locale, std::string_view message_id,
                      const MessageArgs& args = {});

// The error the architecture check returns: "architecture-violation" with the rule's name.
Error architecture_violation_message(std::string_view locale, std::string_view rule);

}  // namespace vy
