/*
 * Stands in for the outside world of an update: a release signer, a package and the system's
 * process launcher. A test makes bytes with package_bytes, hashes them with sha256_hex_of, signs
 * them with a TestKeyPair and turns the signature into text with base64, while the public PEM goes
 * to the code that verifies. RecordingLauncher then takes the place of the real launcher and keeps
 * commands and status lines under one mutex, so a launch may come from another thread.
 */
#pragma once
// Update test helpers: RSA key pairs made with OpenSSL at test time (the private halves live only
// in memory), signatures, Base64 and SHA-256 of test bytes, and a launcher that records what it is
// asked to start.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/update/launcher.h"
#include "app/state/app_state.h"

namespace vy::app::testing {

class TestKeyPair {
 public:
  explicit TestKeyPair(unsigned bits = 3072) : key_(EVP_RSA_gen(bits)) {
    if (!key_) throw std::runtime_error("cannot generate an RSA key");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_.get());
    // The pointer refers to memory owned by the BIO, so the text is copied out before BIO_free.
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    public_pem_.assign(data, static_cast<std::size_t>(size));
    BIO_free(bio);
  }

  const std::string& public_pem() const { return public_pem_; }

  // RSASSA-PKCS1-v1_5 with SHA-256 over `message`.
  std::string sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    // Set by EVP_DigestSignInit and owned by the digest context, so it must not be freed
    // separately.
    EVP_PKEY_CTX* key_context = nullptr;
    std::size_t size = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    // The EVP_DigestSign call with a null output only asks for the largest signature size; the
    // second call below does the signing.
    if (EVP_DigestSignInit(context.get(), &key_context, EVP_sha256(), nullptr, key_.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(key_context, RSA_PKCS1_PADDING) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, bytes, message.size()) != 1) {
      throw std::runtime_error("cannot sign");
    }
    std::string signature(size, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       bytes, message.size()) != 1) {
      throw std::runtime_error("cannot sign");
    }
    // The second call stores the real length in size, which may be below the maximum.
    signature.resize(size);
    return signature;
  }

 private:
  struct Deleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  std::unique_ptr<EVP_PKEY, Deleter> key_;
  std::string public_pem_;
};

inline std::string base64(std::string_view bytes) {
  // Four symbols for every started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // writes: 384 bytes need 512 + 1. The returned length leaves the NUL out, so the resize drops
  // it.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

inline std::string sha256_hex_of(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, giving 64 lower-case digits for the 32-byte digest.
    text.push_back(kDigits[digest[i] >> 4]);
    text.push_back(kDigits[digest[i] & 0xF]);
  }
  return text;
}

// Bytes that look like nothing in particular.
inline std::string package_bytes(std::size_t size, unsigned seed = 7) {
  std::string bytes(size, '\0');
  // A linear congruential generator, so equal size and seed give equal bytes on every run.
  // Unsigned overflow wraps by definition, and bits 16 to 23 become the byte: seed 2 steps to
  // 2207042835 and yields 0x8c.
  unsigned value = seed;
  for (char& c : bytes) {
    value = value * 1103515245U + 12345U;
    c = static_cast<char>(value >> 16);
  }
  return bytes;
}

// Records each command with the update status line at that moment; fails when told to.
class RecordingLauncher final : public Launcher {
 public:
  // Takes the address of the shared pointer, so the launcher can be built before the state exists;
  // that pointer must outlive the launcher.
  explicit RecordingLauncher(std::shared_ptr<AppState>* state = nullptr) : state_(state) {}

  Status launch(const LaunchCommand& command) override {
    std::lock_guard lock(mutex_);
    // Recorded before the failure check, so a failed launch appears in both lists and their
    // indexes stay matched.
    commands_.push_back(command);
    statuses_.push_back(state_ && *state_ ? (*state_)->update_state.read()->status : "");
    if (fail_with) return fail(*fail_with);
    return ok();
  }
  // Returns a copy, which stays valid after the lock is released and later launches add to the
  // list.
  std::vector<LaunchCommand> commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  std::vector<std::string> statuses() {
    std::lock_guard lock(mutex_);
    return statuses_;
  }

  // Set directly by the test without the mutex, so change it only while no launch is running.
  std::optional<std::string> fail_with;

 private:
  std::shared_ptr<AppState>* state_;
  std::mutex mutex_;
  std::vector<LaunchCommand> commands_;
  std::vector<std::string> statuses_;
};

}  // namespace vy::app::testing
