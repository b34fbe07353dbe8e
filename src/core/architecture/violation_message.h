#pragma once
// The violation error of the check, kept in a unit of its own: the message catalogue's header and
// the parser registry's header both declare a vy::LanguageId, so no unit may include the two.

#include <string_view>

#include "core/support/result.h"

namespace vy {

Error architecture_rule_violation(std::string_view locale, std::string_view rule);

}  // namespace vy
