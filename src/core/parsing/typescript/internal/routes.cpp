/*
 * Turns the calls of one file into route records and router mounts, then joins the two into full
 * paths. During a walk, route_of_call and router_mount_of_call look at a single call node and give
 * nothing when it does not fit. Once all calls are collected, finish_routes has
 * propagate_mount_prefixes chain the mounts into full prefixes, and apply_mount_prefixes puts them
 * on the routes. A route meets its mounts through a name alone: its receiver is looked up among
 * the mounts' receivers and router bases, with no regard to scope.
 */
#include "core/parsing/typescript/internal/routes.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <unordered_set>

#include "core/parsing/internal/common.h"
#include "core/support/never_destroyed.h"
#include "core/support/unicode.h"

namespace vy::typescript {

namespace {

using syntax::Kind;
using syntax::Source;

// A prefix list longer than this only arises from routers mounted in cycles; further joins are
// dropped.
constexpr size_t kMaxPrefixesPerRouter = 1024;

// Lists through a cursor, because fetching children by index makes tree-sitter search from the
// first child again for each index. Unnamed nodes such as parentheses and commas are left out, so
// for an argument list the positions in the result are argument positions.
std::vector<TSNode> named_children(TSNode node) {
  std::vector<TSNode> out;
  uint32_t count = ts_node_named_child_count(node);
  out.reserve(count);
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      TSNode child = ts_tree_cursor_current_node(&cursor);
      if (ts_node_is_named(child)) out.push_back(child);
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  ts_tree_cursor_delete(&cursor);
  return out;
}

// Row and column stay zero-based as tree-sitter gives them, and the column counts bytes, not
// characters.
SourcePoint point(TSPoint p) {
  return SourcePoint{p.row, p.column};
}

// `declaration` is the enclosing declaration name of the node when the caller knows it; else it is
// looked up by climbing.
std::optional<std::string> handler_name(TSNode node, const Source& source,
                                        const std::optional<std::string_view>* declaration,
                                        int depth) {
  // The Object case recurses into the value of a "handler" key, so this limit bounds the work on
  // deeply nested option objects.
  if (depth > kMaxAliasDepth) return std::nullopt;
  const syntax::Grammar& grammar = syntax::grammar_of(node);
  switch (grammar.kind(node)) {
    case Kind::Identifier:
    case Kind::PropertyIdentifier:
    case Kind::ShorthandPropertyIdentifier: {
      auto text = source.trimmed_text_of(node);
      if (!text || text->empty()) return std::nullopt;
      return std::string(*text);
    }
    case Kind::MemberExpression: {
      TSNode property = syntax::field(node, grammar.fields.property);
      if (ts_node_is_null(property)) return std::nullopt;
      return property_key_name(property, source);
    }
    case Kind::FunctionExpression:
    case Kind::ArrowFunction:
      // `declaration` has three states: a null pointer means the caller does not know and the tree
      // is climbed, a pointer to an empty optional means it is known that nothing encloses the
      // function, and otherwise the name is used. Passing a null pointer in place of an empty
      // optional would bring the climb back.
      if (declaration) {
        return *declaration ? std::optional<std::string>(std::string(**declaration)) : std::nullopt;
      }
      return enclosing_declaration_name(node, source);
    case Kind::Object: {
      // Each recursion level owns its lister, since list() overwrites the vector that the loop is
      // reading.
      syntax::ChildLister lister(node);
      for (TSNode child : lister.list(node)) {
        if (grammar.kind(child) != Kind::Pair) continue;
        TSNode key = syntax::field(child, grammar.fields.key);
        // For { schema: s, handler: show } the first pair is passed over and the second gives
        // "show". The first "handler" pair decides: if its value has no name, later pairs are not
        // tried.
        if (ts_node_is_null(key) || property_key_name(key, source) != "handler") continue;
        TSNode value = syntax::field(child, grammar.fields.value);
        if (ts_node_is_null(value)) return std::nullopt;
        return handler_name(value, source, declaration, depth + 1);
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

namespace routes_detail {

// Both strings are read backwards, and spaces in the callee are stepped over before each
// comparison. For "app . get" and ".get" the characters t, e, g match, the space is skipped, and
// the dot matches. Only the space character is skipped between matched characters; a line break
// there makes the test fail.
bool callee_ends_with(TSNode function, const Source& source, std::string_view suffix) {
  auto text = source.text_of(function);
  if (!text) return false;
  std::string_view callee = trim_white_space(*text);
  size_t i = callee.size();
  size_t j = suffix.size();
  while (j > 0) {
    while (i > 0 && callee[i - 1] == ' ') --i;
    if (i == 0 || callee[i - 1] != suffix[j - 1]) return false;
    --i;
    --j;
  }
  return true;
}

bool is_use_call(TSNode function, const Source& source) {
  return !ts_node_is_null(function) && callee_ends_with(function, source, ".use");
}

std::optional<RouteRegistration> route_of_call(TSNode call, TSNode function, TSNode arguments,
                                               const Source& source, const ImportAliasMap& aliases,
                                               std::optional<std::string_view> declaration) {
  // The leading dot keeps a plain call such as budget() from matching ".get". No suffix here is
  // the end of another, so the order of the table does not affect the result.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kMethods = {{
      {".get", "GET"},
      {".post", "POST"},
      {".put", "PUT"},
      {".delete", "DELETE"},
      {".patch", "PATCH"},
      {".options", "OPTIONS"},
      {".head", "HEAD"},
  }};
  if (ts_node_is_null(function) || !source.text_of(function)) return std::nullopt;
  std::optional<std::string_view> method;
  for (const auto& [suffix, upper] : kMethods) {
    if (callee_ends_with(function, source, suffix)) {
      method = upper;
      break;
    }
  }
  if (!method) return std::nullopt;
  if (ts_node_is_null(arguments)) return std::nullopt;
  std::vector<TSNode> args = named_children(arguments);
  if (args.empty()) return std::nullopt;
  const std::string* path = source.first_literal(args.front());
  // The leading slash is what separates a route from other calls with the same method names:
  // cache.get('user') stops here, app.get('/user', show) goes on.
  if (path == nullptr || path->empty() || path->front() != '/') return std::nullopt;

  RouteRegistration route;
  route.method = std::string(*method);
  route.path = *path;
  route.receiver = call_receiver_name(function, source);
  // Runs from the last argument down to index 1, as index 0 is the path. In app.get('/x', auth,
  // show) the handler is "show"; in app.get('/x', auth, wrap(show)) the call expression has no
  // name, so the search falls back to "auth". A route without a nameable argument is still
  // returned, with its handler unset.
  for (size_t i = args.size(); i-- > 1;) {
    if (auto name = handler_name(args[i], source, &declaration, 0)) {
      auto alias = aliases.find(*name);
      // With import { show as s }, a handler written as s is recorded as "show", the name under
      // which the other module exports it.
      route.handler = alias != aliases.end() ? alias->second : *name;
      break;
    }
  }
  route.start = point(ts_node_start_point(call));
  route.end = point(ts_node_end_point(call));
  return route;
}

// Prefixes have to be applied before sorting, because the path is part of both the sort key and
// the duplicate test. The stable sort keeps equal records in their incoming order, so std::unique
// retains the first one met and with it that call's position.
std::vector<RouteRegistration> finish_routes(std::vector<RouteRegistration> routes,
                                             const std::vector<RouterMount>& mounts) {
  apply_mount_prefixes(routes, propagate_mount_prefixes(mounts));
  std::stable_sort(
      routes.begin(), routes.end(), [](const RouteRegistration& a, const RouteRegistration& b) {
        return std::tie(a.method, a.path, a.handler) < std::tie(b.method, b.path, b.handler);
      });
  auto same = [](const RouteRegistration& a, const RouteRegistration& b) {
    return a.method == b.method && a.path == b.path && a.handler == b.handler;
  };
  routes.erase(std::unique(routes.begin(), routes.end(), same), routes.end());
  return routes;
}

}  // namespace routes_detail

// `function` must not be null, as its grammar is read before anything else. For app.get the result
// is "app"; for a longer object such as this.app.get the object text is not an identifier, so
// there is no receiver and no mount prefix can be matched.
std::optional<std::string> call_receiver_name(TSNode function, const Source& source) {
  const syntax::Grammar& grammar = syntax::grammar_of(function);
  if (grammar.kind(function) != Kind::MemberExpression) return std::nullopt;
  TSNode object = syntax::field(function, grammar.fields.object);
  if (ts_node_is_null(object)) return std::nullopt;
  auto text = source.trimmed_text_of(object);
  if (!text || !is_identifier(*text)) return std::nullopt;
  return std::string(*text);
}

std::optional<std::string> route_handler_name(TSNode node, const Source& source) {
  return handler_name(node, source, nullptr, 0);
}

// Trailing slashes of the prefix are dropped and leading ones of the path are merged into one,
// while the path's own trailing slash stays. An empty or "/" prefix adds nothing, and a "/" path
// adds nothing to a prefix: "/api/" with "/" gives "/api", and "/" with "/" leaves the result
// empty, which becomes "/" at the end.
std::optional<std::string> join_route_paths(std::string_view prefix, std::string_view path) {
  prefix = trim_white_space(prefix);
  path = trim_white_space(path);
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::string result;
  if (!prefix.empty() && prefix != "/") {
    size_t first = prefix.find_first_not_of('/');
    size_t last = prefix.find_last_not_of('/');
    result = "/";
    if (first != std::string_view::npos) result += prefix.substr(first, last - first + 1);
  }
  if (path != "/") {
    size_t first = path.find_first_not_of('/');
    result += "/";
    if (first != std::string_view::npos) result += path.substr(first);
  }
  return result.empty() ? std::string("/") : result;
}

std::pair<std::string, std::optional<std::string>> name_mounted_router(
    const RouterReference& router, const BoundImport* binding) {
  if (binding == nullptr) return {router.name, std::nullopt};
  // An imported name of "*" stands for a whole module and names no single router, so the name from
  // the reference is kept. Otherwise the exported name replaces the local one: import { users as u
  // } gives "users".
  std::string name = binding->imported_name == "*" ? router.name : binding->imported_name;
  return {std::move(name), binding->module_specifier};
}

std::optional<RouterMount> router_mount_of_call(TSNode root, TSNode node, const Source& source,
                                                const ImportBindingMap& bindings,
                                                const StringConstantMap& constants) {
  const syntax::Grammar& grammar = syntax::grammar_of(node);
  TSNode function = syntax::field(node, grammar.fields.function);
  if (ts_node_is_null(function) || !source.text_of(function)) return std::nullopt;
  if (!routes_detail::callee_ends_with(function, source, ".use")) return std::nullopt;
  auto receiver = call_receiver_name(function, source);
  if (!receiver) return std::nullopt;
  TSNode arguments = syntax::field(node, grammar.fields.arguments);
  if (ts_node_is_null(arguments)) return std::nullopt;
  std::vector<TSNode> args = named_children(arguments);
  if (args.empty()) return std::nullopt;

  RouterMount mount;
  mount.receiver = std::move(*receiver);
  auto prefix = resolve_path_argument(root, args.front(), source, constants);
  // A prefix that is known here must begin with a slash. If it does not resolve to text, or
  // resolves to empty text, the argument has to be a reference to an import, which is stored as
  // specifier, name and member instead of a prefix; anything else is not a mount.
  if (prefix && !prefix->empty()) {
    if (prefix->front() != '/') return std::nullopt;
    mount.prefix = std::move(*prefix);
  } else {
    auto reference = import_reference_of(root, args.front(), source, bindings);
    if (!reference) return std::nullopt;
    mount.prefix_specifier = std::move(reference->specifier);
    mount.prefix_imported = std::move(reference->imported);
    mount.prefix_member = std::move(reference->member);
  }
  std::optional<RouterReference> router;
  // Starts after the prefix and stops at the first argument that router_reference accepts. A call
  // with a single argument, such as app.use(router), therefore never yields a mount.
  for (size_t i = 1; i < args.size() && !router; ++i) router = router_reference(args[i], source);
  if (!router) return std::nullopt;
  // The base keeps the local name, which propagate_mount_prefixes needs to match receivers in this
  // file; router_name and router_module describe the same router as its module exports it.
  mount.router_base = router->base;
  auto binding = bindings.find(router->base);
  auto [name, module] =
      name_mounted_router(*router, binding == bindings.end() ? nullptr : &binding->second);
  mount.router_name = std::move(name);
  mount.router_module = std::move(module);
  mount.start = point(ts_node_start_point(node));
  mount.end = point(ts_node_end_point(node));
  return mount;
}

PrefixTable propagate_mount_prefixes(const std::vector<RouterMount>& mounts) {
  // Each prefix remembers the routers it was joined through; it is never extended into one of them
  // again, so a router mounted (directly or through others) under itself stops there. Without
  // cycles no prefix would pass a router twice, so the result is that of plain propagation.
  struct Prefix {
    std::string text;
    std::vector<std::string_view> passed;
  };
  struct Entry {
    std::vector<Prefix> prefixes;
    std::unordered_set<std::string> texts;
  };
  // The keys here and the names in `passed` are views into `mounts`, which must stay unchanged
  // until the result has copied them.
  std::unordered_map<std::string_view, Entry> table;
  for (const RouterMount& mount : mounts) {
    auto [it, inserted] = table.try_emplace(mount.receiver);
    // A receiver starts with the empty prefix, as it may be the top of a chain. A router that is
    // only ever mounted gets no such entry, so its list holds nothing but joined mount paths.
    if (inserted) {
      it->second.prefixes.push_back({"", {mount.receiver}});
      it->second.texts.insert("");
    }
  }
  bool added = true;
  // Repeats until a pass adds nothing, because mounts may be listed in any order. With
  // v1.use('/users', users) before app.use('/api', v1), the first pass gives users "/users" and
  // then v1 "/api"; the second gives users "/api/users"; the third adds nothing and ends the loop.
  while (added) {
    added = false;
    for (const RouterMount& mount : mounts) {
      std::vector<Prefix> copy = table[mount.receiver].prefixes;
      Entry& base = table[mount.router_base];
      for (const Prefix& prefix : copy) {
        if (base.prefixes.size() >= kMaxPrefixesPerRouter) break;
        if (std::find(prefix.passed.begin(), prefix.passed.end(), mount.router_base) !=
            prefix.passed.end()) {
          continue;
        }
        auto joined = join_route_paths(prefix.text, mount.prefix);
        // join_route_paths refuses an empty mount prefix, so a mount whose prefix is an import
        // reference extends nothing here. A text already present is not added again, even when
        // reached through other routers, which also keeps `added` from being set without progress.
        if (!joined || !base.texts.insert(*joined).second) continue;
        std::vector<std::string_view> passed = prefix.passed;
        passed.push_back(mount.router_base);
        base.prefixes.push_back({std::move(*joined), std::move(passed)});
        added = true;
      }
    }
  }
  PrefixTable result;
  for (auto& [name, entry] : table) {
    std::vector<std::string>& list = result[std::string(name)];
    for (Prefix& prefix : entry.prefixes) list.push_back(std::move(prefix.text));
    // Sorted because apply_mount_prefixes takes the first usable prefix; the choice then does not
    // hang on the order in which prefixes were found.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return result;
}

void apply_mount_prefixes(std::vector<RouteRegistration>& routes, const PrefixTable& prefixes) {
  // A route with no receiver, or with one missing from the table, is joined with a single empty
  // prefix, so its path still gets the same slash clean-up: "//x" becomes "/x".
  static const NeverDestroyed<std::vector<std::string>> kEmpty(1, std::string());
  for (RouteRegistration& route : routes) {
    const std::vector<std::string>* candidates = &*kEmpty;
    if (route.receiver) {
      if (auto it = prefixes.find(*route.receiver); it != prefixes.end()) candidates = &it->second;
    }
    // One prefix at most is applied and routes are not multiplied. Whether a join succeeds depends
    // on the path alone, so in effect the first prefix of the sorted list is used. A router found
    // in the table with an empty list leaves the path untouched.
    for (const std::string& prefix : *candidates) {
      if (auto joined = join_route_paths(prefix, route.path)) {
        route.path = std::move(*joined);
        break;
      }
    }
  }
}

}  // namespace vy::typescript
