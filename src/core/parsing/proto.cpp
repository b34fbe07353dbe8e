/*
 * Reads protobuf definitions in one pass over their lines. The loop's state tells which service or
 * message a line belongs to: rpc statements become endpoints, message and enum declarations become
 * types, and field lines yield the types they mention. Mentions are only noted during the pass and
 * are matched at the end against the names declared in the same text, so a type may be used before
 * it is declared. Text that does not read as expected is passed over without an error.
 */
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

// `source` is an endpoint key or a message name, `target` a bare type name that may turn out not
// to be declared here.
struct PendingReference {
  std::string source;
  std::string target;
};

struct RpcMethod {
  std::string name;
  std::string request;
  std::string response;
};

// Takes the text after "rpc " and gives none while a part is missing, which lets the caller add a
// line and try again. "Get(A) returns (B);" gives Get, A and B.
std::optional<RpcMethod> read_rpc(std::string_view rest) {
  rest = trim_white_space_start(rest);
  const std::string_view name = trim_white_space(rest.substr(0, find_white_space_or(rest, 0, "(")));
  const size_t open = rest.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const size_t close = rest.find(')', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view request = trim_white_space(rest.substr(open + 1, close - open - 1));
  // The search starts at the request's closing parenthesis, so a method or type whose name
  // contains "returns" is not mistaken for the keyword.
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

// The braces of a service's lines, counted outside string literals and comments, so that the
// closing brace of an rpc's option block is told apart from the service's own.
class ServiceBraces {
 public:
  // Counts one line; true while the service is still open after it.
  bool count(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (in_block_comment_) {
        if (c == '*' && i + 1 < line.size() && line[i + 1] == '/') {
          in_block_comment_ = false;
          ++i;
        }
        continue;
      }
      if (c == '"' || c == '\'') {
        // Starts after the opening quote and stops on the matching one, so braces in between are
        // not counted. The character after a backslash is skipped, so an escaped quote does not
        // end the literal. A literal ends with its line at the latest.
        for (++i; i < line.size() && line[i] != c; ++i) {
          if (line[i] == '\\') ++i;
        }
        continue;
      }
      if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
      if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
        in_block_comment_ = true;
        ++i;
        continue;
      }
      if (c == '{') {
        ++depth_;
        opened_ = true;
      } else if (c == '}') {
        --depth_;
      }
    }
    // Before the first "{" the service counts as open, which allows the brace to stand on a line
    // after the name.
    return !opened_ || depth_ > 0;
  }

 private:
  long depth_ = 0;
  // Tells a service that has not begun from one that has closed, as the depth is 0 in both cases.
  bool opened_ = false;
  // Kept between lines because a block comment may span several.
  bool in_block_comment_ = false;
};

// An rpc statement may go on over several lines ("rpc M(A)" then "returns (B) {"): its lines are
// joined until the method reads, or the statement ends without it.
constexpr size_t kMaxRpcLines = 16;

struct PendingRpc {
  std::string text;  // after "rpc "
  std::optional<GraphSourceSpan> span;
  // Counts the "rpc " line itself, so the sixteenth line is the last one tried.
  size_t lines = 1;
};

bool ends_statement(std::string_view t) {
  return t.find_first_of(";{}") != std::string_view::npos;
}

// A line without the visibility word protobuf editions may put before a declaration ("export
// message M {", "local enum E {").
std::string_view without_visibility(std::string_view t) {
  for (std::string_view word : {std::string_view("export"), std::string_view("local")}) {
    // The word must be followed by white space, so a line starting with "exported" stays as it is.
    if (t.starts_with(word) && t.size() > word.size() && find_white_space_or(t, 0) == word.size())
      return trim_white_space_start(t.substr(word.size()));
  }
  return t;
}

bool starts_name(std::string_view t) {
  // The caller must pass a line that is not empty.
  const char c = t.front();
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_lone_declaration_keyword(std::string_view t) {
  return t == "message" || t == "enum" || t == "service";
}

// A declaration keyword alone on its line: its name is on the next.
struct PendingKeyword {
  std::string keyword;
  std::optional<GraphSourceSpan> span;
};

}  // namespace

