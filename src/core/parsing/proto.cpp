#include "core/parsing/proto.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "core/parsing/internal/common.h"
#include "core/parsing/internal/line_scan.h"
#include "core/support/unicode.h"

namespace vy {
namespace {

struct PendingReference {
  std::string source;
  std::string target;
};

struct RpcMethod {
  std::string name;
  std::string request;
  std::string response;
};

std::optional<RpcMethod> read_rpc(std::string_view rest) {
  rest = trim_white_space_start(rest);
  const std::string_view name = trim_white_space(rest.substr(0, find_white_space_or(rest, 0, "(")));
  const size_t open = rest.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const size_t close = rest.find(')', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view request = trim_white_space(rest.substr(open + 1, close - open - 1));
  const size_t returns = rest.find("returns", close);
  if (returns == std::string_view::npos) return std::nullopt;
  const size_t open2 = rest.find('(', returns + 7);
  if (open2 == std::string_view::npos) return std::nullopt;
  const size_t close2 = rest.find(')', open2 + 1);
  if (close2 == std::string_view::npos) return std::nullopt;
  const std::string_view response = trim_white_space(rest.substr(open2 + 1, close2 - open2 - 1));
  if (name.empty() || request.empty() || response.empty()) return std::nullopt;
  return RpcMethod{std::string(name), std::string(request), std::string(response)};
}

}  // namespace

std::optional<std::string> proto_declaration_name(std::string_view line, std::string_view keyword) {
  if (!line.starts_with(keyword)) return std::nullopt;
  const std::string_view rest = trim_white_space_start(line.substr(keyword.size()));
  const std::string_view name = trim_white_space(rest.substr(0, find_white_space_or(rest, 0, "{")));
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

std::string proto_type_name(std::string_view type_text) {
  std::string_view name = trim_white_space(type_text);
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos)
    name = name.substr(dot + 1);
  return std::string(name);
}

Result<ParsedFile> parse_proto(std::string_view text, std::optional<std::string_view>,
                               ParseDeadline) {
  ParsedFile file;
  std::optional<std::string> package;
  std::optional<std::string> service;
  std::optional<std::string> message;
  std::set<std::string, std::less<>> declared;
  std::vector<PendingReference> references;
  uint32_t index = 0;
  for (std::string_view line : split_scanner_lines(text)) {
    const uint32_t line_index = index++;
    const std::string_view t = trim_white_space(line);
    if (t.empty() || t.starts_with("//")) continue;
    if (t.front() == '}') {
      service.reset();
      message.reset();
      continue;
    }
    if (t.starts_with("package ")) {
      std::string_view name = trim_white_space(t.substr(8));
      while (!name.empty() && name.back() == ';') name.remove_suffix(1);
      name = trim_white_space(name);
      if (!name.empty()) package = std::string(name);
      continue;
    }
    if (auto name = proto_declaration_name(t, "service")) {
      service = std::move(name);
      message.reset();
      continue;
    }
    if (auto name = proto_declaration_name(t, "message")) {
      declared.insert(*name);
      file.symbols.push_back({*name, SymbolCategory::Type,
                              NodeKind::named(NodeKindTag::Interface, *name),
                              line_span(line, line_index)});
      message = std::move(name);
      service.reset();
      continue;
    }
    if (auto name = proto_declaration_name(t, "enum")) {
      declared.insert(*name);
      file.symbols.push_back({*name, SymbolCategory::Type,
                              NodeKind::named(NodeKindTag::Enum, *name),
                              line_span(line, line_index)});
      message.reset();
      service.reset();
      continue;
    }
    if (service) {
      if (!t.starts_with("rpc ")) continue;
      std::optional<RpcMethod> method = read_rpc(t.substr(4));
      if (!method) continue;
      std::string path = package ? "/" + *package + "." + *service + "/" + method->name
                                 : "/" + *service + "/" + method->name;
      NodeKind endpoint = NodeKind::api_endpoint("RPC", std::move(path), method->name);
      std::string key = endpoint_key(endpoint);
      file.symbols.push_back(
          {key, SymbolCategory::Endpoint, std::move(endpoint), line_span(line, line_index)});
      references.push_back({key, proto_type_name(method->request)});
      references.push_back({std::move(key), proto_type_name(method->response)});
      continue;
    }
    if (message && t.find('=') != std::string_view::npos) {
      std::string_view field = t;
      while (!field.empty() && field.back() == ';') field.remove_suffix(1);
      field = trim_white_space(field);
      for (std::string_view label : {"repeated ", "optional ", "required "}) {
        if (field.starts_with(label)) {
          field.remove_prefix(label.size());
          break;
        }
      }
      const std::vector<std::string_view> pieces = split_white_space(field);
      if (pieces.size() < 2) continue;
      references.push_back({*message, proto_type_name(pieces[0])});
    }
  }
  for (PendingReference& reference : references) {
    if (!declared.contains(reference.target)) continue;
    const SymbolCategory source_category =
        reference.source.starts_with("RPC /") ? SymbolCategory::Endpoint : SymbolCategory::Type;
    file.relations.push_back({std::move(reference.source), source_category,
                              std::move(reference.target), SymbolCategory::Type,
                              EdgeKind::References});
  }
  return file;
}

}  // namespace vy
