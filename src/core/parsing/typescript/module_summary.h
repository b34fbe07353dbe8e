#pragma once
// The module summary of a TypeScript or TSX file for the graph's cross-file route linking: its
// routes, router mounts (with their import bindings), exports, re-exports and string constants.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_model/module_summary.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"

namespace vy::typescript {

struct ImportBinding {
  std::string local_name;
  std::string imported_name;  // "default", "*" for a namespace import, or the exported name
  std::string module_specifier;

  friend bool operator==(const ImportBinding&, const ImportBinding&) = default;
};

// Errors: "failed to set TypeScript grammar", "failed to parse TypeScript" (a cause when the
// deadline passed), "failed to compile TypeScript import query".
Result<ModuleSummary> parse_typescript_imports(std::string_view text, bool is_tsx,
                                               ParseDeadline deadline = {});

// The bindings of one import statement's text, in the order default, namespace, named.
std::vector<ImportBinding> read_import_bindings(std::string_view statement);

// An entry of `export { … }`: (exported = alias or name, local = name).
std::optional<ExportedName> split_export_alias(std::string_view entry);
// An entry of `export { … } from 'specifier'`: (specifier, exported = alias or name, imported =
// name).
std::optional<ReExport> split_import_alias(std::string_view entry, std::string_view specifier);

}  // namespace vy::typescript
