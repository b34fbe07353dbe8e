/*
 * Checks the rule that decides whether credentials may go to a URL: plain http is refused unless
 * the host is loopback, and https passes. A table drives the URL check and pins its refusal text,
 * while a second test probes the host classifier with bare host strings.
 */
#include "core/net/credential_transport.h"

#include <gtest/gtest.h>

namespace vy::net {
namespace {

TEST(CredentialTransport, PlainHttpOnlyToLoopback) {
  const struct {
    const char* url;
    const char* refusal;  // empty: allowed
  } cases[] = {
      {"https://api.example.com/v1", ""},
      {"http://localhost:11434", ""},
      {"http://LocalHost/x", ""},
      {"http://127.0.0.1:8080", ""},
      {"http://127.255.3.4", ""},
      {"http://[::1]:9000/a", ""},
      {"http://example.com", "refusing to send credentials over plain http to example.com"},
      {"HTTP://example.com/p", "refusing to send credentials over plain http to example.com"},
      {"http://128.0.0.1", "refusing to send credentials over plain http to 128.0.0.1"},
      {"http://10.0.0.7:11434", "refusing to send credentials over plain http to 10.0.0.7"},
      {"http://[::2]", "refusing to send credentials over plain http to [::2]"},
      {"http://localhost.example.com",
       "refusing to send credentials over plain http to localhost.example.com"},
      // Not http: the send itself fails or is refused.
      {"not a url", ""},
      {"", ""},
      {"ftp://example.com", ""},
  };
  for (const auto& c : cases) {
    auto checked = check_credential_transport(c.url);
    // An empty string stands for success, so one comparison covers both the allowed URLs and the
    // exact wording of a refusal.
    EXPECT_EQ(checked ? "" : checked.error().message(), c.refusal) << c.url;
  }
}

TEST(CredentialTransport, LoopbackHosts) {
  EXPECT_TRUE(is_loopback_host("localhost"));
  EXPECT_TRUE(is_loopback_host("127.0.0.2"));
  EXPECT_TRUE(is_loopback_host("::1"));
  EXPECT_TRUE(is_loopback_host("[::1]"));
  EXPECT_FALSE(is_loopback_host("0.0.0.0"));
  // Matching only the start of the text would accept this DNS name, which need not resolve to
  // loopback.
  EXPECT_FALSE(is_loopback_host("127.0.0.1.example"));
  EXPECT_FALSE(is_loopback_host(""));
}

}  // namespace
}  // namespace vy::net
