#pragma once
// The signed-in user as the gateway's /auth/validate answers it. Its reader is in
// account_records.h; the account session keeps it, so this header stands alone.

#include <string>

namespace vy::app {

struct AuthUser {
  std::string user_id;
  std::string email;
  std::string role;
  friend bool operator==(const AuthUser&, const AuthUser&) = default;
};

}  // namespace vy::app
