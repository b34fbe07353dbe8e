/*
 * Builds an RSA key and a certificate in memory, hands both to an HTTPS server on a free loopback
 * port and serves it from its own thread. The constructor returns once the server is running, so
 * url() can be used at once. Each request that reaches a handler is counted, so a count of zero
 * after a client call shows that the client gave up earlier.
 */
#pragma once
// A self-signed TLS identity for 127.0.0.1 made with OpenSSL at test time, and an HTTPS loopback
// server (cpp-httplib) that presents it: no trust store knows it, so clients must refuse it.

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace vy::app::testing {

class UntrustedHttpsServer {
 public:
  UntrustedHttpsServer() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    if (key == nullptr || cert == nullptr) throw std::runtime_error("cannot make a TLS identity");
    // The version field counts from zero: 2 means X.509 v3, which the extension below needs.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, which with its own key's signature makes the
    // certificate self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    // Clients match an IP address against this extension. With it the address fits, leaving the
    // unknown signer as the reason to refuse.
    X509_EXTENSION* san =
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    X509_sign(cert, key, EVP_sha256());

    server_ = std::make_unique<httplib::SSLServer>(cert, key);
    // The server's TLS context holds its own references, so these can go.
    X509_free(cert);
    EVP_PKEY_free(key);
    server_->Get(".*", [this](const httplib::Request&, httplib::Response& response) {
      ++handled_;
      response.set_content("{}", "application/json");
    });
    server_->Post(".*", [this](const httplib::Request&, httplib::Response& response) {
      ++handled_;
      response.set_content("{}", "application/json");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the HTTPS loopback server");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~UntrustedHttpsServer() {
    // stop() ends the listen call; without it join() would wait forever.
    server_->stop();
    thread_.join();
  }
  UntrustedHttpsServer(const UntrustedHttpsServer&) = delete;
  UntrustedHttpsServer& operator=(const UntrustedHttpsServer&) = delete;

  std::string url(const std::string& path = "") const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Requests that got past the TLS handshake.
  int handled() const { return handled_.load(); }

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = -1;
  // Atomic because handlers run on the server's threads while the test reads it.
  std::atomic<int> handled_{0};
};

}  // namespace vy::app::testing
