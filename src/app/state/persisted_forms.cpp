// The compact stored forms of the session and the panel layout, and their strict readers.

#include <nlohmann/json.hpp>

#include "app/state/workspace_ops.h"
#include "core/support/json.h"
#include "core/support/json_reader.h"

namespace vy::app {

// The keys must stay the same as those persisted_session_to_json writes, or a stored session no
// longer reads back into its fields.
Status read_json(const json::Node& node, PersistedSession& out, const json::Reader& reader) {
  return json::Record("PersistedSession")
      .field("workspace_root", out.workspace_root)
      .field("active_file", out.active_file)
      .read(node, reader);
}

// Pairs with persisted_layout_to_json in the same way: a key renamed on one side alone breaks the
// round trip.
Status read_json(const json::Node& node, PersistedLayout& out, const json::Reader& reader) {
  return json::Record("PersistedLayout")
      .field("explorer_visible", out.explorer_visible)
      .field("assistant_visible", out.assistant_visible)
      .field("execution_visible", out.execution_visible)
      .read(node, reader);
}

std::string persisted_session_to_json(const PersistedSession& session) {
  json::OrderedJson value = json::OrderedJson::object();
  value["workspace_root"] = session.workspace_root;
  // Without an active file the key is still written, with null as its value. The explicit
  // OrderedJson gives both branches of the conditional a common type.
  value["active_file"] = session.active_file ? json::OrderedJson(*session.active_file) : nullptr;
  return json::dump_compact(value);
}

// Text that cannot be read gives nullopt and the reader's error is dropped, so a caller cannot
// tell why.
std::optional<PersistedSession> persisted_session_from_json(std::string_view text) {
  auto session = json::read_text<PersistedSession>(text);
  if (!session) return std::nullopt;
  return std::move(*session);
}

std::string persisted_layout_to_json(const PersistedLayout& layout) {
  // The ordered object keeps insertion order, so the keys come out in the order assigned below.
  json::OrderedJson value = json::OrderedJson::object();
  value["explorer_visible"] = layout.explorer_visible;
  value["assistant_visible"] = layout.assistant_visible;
  value["execution_visible"] = layout.execution_visible;
  return json::dump_compact(value);
}

// An unreadable layout is nullopt as a whole, never a partly filled one.
std::optional<PersistedLayout> persisted_layout_from_json(std::string_view text) {
  auto layout = json::read_text<PersistedLayout>(text);
  if (!layout) return std::nullopt;
  return *layout;
}

}  // namespace vy::app
