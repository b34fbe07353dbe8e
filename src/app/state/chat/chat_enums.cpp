// Wire names of the chat enumerations.

#include <array>

#include <fmt/format.h>

#include "app/state/chat/chat_enum_tables.h"

namespace vy::app {
namespace {

// A linear scan with an exact, case-sensitive match. parse_chat_role("User") fails with "unknown
// chat role `User`", because the table holds "user"; `what` serves only that message.
template <typename E, std::size_t N>
Result<E> parse_name(const std::array<json::Variant<E>, N>& table, std::string_view name,
                     std::string_view what) {
  for (const auto& variant : table) {
    if (variant.name == name) return variant.value;
  }
  return fail(fmt::format("unknown {} `{}`", what, name));
}

}  // namespace

// The name functions and the parsers use the same tables, so a name written from a listed value
// parses back to it.
std::string_view chat_role_name(ChatRole role) {
  return json::variant_name(kChatRoleNames, role);
}
std::string_view activity_status_name(ActivityStatus status) {
  return json::variant_name(kActivityStatusNames, status);
}
std::string_view badge_tone_name(BadgeTone tone) {
  return json::variant_name(kBadgeToneNames, tone);
}

Result<ChatRole> parse_chat_role(std::string_view name) {
  return parse_name(kChatRoleNames, name, "chat role");
}
// These names are capitalised, unlike the roles: "Running" parses and "running" is an error.
Result<ActivityStatus> parse_activity_status(std::string_view name) {
  return parse_name(kActivityStatusNames, name, "activity status");
}
Result<BadgeTone> parse_badge_tone(std::string_view name) {
  return parse_name(kBadgeToneNames, name, "badge tone");
}

}  // namespace vy::app
