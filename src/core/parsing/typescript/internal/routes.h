#pragma once
// Server route registrations (app.get('/x', handler)) and router mounts (app.use('/api', router))
// of one JavaScript, TypeScript or TSX file, with the mount prefixes of the same file applied to
// the routes.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "core/code_model/module_summary.h"
#include "core/parsing/typescript/internal/declarations.h"
#include "core/parsing/typescript/internal/expression_walkers.h"
#include "core/parsing/typescript/internal/syntax.h"

namespace vy::typescript {

// Local name to imported name, from the file's braced import lists.
using ImportAliasMap = std::unordered_map<std::string, std::string>;
// A mount receiver or router base to its full prefixes.
using PrefixTable = std::unordered_map<std::string, std::vector<std::string>>;

std::optional<RouterMount> router_mount_of_call(TSNode root, TSNode node,
                                                const syntax::Source& source,
                                                const ImportBindingMap& bindings,
                                                const StringConstantMap& constants);

// A prefix joined with a route path ("api" + "//users/" gives "/api/users/"); none unless the path
// begins with "/".
std::optional<std::string> join_route_paths(std::string_view prefix, std::string_view path);

std::optional<std::string> route_handler_name(TSNode node, const syntax::Source& source);
std::optional<std::string> call_receiver_name(TSNode function, const syntax::Source& source);

// (router name, router module) of a mounted router reference.
std::pair<std::string, std::optional<std::string>> name_mounted_router(
    const RouterReference& router, const BoundImport* binding);

// Every full prefix of each mount receiver and router base, joined through the mounts of one file.
// A router mounted (directly or through others) under itself stops extending at the first repeat,
// so the table stays finite.
PrefixTable propagate_mount_prefixes(const std::vector<RouterMount>& mounts);

void apply_mount_prefixes(std::vector<RouteRegistration>& routes, const PrefixTable& prefixes);

namespace routes_detail {
// The registration of one call expression before prefixes are applied; none when it is not a route.
// `function` and `arguments` are the call's fields (null when missing); `declaration` is the
// enclosing declaration name of the call (for inline handlers).
std::optional<RouteRegistration> route_of_call(TSNode call, TSNode function, TSNode arguments,
                                               const syntax::Source& source,
                                               const ImportAliasMap& aliases,
                                               std::optional<std::string_view> declaration);
// Whether a call's callee (its `function` field, null when missing) ends with ".use" (only those
// can mount a router).
bool is_use_call(TSNode function, const syntax::Source& source);
// Steps after the walk: prefixes of the same file's mounts applied, sorted, duplicates dropped.
std::vector<RouteRegistration> finish_routes(std::vector<RouteRegistration> routes,
                                             const std::vector<RouterMount>& mounts);
// Whether the callee text of a call, with spaces removed, ends with `suffix` (compared from the
// end, so a long chain costs nothing).
bool callee_ends_with(TSNode function, const syntax::Source& source, std::string_view suffix);
}  // namespace routes_detail

}  // namespace vy::typescript
