#include "app/assets/embedded_asset_source.h"

#include <vector>

#include "app/assets/embedded_assets.h"
#include "core/support/never_destroyed.h"

namespace vy::app {
namespace {

// The framework hands assets around as strings; each embedded file is wrapped once, at first use,
// and every later load aliases that one string.
const std::vector<std::string>& asset_strings() {
  static const NeverDestroyed<std::vector<std::string>> strings([] {
    std::vector<std::string> out;
    for (const EmbeddedAsset& asset : embedded_assets()) out.emplace_back(asset.bytes);
    return out;
  }());
  return *strings;
}

}  // namespace

std::shared_ptr<const std::string> EmbeddedAssetSource::load(std::string_view path) {
  auto assets = embedded_assets();
  for (size_t i = 0; i < assets.size(); ++i) {
    if (assets[i].path == path) {
      return std::shared_ptr<const std::string>(std::shared_ptr<void>(), &asset_strings()[i]);
    }
  }
  return nullptr;
}

std::shared_ptr<ui::AssetSource> make_embedded_asset_source() {
  return std::make_shared<EmbeddedAssetSource>();
}

}  // namespace vy::app
