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
      // Servers that give no size, or one that is not a byte count, leave the download capped by
      // the installer's own limit instead.
      .field_with("size", json::Presence::Default,
                  [&out](const json::Node& value, const json::Reader& size_reader) -> Status {
                    // A broken document stays broken; only a value of another kind is let go.
                    if (json::is_broken_scalar(value)) {
                      return fail(size_reader.broken_fault(value));
                    }
                    if (!read_json(value, out.size, size_reader)) out.size.reset();
                    return ok();
                  })
      .read(node, reader);
}

Result<DesktopUpdateManifest> read_desktop_update_manifest(std::string_view body) {
  auto manifest = json::read_text<DesktopUpdateManifest>(body);
  if (!manifest) return fail(Error("error decoding response body", std::move(manifest.error())));
  return manifest;
}

}  // namespace vy::app
