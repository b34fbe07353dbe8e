/*
 * Finds a compiled-in file by comparing paths one by one, front to back.
 */
#include "app/assets/embedded_assets.h"

namespace vy::app {

std::optional<std::string_view> embedded_asset(std::string_view path) {
  for (const EmbeddedAsset& asset : embedded_assets()) {
    if (asset.path == path) return asset.bytes;
  }
  return std::nullopt;
}

}  // namespace vy::app
