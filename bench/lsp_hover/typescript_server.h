#pragma once
// The typescript-language-server of the benchmarks that run one: where it is, and whether it holds
// a buffer as it is now.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/state/app_state.h"
#include "server_path.h"

namespace vy::bench {

// OSTREL_LSP_TYPESCRIPT_PROGRAM, set to the one scripts/bootstrap installs when it is not set;
// false, with the reason printed, when there is no server to run there.
inline bool typescript_server_available() {
  if (std::getenv("OSTREL_LSP_TYPESCRIPT_PROGRAM") == nullptr) {
    ::setenv("OSTREL_LSP_TYPESCRIPT_PROGRAM", bootstrap_typescript_server().c_str(), 1);
  }
  const char* server = std::getenv("OSTREL_LSP_TYPESCRIPT_PROGRAM");
  if (::access(server, X_OK) == 0) return true;
  std::printf("skipped: no typescript-language-server at %s (scripts/bootstrap installs it)\n",
              server);
  return false;
}

// The server holds the open buffer of `path` as it is now.
inline bool server_holds_buffer(app::AppState& state, const std::string& path) {
  if (!state.lsp_scheduled_syncs.lock()->empty()) return false;
  std::uint64_t revision = 0;
  for (const auto& document : *state.open_documents.read()) {
    if (document.path == path) revision = document.revision;
  }
  for (const auto& [key, synced] : *state.lsp_documents.lock()) {
    if (synced.path == path) return synced.revision == revision;
  }
  return false;
}

}  // namespace vy::bench
