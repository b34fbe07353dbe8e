#pragma once
// What a language server makes of the changes it is sent: the offset of a position counted with
// the protocol's own line ends ("\n", "\r\n", a lone "\r") and UTF-16 characters, and the text
// after a didChange's content changes. Written apart from the client's code, to check it.

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace vy::app::testing {

inline std::size_t server_offset(const std::string& text, std::uint32_t line,
                                 std::uint32_t character) {
  std::size_t i = 0;
  for (std::uint32_t at = 0; at < line && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++at;
  }
  for (std::uint32_t units = 0; units < character && i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return i;
}

// A change with a range replaces it; one without replaces the whole text.
inline std::string apply_content_changes(std::string text, const nlohmann::ordered_json& changes) {
  for (const auto& change : changes) {
    if (!change.contains("range")) {
      text = change["text"].get<std::string>();
      continue;
    }
    const auto& range = change["range"];
    const std::size_t start = server_offset(text, range["start"]["line"].get<std::uint32_t>(),
                                            range["start"]["character"].get<std::uint32_t>());
    const std::size_t end = server_offset(text, range["end"]["line"].get<std::uint32_t>(),
                                          range["end"]["character"].get<std::uint32_t>());
    text.replace(start, end - start, change["text"].get<std::string>());
  }
  return text;
}

}  // namespace vy::app::testing
