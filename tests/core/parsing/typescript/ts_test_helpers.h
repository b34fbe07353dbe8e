#pragma once
// Small readers over a ParsedFile for the JavaScript and TypeScript parser tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "core/code_model/parsed_file.h"

namespace vy::test {

// (name, category, kind tag) of each symbol, in order.
inline std::vector<std::tuple<std::string, SymbolCategory, NodeKindTag>> symbol_rows(
    const ParsedFile& file) {
  std::vector<std::tuple<std::string, SymbolCategory, NodeKindTag>> rows;
  for (const ParsedSymbol& s : file.symbols) rows.emplace_back(s.name, s.category, s.kind.tag);
  return rows;
}

inline bool has_relation(const ParsedFile& file, const ParsedRelation& relation) {
  return std::find(file.relations.begin(), file.relations.end(), relation) != file.relations.end();
}

inline std::vector<ParsedRelation> relations_of_kind(const ParsedFile& file, EdgeKind kind) {
  std::vector<ParsedRelation> out;
  for (const ParsedRelation& r : file.relations) {
    if (r.kind == kind) out.push_back(r);
  }
  return out;
}

}  // namespace vy::test
