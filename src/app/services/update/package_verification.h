#pragma once
// The two proofs a downloaded package must pass before it is started: its SHA-256 digest equals
// the manifest's, and an RSASSA-PKCS1-v1_5 / SHA-256 signature over its bytes verifies with the
// publisher's RSA public key (PEM SubjectPublicKeyInfo). Both use OpenSSL.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/support/result.h"

struct evp_pkey_st;

namespace vy::app {

struct PublicKeyDeleter {
  void operator()(evp_pkey_st* key) const;
};
using PublicKey = std::unique_ptr<evp_pkey_st, PublicKeyDeleter>;

// The file's digest as 64 lower-case hexadecimal characters, read in 64 KiB blocks.
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

// An RSA public key from PEM SubjectPublicKeyInfo text.
Result<PublicKey> read_rsa_public_key(std::string_view pem);

// The publisher's built-in verifying key (update_public_key.cpp), parsed on every call.
std::string_view update_public_key_pem();
Result<PublicKey> update_public_key();

// Verifies the Base64 signature text (trimmed, canonical Base64) over the whole file with the key:
// "desktop update signature is required", "invalid desktop update signature encoding: {e}",
// "invalid desktop update signature: {e}", or "desktop update signature verification failed: {e}".
Status verify_update_signature(const std::filesystem::path& path, std::string_view signature_text,
                               std::string_view public_key_pem);

}  // namespace vy::app
