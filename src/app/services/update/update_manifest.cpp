#include "app/services/update/update_manifest.h"

#include <utility>

namespace vy::app {

Status read_json(const json::Node& node, DesktopUpdateManifest& out, const json::Reader& reader) {
  return json::Record("DesktopUpdateManifest")
      .field("version", out.version)
      .field("notes", out.notes)
      .field("url", out.url)
      .field("signature", out.signature)
      .field("file_name", out.file_name)
      .field("checksum_sha256", out.checksum_sha256)
      .field("package_kind", out.package_kind)
      .read(node, reader);
}

Result<DesktopUpdateManifest> read_desktop_update_manifest(std::string_view body) {
  auto manifest = json::read_text<DesktopUpdateManifest>(body);
  if (!manifest) return fail(Error("error decoding response body", std::move(manifest.error())));
  return manifest;
}

}  // namespace vy::app
