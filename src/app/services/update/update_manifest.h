#pragma once
// Reading the update server's manifest: one JSON object and nothing after it but white space, every
// required key once (a key given twice is refused), `notes` optional or null, `size` optional (a
// value that is not a byte count is ignored), other keys ignored.

#include <string_view>

#include "app/state/desktop_update_manifest.h"
#include "core/support/json_reader.h"

namespace vy::app {

Status read_json(const json::Node& node, DesktopUpdateManifest& out, const json::Reader& reader);

// The manifest of a response body, or "error decoding response body" with the reader's fault as
// its cause.
Result<DesktopUpdateManifest> read_desktop_update_manifest(std::string_view body);

}  // namespace vy::app
