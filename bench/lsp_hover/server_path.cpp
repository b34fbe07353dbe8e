// The only object of this benchmark that knows where the source folder is, so that the others do
// not depend on where the clone lives (the compiler cache serves them to any clone).
#include "server_path.h"

std::string bootstrap_typescript_server() {
  return std::string(VY_SOURCE_DIR) +
         "/build/lsp-servers/node_modules/.bin/typescript-language-server";
}
