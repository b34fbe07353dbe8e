#pragma once
// The UI framework's asset source over the embedded files: the window loads every icon from here,
// never from disk.

#include <memory>
#include <string>
#include <string_view>

#include "ui/platform.h"

namespace vy::app {

class EmbeddedAssetSource : public ui::AssetSource {
 public:
  // The embedded bytes without a copy (the pointer owns nothing), or nullptr for an unknown path.
  std::shared_ptr<const std::string> load(std::string_view path) override;
};

std::shared_ptr<ui::AssetSource> make_embedded_asset_source();

}  // namespace vy::app
