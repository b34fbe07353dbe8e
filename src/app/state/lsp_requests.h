#pragma once
// The editor's language-server requests at the cursor of the active file. Each state operation
// (UI thread) starts a job that prepares the request (workspace root, language, document sync,
// client, URI), asks the server and stores the outcome in lsp_results, and then reports it: writes
// lsp_status, then status_text, and raises the UI revision once.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/state/app_state.h"

namespace vy::app {

struct RequestTarget {
  std::string path;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  friend bool operator==(const RequestTarget&, const RequestTarget&) = default;
};

// The active file with the cursor's line and column when the cursor belongs to it, else 0:0;
// nullopt without an active file. The column is in UTF-16 units of the open document's line, as
// the server counts it.
std::optional<RequestTarget> active_request_target(const AppState& state);

void request_hover(const std::shared_ptr<AppState>& state);
void request_definition(const std::shared_ptr<AppState>& state);
void request_references(const std::shared_ptr<AppState>& state);
// The name goes to the server as given; a name that is blank after trimming is refused.
void request_rename(const std::shared_ptr<AppState>& state, const std::string& new_name);
void request_code_actions(const std::shared_ptr<AppState>& state);
void apply_code_action(const std::shared_ptr<AppState>& state, std::size_t index);

// The request jobs, callable on their own (they never touch ui_revision).
Status lsp_hover(const std::shared_ptr<AppState>& state, const std::string& path,
                 std::uint32_t line, std::uint32_t character, std::stop_token stop = {});
Result<std::vector<LspTarget>> lsp_definition(const std::shared_ptr<AppState>& state,
                                              const std::string& path, std::uint32_t line,
                                              std::uint32_t character, std::stop_token stop = {});
Result<std::vector<LspTarget>> lsp_references(const std::shared_ptr<AppState>& state,
                                              const std::string& path, std::uint32_t line,
                                              std::uint32_t character, bool include_declaration,
                                              std::stop_token stop = {});
Result<std::vector<std::string>> lsp_rename(const std::shared_ptr<AppState>& state,
                                            const std::string& path, const std::string& new_name,
                                            std::uint32_t line, std::uint32_t character,
                                            std::stop_token stop = {});
Result<std::vector<CodeActionEntry>> lsp_code_actions(const std::shared_ptr<AppState>& state,
                                                      const std::string& path, std::uint32_t line,
                                                      std::uint32_t character,
                                                      std::stop_token stop = {});
Result<std::vector<std::string>> lsp_apply_code_action(const std::shared_ptr<AppState>& state,
                                                       const std::string& path, std::size_t index,
                                                       std::stop_token stop = {});

}  // namespace vy::app
