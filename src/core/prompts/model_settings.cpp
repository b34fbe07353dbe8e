/*
 * Changes a chat request in place; a setting the user left out keeps the request's own value.
 */
#include "core/prompts/model_settings.h"

#include "core/support/unicode.h"

namespace vy {

void apply_model_settings(llm::ChatRequest& request, const ModelSettings& settings) {
  if (settings.temperature) request.temperature = settings.temperature;
  if (settings.max_tokens) request.max_tokens = settings.max_tokens;
  if (trim_white_space(settings.system_instruction).empty()) return;
  auto at = request.messages.begin();
  // Only a leading system message is stepped over; otherwise the instruction goes first, even into
  // an empty list.
  if (at != request.messages.end() && at->role == llm::MessageRole::System) ++at;
  request.messages.insert(at, {llm::MessageRole::System, settings.system_instruction});
}

}  // namespace vy
