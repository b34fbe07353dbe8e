#pragma once
// What every language parser produces for one file, and the language identifiers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_model/graph_model.h"
#include "core/code_model/module_summary.h"

namespace vy {

enum class LanguageId : uint8_t {
  Rust = 0,
  TypeScript = 1,
  Tsx = 2,
  JavaScript = 3,
  Html = 4,
  Css = 5,
  Python = 6,
  Sql = 7,
  Prisma = 8,
  Proto = 9,
  GraphQl = 10,
  OpenApi = 11,
};
inline constexpr int kLanguageCount = 12;

// A symbol's key within its file is (name, category). Values other than these four link like
// Function.
enum class SymbolCategory : uint8_t {
  Function = 0,
  UiComponent = 1,
  Endpoint = 2,
  Type = 3,
};

struct ParsedSymbol {
  std::string name;
  SymbolCategory category = SymbolCategory::Function;
  NodeKind kind;
  std::optional<GraphSourceSpan> span;

  friend bool operator==(const ParsedSymbol&, const ParsedSymbol&) = default;
};

struct ParsedRelation {
  std::string source_name;
  SymbolCategory source_category = SymbolCategory::Function;
  std::string target_name;
  SymbolCategory target_category = SymbolCategory::Function;
  EdgeKind kind = EdgeKind::References;

  friend bool operator==(const ParsedRelation&, const ParsedRelation&) = default;
};

struct ParsedFile {
  std::vector<std::string> imports;
  std::vector<ParsedSymbol> symbols;
  std::vector<ParsedRelation> relations;
  // Filled only by languages whose modules mount routers of other modules (their registry entry
  // says so): what the module offers to and takes from other modules.
  std::optional<ModuleSummary> module_summary;

  friend bool operator==(const ParsedFile&, const ParsedFile&) = default;
};

// One end of a relation as the linker sees it: a symbol name and the category that says where to
// look.
struct RelationEnd {
  std::string_view name;
  SymbolCategory category = SymbolCategory::Function;
};

}  // namespace vy
