/*
 * Computes the SHA-256 digest of a file and checks RSA signatures over whole files with OpenSSL
 * functions bound at run time. Calls go through one table that libcrypto() loads on first use, and
 * the deleters of the OpenSSL objects use the same table. verify_update_signature reads the file,
 * decodes the signature and parses the key with read_rsa_public_key before it lets OpenSSL verify.
 * Failure texts come from OpenSSL's per-thread error queue where it holds one, which is why the
 * queue is emptied after use.
 */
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
#include "core/support/never_destroyed.h"
#include "core/support/shared_library.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

constexpr std::size_t kDigestBlock = 64 * 1024;

// libcrypto is opened by the first digest or key read (an update check), not at start.
#define VY_LIBCRYPTO_FUNCTIONS(X)                               \
  X(err_get_error, ERR_get_error)                               \
  X(err_clear_error, ERR_clear_error)                           \
  X(err_error_string_n, ERR_error_string_n)                     \
  X(bio_new_mem_buf, BIO_new_mem_buf)                           \
  X(bio_free, BIO_free)                                         \
  X(pem_read_bio_pubkey, PEM_read_bio_PUBKEY)                   \
  X(evp_pkey_free, EVP_PKEY_free)                               \
  X(evp_pkey_get_base_id, EVP_PKEY_get_base_id)                 \
  X(evp_pkey_get_size, EVP_PKEY_get_size)                       \
  X(evp_pkey_ctx_set_rsa_padding, EVP_PKEY_CTX_set_rsa_padding) \
  X(evp_md_ctx_new, EVP_MD_CTX_new)                             \
  X(evp_md_ctx_free, EVP_MD_CTX_free)                           \
  X(evp_sha256, EVP_sha256)                                     \
  X(evp_digest_init_ex, EVP_DigestInit_ex)                      \
  X(evp_digest_update, EVP_DigestUpdate)                        \
  X(evp_digest_final_ex, EVP_DigestFinal_ex)                    \
  X(evp_digest_verify_init, EVP_DigestVerifyInit)               \
  X(evp_digest_verify, EVP_DigestVerify)

struct CryptoFunctions {
  VY_DECLARE_LIBRARY_FUNCTIONS(VY_LIBCRYPTO_FUNCTIONS)
};

// libcrypto's functions; nullptr when it cannot be loaded, which every caller reports as the
// failure of its first OpenSSL call.
const CryptoFunctions* libcrypto() {
  // The load runs once, on the first call, and its outcome is kept: after a failed load every
  // later call returns nullptr without trying again.
  static const NeverDestroyed<Result<CryptoFunctions>> loaded(
      load_library_functions<CryptoFunctions>(VY_LIBCRYPTO_SONAME,
                                              [](LibraryBinder& bind, CryptoFunctions& f) {
                                                VY_BIND_LIBRARY_FUNCTIONS(VY_LIBCRYPTO_FUNCTIONS)
                                              }));
  return *loaded ? &**loaded : nullptr;
}

// For code that holds an OpenSSL object, so with libcrypto loaded.
const CryptoFunctions& crypto() {
  return *libcrypto();
}

