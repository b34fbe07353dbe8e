#pragma once
// What a module offers to other modules and what it mounts: its route registrations, its router
// mounts, its exports, its re-exports and its string constants. The graph's cross-file route
// linking follows these from file to file; the parsers of module languages produce them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vy {

// A row/column position as the syntax tree gives it (rows from 0, columns in bytes from 0).
struct SourcePoint {
  uint32_t row = 0;
  uint32_t column = 0;

  friend bool operator==(const SourcePoint&, const SourcePoint&) = default;
};

struct RouteRegistration {
  std::string method;                   // upper case: GET, POST, …
  std::string path;                     // begins with "/", mount prefixes of the same file applied
  std::optional<std::string> receiver;  // identifier the method was called on
  std::optional<std::string> handler;   // name of the handling function
  SourcePoint start;
  SourcePoint end;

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
  SourcePoint start;
  SourcePoint end;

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

struct ModuleSummary {
  std::vector<RouteRegistration> routes;
  std::vector<RouterMount> mounts;
  std::vector<ExportedName> exports;
  std::vector<ReExport> reexports;
  std::map<std::string, std::string> constants;  // name, or name "." member, to string value

  friend bool operator==(const ModuleSummary&, const ModuleSummary&) = default;
};

}  // namespace vy