// The keyword must open the line, so leading white space has to be trimmed before. "message Item{"
// gives "Item", and "message {" gives none.
std::optional<std::string> proto_declaration_name(std::string_view line, std::string_view keyword) {
  if (!line.starts_with(keyword)) return std::nullopt;
  const std::string_view rest = trim_white_space_start(line.substr(keyword.size()));
  const std::string_view name = trim_white_space(rest.substr(0, find_white_space_or(rest, 0, "{")));
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

// Keeps the last component, since declared names are stored without a qualifier: ".shop.v1.Item"
// gives "Item".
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
  std::optional<ServiceBraces> braces;  // the current service's
  std::optional<PendingRpc> pending_rpc;
  // Needs an open service. Package "shop", service "Orders" and method "Get" give the path
  // "/shop.Orders/Get", or "/Orders/Get" without a package.
  auto add_method = [&](const RpcMethod& method, std::optional<GraphSourceSpan> span) {
    std::string path = package ? "/" + *package + "." + *service + "/" + method.name
                               : "/" + *service + "/" + method.name;
    NodeKind endpoint = NodeKind::api_endpoint("RPC", std::move(path), method.name);
    std::string key = endpoint_key(endpoint);
    file.symbols.push_back({key, SymbolCategory::Endpoint, std::move(endpoint), span});
    references.push_back({key, proto_type_name(method.request)});
    references.push_back({std::move(key), proto_type_name(method.response)});
  };
  // The three go together: a brace count or a half-read rpc must not carry over into the next
  // service.
  auto end_service = [&] {
    service.reset();
    braces.reset();
    pending_rpc.reset();
  };
  std::optional<PendingKeyword> pending_keyword;
  // Declared outside the loop body's branch because the current line becomes a view into it.
  std::string joined;  // a lone keyword with the line after it
  uint32_t index = 0;
  for (std::string_view line : split_scanner_lines(text)) {
    const uint32_t line_index = index++;
    std::string_view t = trim_white_space(line);
    if (t.empty() || t.starts_with("//")) continue;
    std::optional<GraphSourceSpan> line_at = line_span(line, line_index);
    // The keyword's name, when the line starts with one (a "}" or "{" is no name).
    if (pending_keyword && starts_name(t)) {
      joined = pending_keyword->keyword + " " + std::string(t);
      t = joined;
      // The declaration is placed at its keyword's line, not at the name's.
      line_at = pending_keyword->span;
    }
    // Only the next line that is neither blank nor a "//" comment can supply the name; those were
    // skipped above and leave the keyword waiting.
    pending_keyword.reset();
    t = without_visibility(t);
    if (is_lone_declaration_keyword(t)) {
      pending_keyword = PendingKeyword{std::string(t), line_at};
      continue;
    }
    // Counts before the branches below can leave the loop body, so the depth is right whichever of
    // them takes the line.
    const bool service_open = !braces || braces->count(t);
    if (t.front() == '}') {
      // An rpc that has not read by now cannot go on past a closing brace. After "service S {" and
      // "rpc M(A) returns (B) {" the depth is 2; the first "}" makes it 1 and the service goes on,
      // the second makes it 0 and ends it.
      pending_rpc.reset();
      // Inside a service only its own closing brace ends it.
      if (service && service_open) continue;
      end_service();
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
      end_service();
      service = std::move(name);
      braces.emplace();
      // This line was read before the new counter existed, so its own "{" has to be counted here.
      braces->count(t);
      message.reset();
      continue;
    }
    if (auto name = proto_declaration_name(t, "message")) {
      declared.insert(*name);
      file.symbols.push_back(
          {*name, SymbolCategory::Type, NodeKind::named(NodeKindTag::Interface, *name), line_at});
      // Moved last, because the symbol above still copies the name.
      message = std::move(name);
      end_service();
      continue;
    }
    if (auto name = proto_declaration_name(t, "enum")) {
      declared.insert(*name);
      file.symbols.push_back(
          {*name, SymbolCategory::Type, NodeKind::named(NodeKindTag::Enum, *name), line_at});
      // Otherwise enum values such as "ACTIVE = 1;" would be read as fields of the message before.
      message.reset();
      end_service();
      continue;
    }
    if (service) {
      if (t.starts_with("rpc ")) {
        pending_rpc = PendingRpc{std::string(t.substr(4)), line_span(line, line_index)};
      } else if (pending_rpc) {
        // The space keeps the words on both sides of a line break apart: "M(A)" and "returns (B);"
        // join to "M(A) returns (B);".
        pending_rpc->text += ' ';
        pending_rpc->text += t;
        ++pending_rpc->lines;
      }
      if (!pending_rpc) {
        if (!service_open) end_service();
        continue;
      }
      // Reading comes before the end test, since a complete one-line rpc also holds ";" or "{".
      // Once it is read, nothing is pending and the lines of its option block are passed over.
      if (std::optional<RpcMethod> method = read_rpc(pending_rpc->text)) {
        add_method(*method, pending_rpc->span);
        pending_rpc.reset();
      } else if (ends_statement(t) || pending_rpc->lines >= kMaxRpcLines) {
        pending_rpc.reset();
      }
      // Comes after the rpc is added, which needs the service's name: in "rpc M(A) returns (B); }"
      // the same line closes the service.
      if (!service_open) end_service();
      continue;
    }
    if (message && t.find('=') != std::string_view::npos) {
      std::string_view field = t;
      while (!field.empty() && field.back() == ';') field.remove_suffix(1);
      field = trim_white_space(field);
      // With the label gone, the type is the first word: "repeated shop.Item items = 1;" notes
      // "Item".
      for (std::string_view label : {"repeated ", "optional ", "required "}) {
        if (field.starts_with(label)) {
          field.remove_prefix(label.size());
          break;
        }
      }
      const std::vector<std::string_view> pieces = split_white_space(field);
      // A line without white space, such as "x=1", has no type before a name.
      if (pieces.size() < 2) continue;
      references.push_back({*message, proto_type_name(pieces[0])});
    }
  }
  for (PendingReference& reference : references) {
    if (!declared.contains(reference.target)) continue;
    // The prefix tells the two kinds of source apart: a message name ends at white space, so it
    // cannot start with "RPC /". This relies on the key format of endpoint_key.
    const SymbolCategory source_category =
        reference.source.starts_with("RPC /") ? SymbolCategory::Endpoint : SymbolCategory::Type;
    file.relations.push_back({std::move(reference.source), source_category,
                              std::move(reference.target), SymbolCategory::Type,
                              EdgeKind::References});
  }
  return file;
}

}  // namespace vy
