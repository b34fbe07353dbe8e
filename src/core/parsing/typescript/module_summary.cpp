/*
 * Builds the cross-file view of a TypeScript module from two sources: the facts gathered by a walk
 * of the syntax tree, and a scan of the raw text for export statements. parse_typescript_imports
 * parses and walks the file, then hands the facts to module_summary_of, which the full parser also
 * calls with those of its own walk. The text scan cuts the file at semicolons and at lines that
 * start an export, then cuts brace lists at commas, and the alias splitters turn entries into
 * records. Exports, re-exports and mounts are sorted so that equal neighbours can be dropped.
 */
#include "core/parsing/typescript/module_summary.h"

#include <algorithm>
#include <tuple>

#include "core/parsing/internal/common.h"
#include "core/parsing/internal/tree_parse.h"
#include "core/parsing/typescript/internal/declarations.h"
#include "core/parsing/typescript/internal/file_walk.h"
#include "core/parsing/typescript/internal/module_facts.h"
#include "core/support/unicode.h"
#include "core/treesitter/languages.h"

namespace vy::typescript {

namespace {

// Trimmed, trailing ";" removed, trimmed again, then double and then single quotes off both ends.
std::string clean_specifier(std::string_view text) {
  // The semicolon loop looks only at the last character, so a trailing newline has to go first.
  text = trim_white_space(text);
  while (!text.empty() && text.back() == ';') text.remove_suffix(1);
  // Dropping the semicolon can bare more white space, which would hide the closing quote from the
  // loops below: `'./a' ;` is cut to `'./a' `, then trimmed, then unquoted to `./a`.
  text = trim_white_space(text);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  while (!text.empty() && text.front() == '\'') text.remove_prefix(1);
  while (!text.empty() && text.back() == '\'') text.remove_suffix(1);
  return std::string(text);
}

// Pieces are passed on untrimmed, and `each` runs at least once: an empty list gives one empty
// piece, and `a, b,` gives `a`, ` b` and an empty one.
template <class Each>
void for_each_comma_piece(std::string_view list, Each&& each) {
  size_t start = 0;
  while (true) {
    size_t comma = list.find(',', start);
    each(list.substr(start,
                     comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

// The text between the first "{" and the last "}" when both exist in that order.
std::optional<std::string_view> braced(std::string_view text) {
  size_t open = text.find('{');
  size_t close = text.rfind('}');
  // `{}` passes this test, since its close lies one past its open, and gives an empty view rather
  // than nullopt.
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open)
    return std::nullopt;
  return text.substr(open + 1, close - open - 1);
}

// A piece also starts at every line that begins with "export ": a declaration that ends with "}"
// and no ";" (export function f() { … }) would otherwise hide the export statement on the lines
// after it.
template <class Each>
void for_each_export_line_piece(std::string_view piece, Each&& each) {
  // `start` moves only when a piece is handed out, while `search` moves past each newline, so
  // lines that do not begin an export stay inside the current piece.
  size_t start = 0;
  size_t search = 0;
  while (true) {
    size_t newline = piece.find('\n', search);
    if (newline == std::string_view::npos) break;
    search = newline + 1;
    // Indentation is ignored for this test. With `export function f() {`, `}` and `export { a }`
    // on three lines, the first newline is passed over, the second ends a piece, and `export { a
    // }` is left for the call after the loop.
    if (!trim_white_space_start(piece.substr(newline + 1)).starts_with("export ")) continue;
    each(trim_white_space(piece.substr(start, newline - start)));
    start = newline + 1;
  }
  // The remainder is handed out even when it is empty, so callers must cope with empty views.
  each(trim_white_space(piece.substr(start)));
}

// The cut is textual, so a `;` within a function body ends a piece too; both scans below ignore
// pieces that do not begin with `export `.
template <class Each>
void for_each_statement_piece(std::string_view text, Each&& each) {
  size_t start = 0;
  while (true) {
    size_t semicolon = text.find(';', start);
    for_each_export_line_piece(
        text.substr(start, semicolon == std::string_view::npos ? std::string_view::npos
                                                               : semicolon - start),
        each);
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
}

std::vector<ExportedName> scan_exports(std::string_view text) {
  std::vector<ExportedName> exports;
  for_each_statement_piece(text, [&](std::string_view piece) {
    if (piece.size() < 7) return;
    if (piece.starts_with("export default ")) {
      // 15 is the length of `export default `. `export default App` gives the pair (default, App);
      // an expression after `default` is not an identifier and adds no such pair.
      std::string_view name = trim_white_space(piece.substr(15));
      if (is_identifier(name)) exports.push_back({"default", std::string(name)});
    }
    if (!piece.starts_with("export ")) return;
    auto list = braced(piece.substr(7));
    if (!list) return;
    for_each_comma_piece(*list, [&](std::string_view entry) {
      if (auto exported = split_export_alias(entry)) exports.push_back(std::move(*exported));
    });
  });
  // std::unique compares neighbours only, so equal pairs must first be brought together.
  std::stable_sort(
      exports.begin(), exports.end(), [](const ExportedName& a, const ExportedName& b) {
        return std::tie(a.exported_name, a.local_name) < std::tie(b.exported_name, b.local_name);
      });
  exports.erase(std::unique(exports.begin(), exports.end()), exports.end());
  return exports;
}

std::vector<ReExport> scan_reexports(std::string_view text) {
  std::vector<ReExport> reexports;
  for_each_statement_piece(text, [&](std::string_view piece) {
    if (piece.size() < 7) return;
    if (piece.starts_with("export * from ")) {
      // 14 is the length of `export * from `. A star re-export names nothing, so both name fields
      // stay absent, which sorts it ahead of the named entries of the same module.
      std::string specifier = clean_specifier(piece.substr(14));
      if (!specifier.empty())
        reexports.push_back({std::move(specifier), std::nullopt, std::nullopt});
      return;
    }
    if (!piece.starts_with("export ")) return;
    std::string_view rest = piece.substr(7);
    // For `export { a } from './b'`, `rest` is `{ a } from './b'` and `from` is 5: the specifier
    // is read from offset 11, and the braces are looked for only in the first 5 characters, so
    // braces in the specifier cannot matter.
    size_t from = rest.find(" from ");
    if (from == std::string_view::npos) return;
    std::string specifier = clean_specifier(rest.substr(from + 6));
    if (specifier.empty()) return;
    auto list = braced(rest.substr(0, from));
    if (!list) return;
    for_each_comma_piece(*list, [&](std::string_view entry) {
      if (auto reexport = split_import_alias(entry, specifier))
        reexports.push_back(std::move(*reexport));
    });
  });
  // std::optional orders an absent value before every present one.
  std::stable_sort(reexports.begin(), reexports.end(), [](const ReExport& a, const ReExport& b) {
    return std::tie(a.module_specifier, a.exported_name, a.imported_name) <
           std::tie(b.module_specifier, b.exported_name, b.imported_name);
  });
  reexports.erase(std::unique(reexports.begin(), reexports.end()), reexports.end());
  return reexports;
}

// Three fields set the order, and the stable sort keeps mounts that tie on them in their incoming
// order. A mount is dropped only when all eight fields compared by `same` equal those of the mount
// before it.
void sort_mounts(std::vector<RouterMount>& mounts) {
  std::stable_sort(mounts.begin(), mounts.end(), [](const RouterMount& a, const RouterMount& b) {
    return std::tie(a.receiver, a.router_base, a.prefix) <
           std::tie(b.receiver, b.router_base, b.prefix);
  });
  auto same = [](const RouterMount& a, const RouterMount& b) {
    return std::tie(a.receiver, a.router_base, a.router_name, a.prefix, a.router_module,
                    a.prefix_specifier, a.prefix_imported, a.prefix_member) ==
           std::tie(b.receiver, b.router_base, b.router_name, b.prefix, b.router_module,
                    b.prefix_specifier, b.prefix_imported, b.prefix_member);
  };
  mounts.erase(std::unique(mounts.begin(), mounts.end(), same), mounts.end());
}

}  // namespace

std::vector<ImportBinding> read_import_bindings(std::string_view statement) {
  std::vector<ImportBinding> bindings;
  // An import without a ` from ` clause, such as `import './setup'`, binds no names and gives an
  // empty result.
  size_t from = statement.find(" from ");
  if (from == std::string_view::npos) return bindings;
  std::string specifier = clean_specifier(statement.substr(from + 6));
  std::string_view clause = trim_white_space(statement.substr(0, from));
  if (!clause.starts_with("import ")) return bindings;
  std::string_view rest = trim_white_space(clause.substr(7));

  // With no comma, find gives npos and the whole clause is tested. In `import A, * as B from
  // './m'` this is `A`, bound to "default", and the loop below then binds `B` to "*".
  std::string_view first = trim_white_space(rest.substr(0, rest.find(',')));
  if (!first.empty() && first.front() != '*' && first.front() != '{' && is_identifier(first)) {
    bindings.push_back({std::string(first), "default", specifier});
  }
  bool namespace_found = false;
  for_each_comma_piece(rest, [&](std::string_view piece) {
    if (namespace_found) return;
    piece = trim_white_space(piece);
    if (!piece.starts_with("* as ")) return;
    // Set before the name is checked, so the first `* as ` piece ends the search even if its name
    // is rejected.
    namespace_found = true;
    std::string_view name = trim_white_space(piece.substr(5));
    if (is_identifier(name)) bindings.push_back({std::string(name), "*", specifier});
  });
  // The whole statement is passed here, not the trimmed clause. The pairs come as local name
  // first, imported name second.
  for (auto& [local, imported] : parse_named_imports(statement)) {
    bindings.push_back({std::move(local), std::move(imported), specifier});
  }
  return bindings;
}

std::optional<ExportedName> split_export_alias(std::string_view entry) {
  auto split = split_alias(entry);
  if (!split) return std::nullopt;
  std::string_view exported = split->alias.value_or(split->name);
  if (!is_identifier(split->name) || !is_identifier(exported)) return std::nullopt;
  // The exported name comes first in the record: `a as b` gives (b, a), and a plain `a` gives (a,
  // a).
  return ExportedName{std::string(exported), std::string(split->name)};
}

std::optional<ReExport> split_import_alias(std::string_view entry, std::string_view specifier) {
  auto split = split_alias(entry);
  if (!split) return std::nullopt;
  std::string_view exported = split->alias.value_or(split->name);
  if (!is_identifier(split->name) || !is_identifier(exported)) return std::nullopt;
  return ReExport{std::string(specifier), std::string(exported), std::string(split->name)};
}

// `root`, `source` and `facts` must all belong to `text`, and the walk must have had constants,
// routes and use_calls switched on. `facts` is const, so a caller can go on using its
// registrations afterwards.
ModuleSummary module_summary_of(TSNode root, std::string_view text, const syntax::Source& source,
                                const walk::FileFacts& facts) {
  ImportBindingMap bindings;
  for (std::string_view statement : facts.import_statements) {
    for (ImportBinding& binding : read_import_bindings(statement)) {
      // If two imports bind the same local name, the later one replaces the earlier.
      bindings.insert_or_assign(
          binding.local_name,
          BoundImport{std::move(binding.imported_name), std::move(binding.module_specifier)});
    }
  }
  ModuleSummary summary;
  // Mounts are read twice: without import bindings to finish this file's own routes, and with them
  // for the summary, where other files have to be linked.
  std::vector<RouterMount> own_mounts =
      walk::mounts_of(root, facts.use_calls, source, {}, facts.constants);
  summary.routes = routes_detail::finish_routes(facts.registrations, own_mounts);
  summary.mounts = walk::mounts_of(root, facts.use_calls, source, bindings, facts.constants);
  sort_mounts(summary.mounts);
  summary.exports = scan_exports(text);
  summary.reexports = scan_reexports(text);
  summary.constants = facts.constants;
  return summary;
}

Result<ModuleSummary> parse_typescript_imports(std::string_view text, bool is_tsx,
                                               ParseDeadline deadline) {
  auto parsed = parsing_detail::parse_tree(is_tsx ? tree_sitter_tsx() : tree_sitter_typescript(),
                                           "TypeScript", text, deadline);
  if (!parsed) return fail(parsed.error());
  // The node points into the tree held by `parsed`, which must therefore outlive each use of
  // `root`.
  TSNode root = parsed->tree.root();
  syntax::Source source(text);
  // These are the facts module_summary_of reads; the other walk options keep their defaults.
  walk::Options options;
  options.declarations = walk::Options::Declarations::TypeScript;
  options.constants = true;
  options.routes = true;
  options.use_calls = true;
  walk::FileFacts facts = walk::walk_file(root, source, options);
  return module_summary_of(root, text, source, facts);
}

}  // namespace vy::typescript
