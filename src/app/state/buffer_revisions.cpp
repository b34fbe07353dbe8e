#include "app/state/buffer_revisions.h"

#include <utility>

namespace vy::app {

std::uint64_t next_buffer_revision(AppState& state) {
  return state.buffer_revisions.fetch_add(1) + 1;
}

void set_buffer_text(AppState& state, OpenDocument& document, std::string text) {
  document.text = std::move(text);
  document.revision = next_buffer_revision(state);
}

OpenDocument opened_document(AppState& state, std::string path, std::string text) {
  OpenDocument document{std::move(path), text, std::move(text), false};
  document.revision = next_buffer_revision(state);
  return document;
}

}  // namespace vy::app
