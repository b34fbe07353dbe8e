#include "core/parsing/typescript/internal/file_walk.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <tuple>
#include <unordered_map>

#include "core/parsing/internal/common.h"
#include "core/parsing/typescript/internal/client_calls.h"
#include "core/support/never_destroyed.h"
#include "core/support/unicode.h"
#include "core/treesitter/tree_walk.h"

namespace vy::typescript::walk {

namespace {

using syntax::Kind;
using syntax::Source;

std::optional<std::string_view> name_of(TSNode node, const syntax::Grammar& grammar,
                                        const Source& source) {
  TSNode name = syntax::field(node, grammar.fields.name);
  if (ts_node_is_null(name)) return std::nullopt;
  return source.text_of(name);
}

void read_heritage(TSNode class_node, std::string_view class_name, const syntax::Grammar& grammar,
                   const Source& source, std::vector<HeritageTriple>& out) {
  syntax::ChildLister lister(class_node);
  std::vector<TSNode> class_children;
  lister.list_into(class_node, class_children);
  for (TSNode heritage : class_children) {
    if (grammar.kind(heritage) != Kind::ClassHeritage) continue;
    std::vector<TSNode> clauses;
    lister.list_into(heritage, clauses);
    for (TSNode clause : clauses) {
      Kind kind = grammar.kind(clause);
      if (kind == Kind::ExtendsClause) {
        auto names = collect_heritage_names(clause, source);
        if (!names.empty())
          out.push_back({std::string(class_name), names.front(), EdgeKind::Inherits});
      } else if (kind == Kind::ImplementsClause) {
        for (std::string& name : collect_heritage_names(clause, source)) {
          out.push_back({std::string(class_name), std::move(name), EdgeKind::Implements});
        }
      }
    }
  }
}

// References between constants resolve in passes over the list in order; a name takes the value of
// the first reference (in list order) whose target already had a value when the pass reached it.
// Instead of repeating passes, each name's resolution time (pass, position) is computed
// shortest-path style; the result is the same, in n log n.
void resolve_references(StringConstantMap& constants, const std::vector<NamePair>& references) {
  using Time = std::pair<size_t, size_t>;  // (pass, position in the list)
  std::unordered_map<std::string_view, std::vector<size_t>> by_target;
  for (size_t i = 0; i < references.size(); ++i) by_target[references[i].second].push_back(i);
  std::unordered_map<std::string_view, Time> resolved_at;
  std::unordered_map<std::string_view, size_t>
      chosen;  // name -> reference index that gives its value
  using Item = std::tuple<Time, std::string_view>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  for (const auto& [name, value] : constants) {
    resolved_at[name] = {0, 0};
    queue.emplace(Time{0, 0}, name);
  }
  std::unordered_set<std::string_view> done;
  while (!queue.empty()) {
    auto [time, name] = queue.top();
    queue.pop();
    if (!done.insert(name).second) continue;
    auto it = by_target.find(name);
    if (it == by_target.end()) continue;
    for (size_t index : it->second) {
      std::string_view source_name = references[index].first;
      if (constants.contains(std::string(source_name))) continue;  // already a literal value
      // Literal values exist before the first pass; a name resolved in pass p at position q is seen
      // by references after q in the same pass, by the others in the next pass.
      size_t pass = time.first == 0 ? 1 : (time.second < index ? time.first : time.first + 1);
      Time candidate{pass, index};
      auto [slot, inserted] = resolved_at.try_emplace(source_name, candidate);
      if (!inserted && !(candidate < slot->second)) continue;
      slot->second = candidate;
      chosen[source_name] = index;
      queue.emplace(candidate, source_name);
    }
  }
  // Values in resolution order, so every target is final before it is copied.
  std::vector<std::pair<Time, std::string_view>> order;
  for (const auto& [name, index] : chosen) order.emplace_back(resolved_at[name], name);
  std::sort(order.begin(), order.end());
  for (const auto& [time, name] : order) {
    const NamePair& reference = references[chosen[name]];
    auto target = constants.find(reference.second);
    if (target != constants.end()) constants.emplace(std::string(name), target->second);
  }
}

void read_constant(TSNode declarator, const syntax::Grammar& grammar, const Source& source,
                   StringConstantMap& constants, std::vector<NamePair>& references) {
  auto name_text = name_of(declarator, grammar, source);
  if (!name_text) return;
  std::string_view name = trim_white_space(*name_text);
  if (!is_identifier(name)) return;
  TSNode value = syntax::field(declarator, grammar.fields.value);
  if (ts_node_is_null(value)) return;
  if (grammar.kind(value) == Kind::Object) {
    collect_object_constants(value, name, constants, references, source);
    return;
  }
  if (const std::string* literal = source.first_literal(value)) {
    constants.insert_or_assign(std::string(name), *literal);
  } else if (auto reference = constant_reference(value, source)) {
    references.emplace_back(std::string(name), std::move(*reference));
  }
}

}  // namespace

size_t NamePairHash::operator()(const NamePair& pair) const {
  size_t a = std::hash<std::string>{}(pair.first);
  size_t b = std::hash<std::string>{}(pair.second);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

namespace {

// The walkers' order is depth-first with later siblings first. The walk below runs forward with one
// tree cursor (listing children per node costs more than the walkers themselves) and gives each
// fact the key of that order: the later end first, then the earlier start, then the shallower node,
// which is the reversed pre-order for every pair of nodes (an ancestor first, otherwise the later
// subtree first).
struct OrderKey {
  uint32_t end = 0;
  uint32_t start = 0;
  uint32_t depth = 0;
  friend bool operator<(const OrderKey& a, const OrderKey& b) {
    if (a.end != b.end) return a.end > b.end;
    if (a.start != b.start) return a.start < b.start;
    return a.depth < b.depth;
  }
};

template <class T>
void sort_by_key(std::vector<std::pair<OrderKey, T>>& keyed, std::vector<T>& out) {
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  out.reserve(out.size() + keyed.size());
  for (auto& [key, value] : keyed) out.push_back(std::move(value));
}

std::string import_specifier(std::string_view text) {
  text = trim_white_space(text);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  while (!text.empty() && text.front() == '\'') text.remove_prefix(1);
  while (!text.empty() && text.back() == '\'') text.remove_suffix(1);
  return std::string(text);
}

// A declarator without a value whose type annotation is a function type, as "declare const f: (x:
// number) => void" states a function.
bool declares_function_type(TSNode declarator, const syntax::Grammar& grammar) {
  TSNode annotation = syntax::field(declarator, grammar.fields.type);
  if (ts_node_is_null(annotation)) return false;
  for (uint32_t i = 0, n = ts_node_named_child_count(annotation); i < n; ++i) {
    if (grammar.kind(ts_node_named_child(annotation, i)) == Kind::FunctionType) return true;
  }
  return false;
}

// What the dialect's declaration query would capture at this node (the forward walk meets nodes in
// the order the query cursor yields its matches). In an ambient context ("declare", a declaration
// file) the forms without bodies count as their plain forms: function signatures as functions,
// declarators typed as functions as variable functions; abstract classes count everywhere.
// The functions and variable functions whose subtree holds JSX: each captured one is an owner whose
// parent is the nearest owner around it, and a JSX node marks its owner and every owner above.
class JsxOwners {
 public:
  static constexpr int32_t kNone = -1;
  int32_t add(int32_t parent, std::vector<NamedNode>& list) {
    owners_.push_back({parent, &list, list.size() - 1, false});
    return static_cast<int32_t>(owners_.size() - 1);
  }
  void mark(int32_t owner) {
    for (; owner != kNone && !owners_[owner].has_jsx; owner = owners_[owner].parent)
      owners_[owner].has_jsx = true;
  }
  // Into the declarations, once their lists are complete.
  void apply() const {
    for (const Owner& owner : owners_) (*owner.list)[owner.index].has_jsx = owner.has_jsx;
  }

 private:
  struct Owner {
    int32_t parent;
    std::vector<NamedNode>* list;
    size_t index;
    bool has_jsx;
  };
  std::vector<Owner> owners_;
};

// The name and value fields of a declaration node, looked up once for all who read them (null
// where the node's kind has none the walk reads).
struct DeclarationFields {
  TSNode name{};
  TSNode value{};
};

DeclarationFields declaration_fields(TSNode node, Kind kind, const syntax::Grammar& grammar) {
  DeclarationFields fields;
  switch (kind) {
    case Kind::VariableDeclarator:
      fields.value = syntax::field(node, grammar.fields.value);
      [[fallthrough]];
    case Kind::FunctionDeclaration:
    case Kind::FunctionSignature:
    case Kind::ClassDeclaration:
    case Kind::AbstractClassDeclaration:
    case Kind::InterfaceDeclaration:
    case Kind::EnumDeclaration:
      fields.name = syntax::field(node, grammar.fields.name);
      break;
    default:
      break;
  }
  return fields;
}

void capture_declaration(TSNode node, Kind kind, const DeclarationFields& fields, bool ambient,
                         const syntax::Grammar& grammar, const Source& source,
                         const Options& options, syntax::ChildLister& lister, FileFacts& facts,
                         JsxOwners& jsx, int32_t& jsx_owner) {
  bool js = options.declarations == Options::Declarations::JavaScript;
  auto named = [&](Kind name_kind, std::vector<NamedNode>& list) {
    TSNode name = fields.name;
    if (ts_node_is_null(name) || grammar.kind(name) != name_kind) return false;
    auto text = source.text_of(name);
    if (!text) return false;
    list.push_back({node, std::string(*text)});
    if (&list == &facts.functions || &list == &facts.variable_functions)
      jsx_owner = jsx.add(jsx_owner, list);
    return true;
  };
  switch (kind) {
    case Kind::ImportStatement: {
      for (TSNode child : lister.list(node)) {
        if (grammar.kind(child) != Kind::String || !ts_node_is_named(child)) continue;
        if (auto text = source.text_of(child))
          facts.import_specifiers.push_back(import_specifier(*text));
        if (auto statement = source.text_of(node)) facts.import_statements.push_back(*statement);
      }
      break;
    }
    case Kind::FunctionDeclaration:
      named(Kind::Identifier, facts.functions);
      break;
    case Kind::FunctionSignature:
      if (!js && ambient) named(Kind::Identifier, facts.functions);
      break;
    case Kind::VariableDeclarator: {
      TSNode value = fields.value;
      if (ts_node_is_null(value)) {
        if (!js && ambient && declares_function_type(node, grammar))
          named(Kind::Identifier, facts.variable_functions);
        break;
      }
      Kind value_kind = grammar.kind(value);
      bool callable =
          value_kind == Kind::ArrowFunction || (js && value_kind == Kind::FunctionExpression);
      if (callable) named(Kind::Identifier, facts.variable_functions);
      break;
    }
    case Kind::ClassDeclaration:
      named(js ? Kind::Identifier : Kind::TypeIdentifier, facts.classes);
      break;
    case Kind::AbstractClassDeclaration:
      if (!js) named(Kind::TypeIdentifier, facts.classes);
      break;
    case Kind::InterfaceDeclaration:
      if (!js) named(Kind::TypeIdentifier, facts.interfaces);
      break;
    case Kind::EnumDeclaration:
      if (!js) named(Kind::Identifier, facts.enums);
      break;
    default:
      break;
  }
}

struct Scope {
  std::optional<std::string_view> declaration = std::nullopt;
  std::optional<std::string_view> function = std::nullopt;
  bool below_unnamed_class = false;
  bool ambient = false;
  int32_t jsx_owner = JsxOwners::kNone;
};

}  // namespace

FileFacts walk_file(TSNode root, const Source& source, const Options& options) {
  FileFacts facts;
  const syntax::Grammar& grammar = syntax::grammar_of(root);
  syntax::ChildLister lister(root);
  static const NeverDestroyed<ImportAliasMap> kNoAliases;
  const ImportAliasMap& aliases = options.aliases ? *options.aliases : *kNoAliases;

  std::vector<std::pair<OrderKey, HeritageTriple>> heritage;
  std::vector<std::pair<OrderKey, NamePair>> constructors;
  std::vector<std::pair<OrderKey, RouteRegistration>> registrations;
  std::vector<std::pair<OrderKey, TSNode>> use_calls;
  std::vector<std::pair<OrderKey, TSNode>>
      declarators;  // constants are read in walk order afterwards
  std::vector<std::pair<OrderKey, std::vector<GraphqlResolverField>>> graphql;

  JsxOwners jsx;
  std::vector<Scope> scopes;  // by depth: the scope of the node last visited at that depth
  // Leaves matter only where the walk acts on the node itself; the others are read through their
  // parents' fields.
  ts::TreeWalk walk(root, grammar.walked_leaves);
  while (true) {
    const TSNode node = walk.node();
    const uint32_t depth = walk.depth();
    // The node's scope starts as its parent's, in the slot of its depth.
    if (scopes.size() <= depth) scopes.resize(depth + 1);
    Scope& scope = scopes[depth];
    scope = depth == 0 ? Scope{.ambient = options.declaration_file} : scopes[depth - 1];
    const syntax::KindInfo& info = grammar.info(walk.symbol());
    const Kind kind = info.kind;
    if (kind == Kind::AmbientDeclaration) scope.ambient = true;
    auto key = [&] { return OrderKey{ts_node_end_byte(node), ts_node_start_byte(node), depth}; };
    const DeclarationFields fields = declaration_fields(node, kind, grammar);
    auto declared_name = [&]() -> std::optional<std::string_view> {
      if (ts_node_is_null(fields.name)) return std::nullopt;
      return source.text_of(fields.name);
    };

    if (options.declarations != Options::Declarations::None)
      capture_declaration(node, kind, fields, scope.ambient, grammar, source, options, lister,
                          facts, jsx, scope.jsx_owner);
    if (info.jsx) jsx.mark(scope.jsx_owner);

    switch (kind) {
      case Kind::VariableDeclarator: {
        scope.declaration = declared_name();
        TSNode value = fields.value;
        Kind value_kind = ts_node_is_null(value) ? Kind::Other : grammar.kind(value);
        if (value_kind == Kind::ArrowFunction || value_kind == Kind::FunctionExpression) {
          scope.function = scope.declaration;
        }
        if (options.constants) declarators.emplace_back(key(), node);
        break;
      }
      case Kind::FunctionDeclaration:
        scope.declaration = declared_name();
        scope.function = scope.declaration;
        break;
      case Kind::ClassDeclaration:
      case Kind::AbstractClassDeclaration:
        if (options.heritage && !scope.below_unnamed_class) {
          auto name = declared_name();
          if (name) {
            std::vector<HeritageTriple> triples;
            read_heritage(node, *name, grammar, source, triples);
            // One class's triples keep their own order: give them the class's key, stable sort
            // keeps it.
            for (HeritageTriple& triple : triples) heritage.emplace_back(key(), std::move(triple));
          } else {
            scope.below_unnamed_class = true;
          }
        }
        break;
      case Kind::NewExpression:
        if (options.constructors && scope.function) {
          TSNode constructor = syntax::field(node, grammar.fields.constructor);
          if (!ts_node_is_null(constructor)) {
            auto text = source.trimmed_text_of(constructor);
            if (text && !text->empty())
              constructors.emplace_back(key(), NamePair{*scope.function, *text});
          }
        }
        break;
      case Kind::CallExpression: {
        // Looked up once for every reader of the call below.
        const TSNode function = syntax::field(node, grammar.fields.function);
        const TSNode arguments = syntax::field(node, grammar.fields.arguments);
        Kind function_kind = ts_node_is_null(function) ? Kind::Other : grammar.kind(function);
        // Member chains and calls of call results are never plain identifiers; skip reading them.
        bool plain_callee = !ts_node_is_null(function) && function_kind != Kind::MemberExpression &&
                            function_kind != Kind::CallExpression;
        if (options.require_calls && plain_callee) {
          auto text = source.trimmed_text_of(function);
          if (text && *text == "require" && !ts_node_is_null(arguments)) {
            for (TSNode arg : lister.list(arguments)) {
              if (grammar.kind(arg) != Kind::String) continue;
              if (const std::string* literal = source.first_literal(arg)) {
                facts.require_specifiers.push_back(*literal);
              }
            }
          }
        }
        if (options.call_pairs && scope.function && plain_callee) {
          auto callee = source.trimmed_text_of(function);
          if (callee && is_identifier(*callee)) facts.call_pairs.emplace(*scope.function, *callee);
        }
        if (options.client_calls && scope.function) {
          if (auto client_key = client_detail::client_call_key(function, arguments, source)) {
            facts.client_calls.emplace(*scope.function, std::move(*client_key));
          }
        }
        if (options.routes) {
          if (auto route = routes_detail::route_of_call(node, function, arguments, source, aliases,
                                                        scope.declaration)) {
            registrations.emplace_back(key(), std::move(*route));
          }
        }
        if (options.use_calls && routes_detail::is_use_call(function, source))
          use_calls.emplace_back(key(), node);
        break;
      }
      case Kind::Pair:
        if (options.graphql) {
          std::vector<GraphqlResolverField> records;
          graphql_detail::resolvers_of_pair(root, node, source, scope.declaration, records);
          if (!records.empty()) graphql.emplace_back(key(), std::move(records));
        }
        break;
      default:
        break;
    }

    if (!info.opaque && walk.goto_first_child()) continue;
    bool done = false;
    while (!walk.goto_next_sibling()) {
      if (walk.depth() == 0 || !walk.goto_parent()) {
        done = true;
        break;
      }
    }
    if (done || walk.depth() == 0) break;
  }
  jsx.apply();

  sort_by_key(heritage, facts.heritage);
  sort_by_key(constructors, facts.constructor_calls);
  sort_by_key(registrations, facts.registrations);
  sort_by_key(use_calls, facts.use_calls);
  std::vector<std::vector<GraphqlResolverField>> graphql_groups;
  sort_by_key(graphql, graphql_groups);
  for (auto& group : graphql_groups) {
    for (auto& record : group) facts.graphql.push_back(std::move(record));
  }
  if (options.constants) {
    std::vector<TSNode> ordered;
    sort_by_key(declarators, ordered);
    std::vector<NamePair> references;
    for (TSNode declarator : ordered)
      read_constant(declarator, grammar, source, facts.constants, references);
    resolve_references(facts.constants, references);
  }
  return facts;
}

std::vector<RouterMount> mounts_of(TSNode root, const std::vector<TSNode>& use_calls,
                                   const Source& source, const ImportBindingMap& bindings,
                                   const StringConstantMap& constants) {
  std::vector<RouterMount> mounts;
  for (TSNode call : use_calls) {
    if (auto mount = router_mount_of_call(root, call, source, bindings, constants)) {
      mounts.push_back(std::move(*mount));
    }
  }
  return mounts;
}

}  // namespace vy::typescript::walk
