#pragma once

#include <string>

// typescript-language-server as scripts/bootstrap installs it (build/lsp-servers of the source
// folder).
std::string bootstrap_typescript_server();
