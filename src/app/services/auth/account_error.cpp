/*
 * Tells a refused token from other failures, by HTTP status where there is one and by wording
 * otherwise.
 */
#include "app/services/auth/account_error.h"

#include <array>
#include <string_view>

#include "core/support/unicode.h"

namespace vy::app {

bool is_unauthorized_error(const AccountError& error) {
  // An HTTP answer is settled here, so a 500 whose message says "invalid token" gives false.
  if (const ApiHttpError* http = error.api_http_error()) {
    return http->status == 401 || http->status == 403;
  }
  const std::string text = ascii_lowercase(error.display_text());
  constexpr std::array<std::string_view, 3> kPhrases{"invalid token", "missing authorization",
                                                     "invalid authorization"};
  for (std::string_view phrase : kPhrases) {
    if (text.find(phrase) != std::string::npos) return true;
  }
  return false;
}

}  // namespace vy::app
