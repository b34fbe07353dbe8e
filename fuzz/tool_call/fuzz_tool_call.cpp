// Any reply must give a call or none, never a crash or a hang; a call found must come back
// unchanged through its message text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/mcp/tool_call.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto call = vy::extract_tool_call(text);
  if (!call) return 0;
  const std::string message = vy::format_tool_call_message(*call);
  const auto again = vy::parse_tool_call_json(message);
  if (!again || !(*again == *call) || vy::format_tool_call_message(*again) != message) std::abort();
  return 0;
}
