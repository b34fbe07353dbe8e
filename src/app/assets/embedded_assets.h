#pragma once
// The files compiled into the program (icons/*.svg and the logo bitmap), by path. The bytes live as
// long as the program; looking one up copies nothing and reads no file.

#include <optional>
#include <span>
#include <string_view>

namespace vy::app {

struct EmbeddedAsset {
  std::string_view path;   // "icons/close.svg"
  std::string_view bytes;  // the whole file
};

// Every embedded file, sorted by path. Defined in the source generated at build time.
std::span<const EmbeddedAsset> embedded_assets();

// The bytes of the asset whose path equals `path` exactly (case-sensitive; no leading "/", no
// backslashes), or none.
std::optional<std::string_view> embedded_asset(std::string_view path);

}  // namespace vy::app
