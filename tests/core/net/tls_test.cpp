// TLS peers are verified: a server whose certificate no trusted authority signed is refused.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/net/http_client.h"

namespace vy::net {
namespace {

using namespace std::chrono_literals;

// Lets a unique_ptr release the OpenSSL object through its own free function, since plain delete
// must not be used on it.
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};

// A self-signed certificate for 127.0.0.1, valid for an hour.
std::pair<std::unique_ptr<X509, CertDeleter>, std::unique_ptr<EVP_PKEY, KeyDeleter>> self_signed() {
  std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, CertDeleter> cert(X509_new());
  // The version field counts from zero, so 2 means X.509 v3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Starting a minute in the past keeps the certificate from counting as not yet valid when the
  // handshake follows at once.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equals subject and the key signs itself, which makes the certificate self-signed.
  // Signing has to come last because the signature covers the fields set above.
  X509_set_issuer_name(cert.get(), name);
  X509_sign(cert.get(), key.get(), EVP_sha256());
  return {std::move(cert), std::move(key)};
}

TEST(HttpClientTls, UntrustedCertificateIsAConnectFailure) {
  auto [cert, key] = self_signed();
  ASSERT_TRUE(cert && key);
  httplib::SSLServer server(cert.get(), key.get());
  ASSERT_TRUE(server.is_valid());
  int requests = 0;
  server.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
    ++requests;
    response.set_content("secret", "text/plain");
  });
  // Binding happens before the thread starts, so the port is already known when the URL is built.
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(1ms);

  HttpRequest request;
  request.url = "https://127.0.0.1:" + std::to_string(port) + "/";
  request.total_timeout = 5000ms;
  auto response = http_send(request);
  // stop() makes listen_after_bind return, so the join can finish. Both come before the
  // assertions, because a failed ASSERT leaves the function and destroying a joinable thread ends
  // the process.
  server.stop();
  thread.join();

  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::Connect) << response.error().full_text();
  // The detail must mention the certificate, so a connection that failed for some other reason
  // does not pass.
  EXPECT_NE(response.error().detail.find("certificate"), std::string::npos)
      << response.error().detail;
  // The handshake fails before a request is sent, so the handler never runs.
  EXPECT_EQ(requests, 0);
}

}  // namespace
}  // namespace vy::net
