#pragma once
// The update server's answer for an available desktop update. Its reader is in
// update_manifest.h; the update state keeps it, so this header stands alone.

#include <cstdint>
#include <optional>
#include <string>

namespace vy::app {

struct DesktopUpdateManifest {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;  // Base64 of the package's RSA signature
  std::string file_name;
  std::string checksum_sha256;  // hexadecimal
  std::string package_kind;     // "msi", "nsis" or "portable"
  // The package's size in bytes, when the server gives one: the download may not pass it.
  std::optional<std::uint64_t> size;
  friend bool operator==(const DesktopUpdateManifest&, const DesktopUpdateManifest&) = default;
};

}  // namespace vy::app
