#include "app/services/update/package_verification.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "app/services/update/strict_base64.h"
#include "core/support/file_text.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

constexpr std::size_t kDigestBlock = 64 * 1024;

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

// The oldest error OpenSSL queued for this thread (then the queue is emptied), or `fallback`.
std::string openssl_error(std::string_view fallback) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(fallback);
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0xF]);
  }
  return text;
}

}  // namespace

void PublicKeyDeleter::operator()(evp_pkey_st* key) const {
  EVP_PKEY_free(key);
}

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(io_error_text(errno));
  DigestContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return fail(openssl_error("SHA-256 is unavailable"));
  }
  std::string block(kDigestBlock, '\0');
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize read = in.gcount();
    if (read > 0 &&
        EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(read)) != 1) {
      return fail(openssl_error("SHA-256 failed"));
    }
  }
  if (in.bad()) return fail(io_error_text(errno));
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
    return fail(openssl_error("SHA-256 failed"));
  }
  return hex(digest.data(), length);
}

Result<PublicKey> read_rsa_public_key(std::string_view pem) {
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return fail(openssl_error("out of memory"));
  PublicKey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key) return fail("invalid update public key: " + openssl_error("not a PEM public key"));
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    return fail("invalid update public key: not an RSA key");
  }
  return key;
}

Result<PublicKey> update_public_key() {
  return read_rsa_public_key(update_public_key_pem());
}

Status verify_update_signature(const std::filesystem::path& path, std::string_view signature_text,
                               std::string_view public_key_pem) {
  const std::string_view trimmed = trim_white_space(signature_text);
  if (trimmed.empty()) return fail("desktop update signature is required");
  auto content = read_whole_file(path);
  if (!content) return std::unexpected(content.error());
  auto signature = decode_base64_strict(trimmed);
  if (!signature) {
    return fail("invalid desktop update signature encoding: " + signature.error().message());
  }
  if (signature->empty()) return fail("invalid desktop update signature: signature is empty");
  auto key = read_rsa_public_key(public_key_pem);
  if (!key) return std::unexpected(key.error());

  const auto expected_size = static_cast<std::size_t>(EVP_PKEY_get_size(key->get()));
  if (signature->size() != expected_size) {
    return fail("desktop update signature verification failed: signature error: signature is " +
                std::to_string(signature->size()) + " bytes, expected " +
                std::to_string(expected_size));
  }
  DigestContext context(EVP_MD_CTX_new());
  EVP_PKEY_CTX* key_context = nullptr;  // owned by `context`
  if (!context ||
      EVP_DigestVerifyInit(context.get(), &key_context, EVP_sha256(), nullptr, key->get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(key_context, RSA_PKCS1_PADDING) != 1) {
    return fail("desktop update signature verification failed: " +
                openssl_error("cannot set up the verifier"));
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(content->data());
  const auto* signature_bytes = reinterpret_cast<const unsigned char*>(signature->data());
  const int verified =
      EVP_DigestVerify(context.get(), signature_bytes, signature->size(), bytes, content->size());
  ERR_clear_error();
  if (verified != 1) {
    return fail(
        "desktop update signature verification failed: signature error: verification error");
  }
  return ok();
}

}  // namespace vy::app
