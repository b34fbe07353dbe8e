/*
 * Turns JavaScript, TypeScript or TSX source into a ParsedFile of symbols, relations and imports.
 * The public entry points pick a dialect and go through parse_dialect, which owns the syntax tree
 * while read_dialect works on it. read_dialect walks the tree once, then emits declarations first,
 * because the relations that follow are filtered by the names those loops record. Import aliases
 * are applied to route handlers and callees so that edges carry the exported name. The optional
 * module summary must be taken midway, before handlers are renamed and the registrations are moved
 * away.
 */
#include "core/parsing/typescript/parser.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "core/parsing/internal/common.h"
#include "core/parsing/internal/tree_parse.h"
#include "core/parsing/typescript/internal/client_calls.h"
#include "core/parsing/typescript/internal/declarations.h"
#include "core/parsing/typescript/internal/file_walk.h"
#include "core/parsing/typescript/internal/graphql_resolvers.h"
#include "core/parsing/typescript/internal/module_facts.h"
#include "core/parsing/typescript/internal/routes.h"
#include "core/parsing/typescript/internal/syntax.h"
#include "core/parsing/typescript/module_summary.h"
#include "core/support/never_destroyed.h"
#include "core/support/unicode.h"
#include "core/treesitter/languages.h"

namespace vy::typescript {

namespace {

using syntax::Kind;
using syntax::Source;

// The dialect picks the grammar and also the rules in read_dialect: require calls are read for
// JavaScript only; string constants, GraphQL resolvers and model decorators for the other two; JSX
// for JavaScript and Tsx.
enum class Dialect { JavaScript, TypeScript, Tsx };

const TSLanguage* language_of(Dialect dialect) {
  switch (dialect) {
    case Dialect::JavaScript:
      return tree_sitter_javascript();
    case Dialect::TypeScript:
      return tree_sitter_typescript();
    case Dialect::Tsx:
      return tree_sitter_tsx();
  }
  // The switch covers each enumerator, so this is reached only by a value outside the enum.
  return nullptr;
}

// `node` points into the syntax tree and is valid only as long as that tree; `name` is an owned
// copy.
struct Declaration {
  TSNode node;
  std::string name;
  bool has_jsx = false;  // contains_jsx of the declaration
};

// `aliases` maps a local name to the imported one: `import { load as fetchIt }` stores fetchIt ->
// load.
struct Captures {
  std::vector<std::string> imports;
  ImportAliasMap aliases;
  std::vector<Declaration> functions, variable_functions, classes, interfaces, enums;
};

// Order does not matter for a yes/no answer, so a forward cursor walk serves.
bool contains_jsx_below(TSNode node, const syntax::Grammar& grammar, syntax::ChildLister&) {
  // The loop below tests a node only after moving to it, so the starting node needs its own test.
  if (grammar.is_jsx(node)) return true;
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  bool found = false;
  // Counts the levels below the starting node. Siblings are tried only while it is above 0, so the
  // climb ends at that node. For a node with children a and b, where a has a child c, the order is
  // a, c, b, then back up to depth 0, which ends the walk.
  uint32_t depth = 0;
  while (!found) {
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      ++depth;
    } else {
      bool moved = false;
      while (depth > 0) {
        if (ts_tree_cursor_goto_next_sibling(&cursor)) {
          moved = true;
          break;
        }
        ts_tree_cursor_goto_parent(&cursor);
        --depth;
      }
      if (!moved) break;
    }
    found = grammar.is_jsx(ts_tree_cursor_current_node(&cursor));
  }
  // The cursor owns memory that must be released, so the loop leaves through `found` or a break
  // and never returns from inside.
  ts_tree_cursor_delete(&cursor);
  return found;
}

bool has_model_decorator_child(TSNode node, const syntax::Grammar& grammar, const Source& source) {
  syntax::ChildLister lister(node);
  for (TSNode child : lister.list(node)) {
    if (grammar.kind(child) != Kind::Decorator) continue;
    auto text = source.text_of(child);
    if (!text) continue;
    // A substring test, so decorators with arguments match too, as in `@Entity('users')`.
    if (text->find("@Entity") != std::string_view::npos ||
        text->find("@Table") != std::string_view::npos ||
        text->find("@Model") != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// The class's own decorators, and those written before `export` or `export default`, which the
// grammar gives to the export statement around the class.
bool has_model_decorator(TSNode class_node, const syntax::Grammar& grammar, const Source& source) {
  if (has_model_decorator_child(class_node, grammar, source)) return true;
  // A class at the root has a null parent. Other kinds of parent are not searched, so only an
  // export statement can lend its decorators to the class.
  TSNode parent = ts_node_parent(class_node);
  return !ts_node_is_null(parent) && std::string_view(ts_node_type(parent)) == "export_statement" &&
         has_model_decorator_child(parent, grammar, source);
}

// "x.d.ts" (or the ES and CommonJS modules' "x.d.mts", "x.d.cts"): a TypeScript declaration file,
// whose declarations are all ambient.
bool is_declaration_file(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  // The length test below needs the bare file name: `src/.d.ts` is longer than the suffix, but its
  // name `.d.ts` is not, so it does not count as a declaration file.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (std::string_view suffix : {".d.ts", ".d.mts", ".d.cts"}) {
    if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
  }
  return false;
}

// A name that is not valid UTF-8 gives nullopt, and read_dialect then does not treat the file as a
// route file. A path that ends in a separator gives an empty name.
std::optional<std::string> last_component(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!is_valid_utf8(name)) return std::nullopt;
  return std::string(name);
}

Result<parsing_detail::ParsedTree> parse_dialect_tree(std::string_view text, Dialect dialect,
                                                      ParseDeadline deadline) {
  bool js = dialect == Dialect::JavaScript;
  // The label goes into error messages, and TSX shares the TypeScript one.
  return parsing_detail::parse_tree(language_of(dialect), js ? "JavaScript" : "TypeScript", text,
                                    deadline);
}

// `root` is the tree of `text` in `dialect`'s grammar. With `summary`, the module summary is read
// from the same walk.
Result<ParsedFile> read_dialect(TSNode root, std::string_view text,
                                std::optional<std::string_view> path, Dialect dialect,
                                ModuleSummary* summary) {
  bool js = dialect == Dialect::JavaScript;
  // The declaration query's patterns are matched by the one file walk below (a query cursor over
  // the whole tree costs as much as all the walkers together); the grammar contract test compiles
  // the query against the pinned grammars, so no parse pays for compiling it.
  const syntax::Grammar& grammar = syntax::grammar_of(root);
  Source source(text);

  walk::Options options;
  options.declarations =
      js ? walk::Options::Declarations::JavaScript : walk::Options::Declarations::TypeScript;
  options.require_calls = js;
  options.heritage = true;
  options.constructors = true;
  options.call_pairs = true;
  options.constants = !js;
  options.client_calls = true;
  options.graphql = !js;
  options.routes = true;
  options.use_calls = true;
  // Without a path the file is taken as an ordinary source file.
  options.declaration_file = !js && path && is_declaration_file(*path);
  // Handlers are renamed through the braced imports, which the same walk reads first: import
  // statements sit at the top level, so route calls are read after the captures below are complete
  // only when they come later in the file; the aliases are therefore applied to the registrations
  // afterwards.
  walk::FileFacts facts = walk::walk_file(root, source, options);
  Captures captures;
  // The specifiers can be moved out here because module_summary_of reads `import_statements`
  // instead.
  captures.imports = std::move(facts.import_specifiers);
  for (std::string_view statement : facts.import_statements) {
    for (auto& [local, imported] : parse_named_imports(statement)) {
      // Only names in braces become aliases; default and namespace imports are not renamed. A
      // later binding of the same local name wins.
      captures.aliases.insert_or_assign(std::move(local), std::move(imported));
    }
  }
  // This moves the names out of `facts`, so its declaration lists must not be read for names
  // afterwards.
  auto to_declarations = [](std::vector<walk::NamedNode>& nodes) {
    std::vector<Declaration> out;
    out.reserve(nodes.size());
    for (auto& n : nodes) out.push_back({n.node, std::move(n.name), n.has_jsx});
    return out;
  };
  captures.functions = to_declarations(facts.functions);
  captures.variable_functions = to_declarations(facts.variable_functions);
  captures.classes = to_declarations(facts.classes);
  captures.interfaces = to_declarations(facts.interfaces);
  captures.enums = to_declarations(facts.enums);
  if (summary != nullptr) {
    // The summary names handlers as written (no import aliases), so it takes the registrations
    // before they are renamed below.
    *summary = module_summary_of(root, text, source, facts);
  }
  for (RouteRegistration& route : facts.registrations) {
    if (!route.handler) continue;
    // With `import { list as listUsers }`, a route handled by `listUsers` gets the handler `list`,
    // and that name is the one looked up in `callables` at the end.
    if (auto alias = captures.aliases.find(*route.handler); alias != captures.aliases.end()) {
      route.handler = alias->second;
    }
  }

  std::vector<std::string> imports = std::move(captures.imports);
  // A module that is both imported and required should appear once, so the two lists are merged,
  // sorted and deduplicated. The other dialects keep the list as the walk gave it.
  if (js) {
    imports.insert(imports.end(), facts.require_specifiers.begin(), facts.require_specifiers.end());
    std::sort(imports.begin(), imports.end());
    imports.erase(std::unique(imports.begin(), imports.end()), imports.end());
  }

  // In a route file the path comes from the file's location and the HTTP method from a function's
  // name. `route_path` can stay empty while `route_file` is true, which is why its use below has a
  // fallback.
  bool route_file = false;
  std::optional<std::string> route_path;
  if (path) {
    auto name = last_component(*path);
    if (name && (js ? (*name == "route.js" || *name == "route.jsx")
                    : (*name == "route.ts" || *name == "route.tsx"))) {
      route_file = true;
      route_path = app_route_path(*path);
    }
  }

  ParsedFile file;
  file.imports = std::move(imports);
  // One symbol per declaration (route files add endpoints, which may grow it once).
  file.symbols.reserve(captures.classes.size() + captures.interfaces.size() +
                       captures.enums.size() + captures.functions.size() +
                       captures.variable_functions.size());
  // These sets decide which relations are kept, so the declaration loops must run before the
  // relation loops. `callables` also records whether a name was stored as a function or a
  // component, since a relation has to give the same category as the symbol.
  std::unordered_set<std::string> type_names;
  std::unordered_set<std::string> function_names;
  std::unordered_map<std::string, SymbolCategory> callables;

  for (const Declaration& d : captures.classes) {
    // A model differs only in its node kind; its category stays Type, so relations treat it like
    // any other class.
    bool model = !js && has_model_decorator(d.node, grammar, source);
    file.symbols.push_back(
        {d.name, SymbolCategory::Type,
         NodeKind::named(model ? NodeKindTag::DbModel : NodeKindTag::Class, d.name),
         parsing_detail::node_span(d.node)});
    type_names.insert(d.name);
  }
  for (const Declaration& d : captures.interfaces) {
    file.symbols.push_back({d.name, SymbolCategory::Type,
                            NodeKind::named(NodeKindTag::Interface, d.name),
                            parsing_detail::node_span(d.node)});
    type_names.insert(d.name);
  }
  for (const Declaration& d : captures.enums) {
    file.symbols.push_back({d.name, SymbolCategory::Type,
                            NodeKind::named(NodeKindTag::Enum, d.name),
                            parsing_detail::node_span(d.node)});
    type_names.insert(d.name);
  }

  // JSX is looked for in TSX and JavaScript only; the file walk read where it occurs.
  bool test_jsx = dialect != Dialect::TypeScript;
  for (const Declaration& d : captures.functions) {
    bool component = test_jsx && d.has_jsx;
    SymbolCategory category = component ? SymbolCategory::UiComponent : SymbolCategory::Function;
    file.symbols.push_back(
        {d.name, category,
         NodeKind::named(component ? NodeKindTag::UiComponent : NodeKindTag::Function, d.name),
         parsing_detail::node_span(d.node)});
    function_names.insert(d.name);
    // If a name is declared twice, the last category wins, and variable functions come after
    // function declarations.
    callables.insert_or_assign(d.name, category);
    if (!route_file) continue;
    // The comparison ignores case, so `get` and `GET` both match. In a route file with the path
    // `/api/users`, a function `GET` gives the endpoint GET `/api/users` and a Contains edge from
    // it to the function.
    std::string method = ascii_uppercase(d.name);
    if (method != "GET" && method != "POST" && method != "PUT" && method != "PATCH" &&
        method != "DELETE") {
      continue;
    }
    NodeKind endpoint = NodeKind::api_endpoint(method, route_path.value_or("/api"), d.name);
    // The key must be taken before `endpoint` is moved into the symbol. The symbol gets a copy of
    // it, because the relation after it needs the key as well.
    std::string key = endpoint_key(endpoint);
    file.symbols.push_back(
        {key, SymbolCategory::Endpoint, std::move(endpoint), parsing_detail::node_span(d.node)});
    file.relations.push_back(
        {std::move(key), SymbolCategory::Endpoint, d.name, category, EdgeKind::Contains});
  }
  for (const Declaration& d : captures.variable_functions) {
    TSNode value = syntax::field(d.node, grammar.fields.value);
    // A declarator without a value node is stored as a plain function.
    bool component = test_jsx && !ts_node_is_null(value) && d.has_jsx;
    SymbolCategory category = component ? SymbolCategory::UiComponent : SymbolCategory::Function;
    file.symbols.push_back(
        {d.name, category,
         NodeKind::named(component ? NodeKindTag::UiComponent : NodeKindTag::Function, d.name),
         parsing_detail::node_span(d.node)});
    function_names.insert(d.name);
    callables.insert_or_assign(d.name, category);
  }

  for (const HeritageTriple& h : facts.heritage) {
    // Only the class must be declared in this file; the target is not checked, so a base type from
    // another module still gets its edge.
    if (type_names.contains(h.class_name)) {
      file.relations.push_back(
          {h.class_name, SymbolCategory::Type, h.target_name, SymbolCategory::Type, h.kind});
    }
  }
  for (const auto& [user, constructed] : facts.constructor_calls) {
    // Here both ends must be declared in this file, so constructing an imported class adds no
    // edge.
    if (function_names.contains(user) && type_names.contains(constructed)) {
      file.relations.push_back({user, SymbolCategory::Function, constructed, SymbolCategory::Type,
                                EdgeKind::Instantiates});
    }
  }
  for (const auto& [caller, raw_callee] : facts.call_pairs) {
    auto alias = captures.aliases.find(raw_callee);
    // The callee is resolved to its exported name and need not be declared here: when `f` calls
    // `fetchIt`, imported as `load as fetchIt`, the edge goes from f to load. The caller is
    // compared with the resolved name, so direct recursion adds no edge.
    const std::string& callee = alias != captures.aliases.end() ? alias->second : raw_callee;
    auto it = callables.find(caller);
    if (it != callables.end() && caller != callee) {
      file.relations.push_back(
          {caller, it->second, callee, SymbolCategory::Function, EdgeKind::References});
    }
  }
  for (const auto& [user, key] : facts.client_calls) {
    auto it = callables.find(user);
    // The caller must be a function of this file, but the endpoint need not be, as the key alone
    // names it.
    if (it != callables.end()) {
      file.relations.push_back(
          {user, it->second, key, SymbolCategory::Endpoint, EdgeKind::References});
    }
  }
  if (!js) {
    // Resolvers are put in order and deduplicated before they are emitted as symbols and
    // relations.
    graphql_detail::sort_and_dedupe(facts.graphql);
    emit_graphql_resolvers(facts.graphql, file);
  }

  // The walk does not collect constants for JavaScript, so a shared empty map stands in and both
  // cases can be bound by reference without a copy.
  static const NeverDestroyed<StringConstantMap> kNoConstants;
  const StringConstantMap& constants = js ? *kNoConstants : facts.constants;
  // No import bindings are passed, as for the summary's own routes.
  std::vector<RouterMount> mounts = walk::mounts_of(root, facts.use_calls, source, {}, constants);
  // The registrations are moved away here, so this has to be their last use, after the summary and
  // the renaming.
  for (const RouteRegistration& route :
       routes_detail::finish_routes(std::move(facts.registrations), mounts)) {
    NodeKind endpoint = NodeKind::api_endpoint(route.method, route.path, route.handler);
    std::string key = endpoint_key(endpoint);
    file.symbols.push_back(
        {key, SymbolCategory::Endpoint, std::move(endpoint),
         GraphSourceSpan{route.start.row, route.start.column, route.end.row, route.end.column}});
    if (!route.handler) continue;
    // The endpoint symbol is kept in either case; only the Contains edge depends on the handler
    // being declared in this file.
    auto it = callables.find(*route.handler);
    if (it != callables.end()) {
      file.relations.push_back(
          {key, SymbolCategory::Endpoint, *route.handler, it->second, EdgeKind::Contains});
    }
  }
  return file;
}

Result<ParsedFile> parse_dialect(std::string_view text, std::optional<std::string_view> path,
                                 Dialect dialect, ParseDeadline deadline, bool with_summary) {
  // `parsed` owns the tree, and the nodes used by read_dialect point into it, so it must stay
  // alive until that call returns.
  auto parsed = parse_dialect_tree(text, dialect, deadline);
  if (!parsed) return fail(parsed.error());
  if (!with_summary) return read_dialect(parsed->tree.root(), text, path, dialect, nullptr);
  ModuleSummary summary;
  Result<ParsedFile> file = read_dialect(parsed->tree.root(), text, path, dialect, &summary);
  // The summary is attached only on success; on failure the error is returned and the summary is
  // dropped.
  if (file) file->module_summary = std::move(summary);
  return file;
}

}  // namespace

Result<ParsedFile> parse_typescript(std::string_view text, std::optional<std::string_view> path,
                                    bool tsx, ParseDeadline deadline) {
  return parse_dialect(text, path, tsx ? Dialect::Tsx : Dialect::TypeScript, deadline, false);
}

Result<ParsedFile> parse_typescript_module(std::string_view text,
                                           std::optional<std::string_view> path, bool tsx,
                                           ParseDeadline deadline) {
  return parse_dialect(text, path, tsx ? Dialect::Tsx : Dialect::TypeScript, deadline, true);
}

Result<ParsedFile> parse_javascript(std::string_view text, std::optional<std::string_view> path,
                                    ParseDeadline deadline) {
  // JavaScript files never get a module summary.
  return parse_dialect(text, path, Dialect::JavaScript, deadline, false);
}

bool contains_jsx(TSNode node) {
  syntax::ChildLister lister(node);
  return contains_jsx_below(node, syntax::grammar_of(node), lister);
}

}  // namespace vy::typescript
