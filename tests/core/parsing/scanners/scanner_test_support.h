/*
 * Lets scanner tests write expected symbols, relations and spans as one-line calls and prints
 * mismatches field by field. The printers sit in vy because GoogleTest finds PrintTo by
 * argument-dependent lookup; the builders live in scanner_test, which the tests import.
 */
#pragma once
// Short builders and printers for the expectations of the line-scanner tests.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/code_model/parsed_file.h"

namespace vy {

inline std::ostream& operator<<(std::ostream& os, const GraphSourceSpan& s) {
  return os << "(" << s.start_line << "," << s.start_character << ")-(" << s.end_line << ","
            << s.end_character << ")";
}

// Absent method, handler and span print as "-" or "none", so a symbol that is not an endpoint can
// be printed too.
inline void PrintTo(const ParsedSymbol& s, std::ostream* os) {
  *os << "{" << s.name << " cat=" << static_cast<int>(s.category)
      << " tag=" << static_cast<int>(s.kind.tag) << " text=" << s.kind.text
      << " method=" << s.kind.method().value_or("-")
      << " handler=" << s.kind.handler().value_or("-") << " span=";
  if (s.span)
    *os << *s.span;
  else
    *os << "none";
  *os << "}";
}

inline void PrintTo(const ParsedRelation& r, std::ostream* os) {
  *os << "{" << r.source_name << "/" << static_cast<int>(r.source_category) << " -> "
      << r.target_name << "/" << static_cast<int>(r.target_category)
      << " kind=" << static_cast<int>(r.kind) << "}";
}

}  // namespace vy

namespace vy::scanner_test {

// Start and end share one line, counted from 0, and end is exclusive: "def f():" is span(0, 0, 8).
inline GraphSourceSpan span(uint32_t line, uint32_t start, uint32_t end) {
  return {line, start, line, end};
}

// The name goes into both the symbol and its NodeKind, so it is copied rather than moved.
inline ParsedSymbol named(std::string name, SymbolCategory category, NodeKindTag tag,
                          std::optional<GraphSourceSpan> s) {
  return {name, category, NodeKind::named(tag, name), s};
}

// The symbol's name is the joined key, such as "GET /a", which relations must use as their source.
inline ParsedSymbol endpoint(std::string method, std::string path,
                             std::optional<std::string> handler, std::optional<GraphSourceSpan> s) {
  std::string key = method + " " + path;
  return {key, SymbolCategory::Endpoint, NodeKind::api_endpoint(method, path, handler), s};
}

inline ParsedRelation rel(std::string source, SymbolCategory sc, std::string target,
                          SymbolCategory tc, EdgeKind kind) {
  return {source, sc, target, tc, kind};
}

// Keeps order and duplicates, for tests where kinds and spans do not matter.
inline std::vector<std::string> names_of(const std::vector<ParsedSymbol>& symbols) {
  std::vector<std::string> names;
  for (const auto& s : symbols) names.push_back(s.name);
  return names;
}

}  // namespace vy::scanner_test
