/*
 * Finds a message by id in one of two embedded resources and fills in its arguments. translate
 * makes a Translator and passes it to translator_format, which picks the source by locale, parses
 * it, looks up the id and formats the value. Trouble with the resource or the id degrades to
 * showing the id, whereas a built-in tag that does not parse ends the process.
 */
#include "core/i18n/translator.h"

#include <cstdlib>
#include <optional>

#include <spdlog/spdlog.h>

#include "core/i18n/embedded_resources.h"
#include "core/i18n/ftl_resource.h"

namespace vy {
namespace {

// Plain ASCII ranges, so the result does not depend on the process's C locale as isalpha would.
bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// "language[-Region]": a language of 2 to 3 letters and an optional region of 2 letters.
std::optional<LanguageTag> parse_language_id(std::string_view tag) {
  LanguageTag id;
  // Without a dash this is npos, and substr then takes the whole tag as the language.
  size_t dash = tag.find('-');
  std::string_view language = tag.substr(0, dash);
  if (language.size() < 2 || language.size() > 3) return std::nullopt;
  for (char c : language) {
    if (!is_ascii_alpha(c)) return std::nullopt;
    id.language.push_back(ascii_lower(c));
  }
  if (dash != std::string_view::npos) {
    // Everything after the first dash counts as the region, so both "en-" (size 0) and "en-US-x"
    // (size 4) are refused.
    std::string_view region = tag.substr(dash + 1);
    if (region.size() != 2) return std::nullopt;
    for (char c : region) {
      if (!is_ascii_alpha(c)) return std::nullopt;
      id.region.push_back(ascii_upper(c));
    }
  }
  return id;
}

bool wants_russian(std::string_view locale) {
  std::string lowered(locale);
  for (char& c : lowered) c = ascii_lower(c);
  // The search also finds Russian later in a list: "en-US,ru-RU" gives Russian although English
  // comes first. "en-RU" stays English, as "en-ru" holds no "ru-".
  return lowered.starts_with("ru") || lowered.find("ru-") != std::string::npos;
}

// Arguments go in as they are, without bidi isolation marks: both languages run left to right,
// and the texts reach the model, the logs and files, where the marks are invisible noise.
std::string format_value(const std::vector<FtlElement>& elements, const MessageArgs& args) {
  std::string out;
  for (const auto& element : elements) {
    if (element.kind == FtlElement::Kind::Text) {
      out += element.text;
    } else if (const std::string* value = args.find(element.text)) {
      out += *value;
    } else {
      out += "{$" + element.text + "}";
    }
  }
  return out;
}

}  // namespace

Result<Translator> translator_new() {
  auto en_us = parse_language_id("en-US");
  if (!en_us) return fail("invalid en-US langid");
  auto ru_ru = parse_language_id("ru-RU");
  if (!ru_ru) return fail("invalid ru-RU langid");
  return Translator{.en_us = std::move(*en_us),
                    .ru_ru = std::move(*ru_ru),
                    .en_us_source = en_us_ftl_source(),
                    .ru_ru_source = ru_ru_ftl_source()};
}

std::string translator_format(const Translator& translator, std::string_view locale,
                              std::string_view message_id, const MessageArgs& args) {
  std::string_view source =
      wants_russian(locale) ? translator.ru_ru_source : translator.en_us_source;
  auto resource = parse_ftl(source);
  if (!resource) {
    spdlog::error("message catalogue resource does not parse: {}", resource.error().message());
    return std::string(message_id);
  }
  // The message points into the local resource, so formatting has to finish before this function
  // returns; the result is a string of its own.
  const FtlMessage* message = resource->find(message_id);
  if (message == nullptr || !message->value) return std::string(message_id);
  return format_value(*message->value, args);
}

std::string translate(std::string_view locale, std::string_view message_id,
                      const MessageArgs& args) {
  auto translator = translator_new();
  if (!translator) {
    spdlog::critical("translator must initialize: {}", translator.error().message());
    // The tags are constants, so a failure here would repeat on every call and no caller could
    // recover from it.
    std::abort();
  }
  return translator_format(*translator, locale, message_id, args);
}

// When the lookup falls back to the id, the error reads "architecture-violation" and the rule's
// name is not in it.
Error architecture_violation_message(std::string_view locale, std::string_view rule) {
  return Error(translate(locale, "architecture-violation", {{"rule", rule}}));
}

}  // namespace vy
