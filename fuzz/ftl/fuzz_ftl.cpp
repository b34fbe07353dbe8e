// The FTL parser and the message formatter. Any bytes must parse to a resource or an error, never a
// crash. A resource that parses must come back the same from its own FTL text, and formatting each
// of its messages through a catalogue built on the input must give the value with the arguments put
// in, bare (no bidi isolation marks: the texts also go to the model and the log).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

#include "core/i18n/ftl_resource.h"
#include "core/i18n/translator.h"

namespace {

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

std::string to_ftl(const vy::FtlResource& resource) {
  std::string out;
  for (const auto& message : resource.messages) {
    out += message.id + " =";
    if (message.value) {
      out += ' ';
      for (const auto& element : *message.value) {
        out +=
            element.kind == vy::FtlElement::Kind::Text ? element.text : "{ $" + element.text + " }";
      }
    }
    // CR LF, as the resources are written: a value may itself end in a CR, which a bare LF would
    // turn into the line end.
    out += "\r\n";
  }
  return out;
}

bool same(const vy::FtlResource& a, const vy::FtlResource& b) {
  if (a.messages.size() != b.messages.size()) return false;
  for (size_t i = 0; i < a.messages.size(); ++i) {
    const auto& x = a.messages[i];
    const auto& y = b.messages[i];
    if (x.id != y.id || x.value.has_value() != y.value.has_value()) return false;
    if (!x.value) continue;
    if (x.value->size() != y.value->size()) return false;
    for (size_t e = 0; e < x.value->size(); ++e) {
      if ((*x.value)[e].kind != (*y.value)[e].kind || (*x.value)[e].text != (*y.value)[e].text) {
        return false;
      }
    }
  }
  return true;
}

// What formatting must give: an argument named "given" has a value, every other one is missing.
std::string expected_format(const std::vector<vy::FtlElement>& elements) {
  std::string out;
  for (const auto& element : elements) {
    if (element.kind == vy::FtlElement::Kind::Text) {
      out += element.text;
      continue;
    }
    out += element.text == "given" ? std::string("VALUE") : "{$" + element.text + "}";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  spdlog::set_level(spdlog::level::off);  // an unparsable catalogue is logged; not here
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  auto resource = vy::parse_ftl(source);
  const vy::Translator catalogue{
      .en_us = {"en", "US"}, .ru_ru = {"ru", "RU"}, .en_us_source = source, .ru_ru_source = source};
  if (!resource) {
    // Every id falls back to itself when the catalogue does not parse.
    if (vy::translator_format(catalogue, "en", "any-id") != "any-id") fault("fallback id lost");
    return 0;
  }
  const std::string again = to_ftl(*resource);
  auto reparsed = vy::parse_ftl(again);
  if (!reparsed) fault("own text does not parse: " + reparsed.error().message());
  if (!same(*resource, *reparsed)) fault("own text parses differently:\n" + again);

  const vy::MessageArgs args{{"given", "VALUE"}};
  for (const auto& message : resource->messages) {
    if (resource->find(message.id) != &message) fault("find misses " + message.id);
    const std::string formatted = vy::translator_format(catalogue, "ru-RU", message.id, args);
    const std::string expected = message.value ? expected_format(*message.value) : message.id;
    if (formatted != expected) fault("format of " + message.id + " gives " + formatted);
  }
  return 0;
}
