#pragma once
// What a TypeScript or TSX module offers to other modules and what it mounts: its route
// registrations, its router mounts, its exports, its re-exports and its string constants. The
// cross-file route linking of the graph follows these from file to file; parse_typescript_imports
// (ts_imports.h) produces them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/result.h"

namespace vy {

// A row/column position as the syntax tree gives it (rows from 0, columns in bytes from 0).
struct TsPoint {
  uint32_t row = 0;
  uint32_t column = 0;

  friend bool operator==(const TsPoint&, const TsPoint&) = default;
};

struct RouteRegistration {
  std::string method;                   // upper case: GET, POST, …
  std::string path;                     // begins with "/", mount prefixes of the same file applied
  std::optional<std::string> receiver;  // identifier the method was called on
  std::optional<std::string> handler;   // name of the handling function
  TsPoint start;
  TsPoint end;

  friend bool operator==(const RouteRegistration&, const RouteRegistration&) = default;
};

struct RouterMount {
  std::string receiver;                      // identifier whose "use" was called
  std::string router_base;                   // leftmost identifier of the router argument
  std::string router_name;                   // name to look up in the router's module
  std::string prefix;                        // begins with "/"; empty when only an import reference
  std::optional<std::string> router_module;  // specifier the router base is imported from
  std::optional<std::string> prefix_specifier;  // import reference of an imported prefix constant
  std::optional<std::string> prefix_imported;
  std::optional<std::string> prefix_member;
  TsPoint start;
  TsPoint end;

  friend bool operator==(const RouterMount&, const RouterMount&) = default;
};

struct ExportedName {
  std::string exported_name;  // "default" for the default export
  std::string local_name;

  friend bool operator==(const ExportedName&, const ExportedName&) = default;
};

struct ReExport {
  std::string module_specifier;
  std::optional<std::string> exported_name;  // absent for export * from
  std::optional<std::string> imported_name;  // absent for export * from

  friend bool operator==(const ReExport&, const ReExport&) = default;
};

struct TsModuleSummary {
  std::vector<RouteRegistration> routes;
  std::vector<RouterMount> mounts;
  std::vector<ExportedName> exports;
  std::vector<ReExport> reexports;
  std::map<std::string, std::string> constants;  // name, or name "." member, to string value

  friend bool operator==(const TsModuleSummary&, const TsModuleSummary&) = default;
};

}  // namespace vy
