/*
 * Forwards the locale and rule name unchanged to the translator's violation message builder.
 */
#include "core/architecture/violation_message.h"

#include "core/i18n/translator.h"

namespace vy {

Error architecture_rule_violation(std::string_view locale, std::string_view rule) {
  return architecture_violation_message(locale, rule);
}

}  // namespace vy