// unique_ptr does not call its deleter for a null pointer, so crypto() is reached only when a
// context was really created, and that needs a loaded library.
struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { crypto().evp_md_ctx_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

struct BioDeleter {
  void operator()(BIO* bio) const { crypto().bio_free(bio); }
};

// The oldest error OpenSSL queued for this thread (then the queue is emptied), or `fallback`.
std::string openssl_error(std::string_view fallback) {
  // This must come before crypto(), which dereferences the table: callers also land here because
  // the library did not load.
  if (libcrypto() == nullptr) return std::string(fallback);
  const unsigned long code = crypto().err_get_error();
  crypto().err_clear_error();
  if (code == 0) return std::string(fallback);
  // ERR_error_string_n cuts a longer message to the buffer and still ends it with a NUL, so the
  // array can be returned as a C string.
  std::array<char, 256> text{};
  crypto().err_error_string_n(code, text.data(), text.size());
  return text.data();
}

// Two characters per byte, high half first: 0xAF gives "af" and 0x05 gives "05", so the length is
// twice `size`.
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

// Defined here because the header only forward-declares evp_pkey_st and does not pull in OpenSSL.
void PublicKeyDeleter::operator()(evp_pkey_st* key) const {
  crypto().evp_pkey_free(key);
}

// Feeds the file to the digest block by block, so memory use does not grow with the file. An empty
// file is not an error: it yields the digest of zero bytes.
Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(io_error_text(errno));
  DigestContext context(libcrypto() != nullptr ? crypto().evp_md_ctx_new() : nullptr);
  // The null test must stay first: the context is also null when libcrypto is not loaded, and the
  // short circuit then keeps crypto() from being called.
  if (!context || crypto().evp_digest_init_ex(context.get(), crypto().evp_sha256(), nullptr) != 1) {
    return fail(openssl_error("SHA-256 is unavailable"));
  }
  std::string block(kDigestBlock, '\0');
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    // The last read usually comes up short and sets the fail bit, yet its bytes count. A file of
    // 100000 bytes gives 65536, then 34464, and only after hashing those does the loop condition
    // end the loop.
    const std::streamsize read = in.gcount();
    if (read > 0 && crypto().evp_digest_update(context.get(), block.data(),
                                               static_cast<std::size_t>(read)) != 1) {
      return fail(openssl_error("SHA-256 failed"));
    }
  }
  // Reaching the end of the file also leaves the loop, so only the bad bit tells a read error from
  // a normal end. Without this test the digest of a partly read file would be returned as a
  // result.
  if (in.bad()) return fail(io_error_text(errno));
  // The buffer has room for OpenSSL's largest digest; `length` receives the size really written,
  // 32 for SHA-256, and only that part is turned into text.
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (crypto().evp_digest_final_ex(context.get(), digest.data(), &length) != 1) {
    return fail(openssl_error("SHA-256 failed"));
  }
  return hex(digest.data(), length);
}

// The BIO reads straight from the memory of `pem` without copying it, which is enough because
// parsing ends before this function returns. The key it yields does not depend on the BIO.
Result<PublicKey> read_rsa_public_key(std::string_view pem) {
  std::unique_ptr<BIO, BioDeleter> bio(
      libcrypto() != nullptr ? crypto().bio_new_mem_buf(pem.data(), static_cast<int>(pem.size()))
                             : nullptr);
  if (!bio) return fail(openssl_error("out of memory"));
  PublicKey key(crypto().pem_read_bio_pubkey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) return fail("invalid update public key: " + openssl_error("not a PEM public key"));
  // PEM can carry other key types, such as EC. They are refused here because the verifier sets an
  // RSA padding and takes the key size as the signature length.
  if (crypto().evp_pkey_get_base_id(key.get()) != EVP_PKEY_RSA) {
    return fail("invalid update public key: not an RSA key");
  }
  return key;
}

Result<PublicKey> update_public_key() {
  return read_rsa_public_key(update_public_key_pem());
}

// Cheap refusals come first: a blank signature fails before the file is touched. The file is then
// held in memory as a whole, since the verification is a single call over all its bytes.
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

  // An RSA signature is as long as the key's modulus, 256 bytes for a 2048-bit key. Checking it
  // here gives a message with both sizes instead of a bare verification error.
  const auto expected_size = static_cast<std::size_t>(crypto().evp_pkey_get_size(key->get()));
  if (signature->size() != expected_size) {
    return fail("desktop update signature verification failed: signature error: signature is " +
                std::to_string(signature->size()) + " bytes, expected " +
                std::to_string(expected_size));
  }
  DigestContext context(crypto().evp_md_ctx_new());
  EVP_PKEY_CTX* key_context = nullptr;  // owned by `context`
  // The order matters: the init call fills in key_context, and the padding can only be set on it
  // afterwards.
  if (!context ||
      crypto().evp_digest_verify_init(context.get(), &key_context, crypto().evp_sha256(), nullptr,
                                      key->get()) != 1 ||
      crypto().evp_pkey_ctx_set_rsa_padding(key_context, RSA_PKCS1_PADDING) != 1) {
    return fail("desktop update signature verification failed: " +
                openssl_error("cannot set up the verifier"));
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(content->data());
  const auto* signature_bytes = reinterpret_cast<const unsigned char*>(signature->data());
  // The result is 1 for a match, 0 for a mismatch and possibly negative for other errors, so it
  // has to be compared with 1; a plain truth test would take a negative value for success.
  const int verified = crypto().evp_digest_verify(context.get(), signature_bytes, signature->size(),
                                                  bytes, content->size());
  // A failed verification leaves entries in this thread's queue, which a later openssl_error would
  // otherwise report as the cause of an unrelated failure.
  crypto().err_clear_error();
  if (verified != 1) {
    return fail(
        "desktop update signature verification failed: signature error: verification error");
  }
  return ok();
}

}  // namespace vy::app
