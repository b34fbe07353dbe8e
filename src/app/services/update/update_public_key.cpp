// The publisher's RSA public key (3072 bits, PEM SubjectPublicKeyInfo) that every desktop update
// package must be signed with. Only the public half exists in this repository; it is built in and
// never read from settings or from a server.

#include "app/services/update/package_verification.h"

namespace vy::app {
namespace {

constexpr std::string_view kUpdatePublicKeyPem = R"(
-----BEGIN PUBLIC KEY-----
MIIBojANBgkqhkiG9w0BAQEFAAOCAY8AMIIBigKCAYEAsJ7Rxrf9s7jCAqoZG7Wo
n4xCNsfKabD/ZTJqk4Jb2qKKIAL5+vqaMKFIC+Ns93mYNASjVPoyVB068yY0RC+v
iGUp/YoelGOIsmPUYZi6PNZrnkM221XY1/RSQA6zW4aK6fNphODz5OJgcrAk/WWm
rN1M9y8wHiRZtS+5lBYLu67FVHGiwcsz5H1xONjo1UF1EdUe8hfhFIIKHxbWon5f
nFWN3YIHq+9MFexkXvcfllcxiPT3HUDh9BVwSRFYuZRs2TtYAKRb/4RJtw3NwFdx
FtNAjz8eFn0cYi/bFKQBDH/HRju/Jn0dO4GzSiTT65iRXrmy7p3s08pYAzv6v2Ux
qREDgnN3sRZ8xP3FNPSpLInPJ1Mq/NLT3N5JS4cEkX9qdyEB2KbrK78AFNx193jG
Nf4m8JVYXpWVOOSjvX8FWXm0uMWGOCj5r5y1sv2AsHBkkVsYs8RZ0bUetdJgM7Pp
fkEPMoY/HiFA9eC+smIanuaWVj6+58qykXprGMbGwJdLAgMBAAE=
-----END PUBLIC KEY-----
)";

}  // namespace

std::string_view update_public_key_pem() {
  // The raw string starts with a line break of its own.
  return kUpdatePublicKeyPem.substr(1);
}

}  // namespace vy::app
