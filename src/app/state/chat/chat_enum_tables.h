#pragma once
// The wire-name tables of the chat enumerations, shared by the names, the writer and the reader.

#include <array>

#include "app/state/chat/chat_records.h"
#include "core/support/json_reader.h"

namespace vy::app {

inline constexpr std::array<json::Variant<ChatRole>, 3> kChatRoleNames{{
    {"system", ChatRole::System},
    {"user", ChatRole::User},
    {"assistant", ChatRole::Assistant},
}};
inline constexpr std::array<json::Variant<ActivityStatus>, 3> kActivityStatusNames{{
    {"Running", ActivityStatus::Running},
    {"Success", ActivityStatus::Success},
    {"Failed", ActivityStatus::Failed},
}};
inline constexpr std::array<json::Variant<BadgeTone>, 3> kBadgeToneNames{{
    {"Neutral", BadgeTone::Neutral},
    {"Positive", BadgeTone::Positive},
    {"Negative", BadgeTone::Negative},
}};

}  // namespace vy::app
