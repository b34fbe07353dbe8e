/*
 * Decides whether a call in client code goes to the project's own API and builds the endpoint key
 * for it. client_call_key takes the first string literal of the arguments as the path and sorts it
 * into one of three shapes: GraphQL, RPC or REST. GraphQL keys come from the first field of the
 * document sent, RPC keys from the path alone, and REST keys from the path with the method that
 * rest_method finds. A call that fits no shape gives none.
 */
#include "core/parsing/typescript/internal/client_calls.h"

#include <array>

#include "core/parsing/internal/common.h"
#include "core/parsing/typescript/internal/file_walk.h"
#include "core/parsing/typescript/internal/routes.h"
#include "core/support/unicode.h"

namespace vy::typescript {

namespace {

using syntax::Source;

// The callee's ending decides first, so `axios.post` is POST whatever the arguments say. Next
// comes a `method` property, in any case: 'put' gives PUT. A plain `fetch('/api/x')`, or a method
// outside the five, falls back to GET.
std::optional<std::string> rest_method(TSNode function, std::string_view arguments,
                                       const Source& source) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kMethods = {
      {{".get", "GET"},
       {".post", "POST"},
       {".put", "PUT"},
       {".delete", "DELETE"},
       {".patch", "PATCH"}}};
  for (const auto& [suffix, upper] : kMethods) {
    if (routes_detail::callee_ends_with(function, source, suffix)) return std::string(upper);
  }
  if (auto method = find_property_string(arguments, "method")) {
    std::string upper = ascii_uppercase(*method);
    if (upper == "GET" || upper == "POST" || upper == "PUT" || upper == "PATCH" ||
        upper == "DELETE") {
      return upper;
    }
  }
  return std::string("GET");
}

bool mentions_operation(std::string_view text) {
  return text.find("query") != std::string_view::npos ||
         text.find("mutation") != std::string_view::npos ||
         text.find("subscription") != std::string_view::npos;
}

// The literals of a text from left to right, each read as first_string_literal reads it; the scan
// stops at the first one that gives none.
std::optional<std::string> graphql_document(std::string_view arguments) {
  // A `query` property is taken as it is, without the checks that the loose literals below have to
  // pass.
  if (auto query = find_property_string(arguments, "query")) return query;
  size_t position = 0;
  while (position < arguments.size()) {
    size_t open = arguments.find_first_of("\"'`", position);
    if (open == std::string_view::npos) return std::nullopt;
    char quote = arguments[open];
    size_t i = open + 1;
    size_t close = std::string_view::npos;
    while (i < arguments.size()) {
      // Outside backticks a backslash hides the next character, so an escaped quote does not end
      // the literal.
      if (arguments[i] == '\\' && quote != '`') {
        i += 2;
      } else if (arguments[i] == quote) {
        close = i;
        break;
      } else {
        ++i;
      }
    }
    if (close == std::string_view::npos) return std::nullopt;
    auto literal = first_string_literal(arguments.substr(open, close - open + 1));
    if (!literal) return std::nullopt;
    // The path literal "/graphql" is itself among the arguments; it has no brace and is passed
    // over here.
    if (literal->find('{') != std::string::npos && mentions_operation(*literal)) return literal;
    position = close + 1;
  }
  return std::nullopt;
}

// For `query { users { id } }` the text after the first brace is ` users { id } }`. The leading
// space yields an empty piece, the next space ends "users", and the key is built from QUERY and
// "/graphql#users".
std::optional<std::string> graphql_key(std::string_view arguments) {
  auto document = graphql_document(arguments);
  if (!document) return std::nullopt;
  std::string normalized;
  normalized.reserve(document->size());
  for (size_t i = 0; i < document->size(); ++i) {
    char c = (*document)[i];
    // An escaped newline is still two characters in the source text. Turning both into one space
    // keeps the "n" from sticking to the field name after it.
    if (c == '\\' && i + 1 < document->size() && (*document)[i + 1] == 'n') {
      normalized += ' ';
      ++i;
    } else {
      normalized += c == '\n' ? ' ' : c;
    }
  }
  // Mutation is tested before subscription, and a document with neither word, such as the short
  // form `{ users }`, counts as a query.
  std::string_view kind = normalized.find("mutation") != std::string::npos       ? "MUTATION"
                          : normalized.find("subscription") != std::string::npos ? "SUBSCRIPTION"
                                                                                 : "QUERY";
  size_t brace = normalized.find('{');
  // Needed because a document taken from a `query` property has not been checked for a brace.
  if (brace == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(normalized).substr(brace + 1);
  size_t start = 0;
  size_t offset = 0;
  // Returns the text from `start` up to `end`, or none when it is empty, as between two
  // neighbouring separators, or is just an operation word.
  auto take_piece = [&](size_t end) -> std::optional<std::string> {
    std::string_view piece = trim_white_space(rest.substr(start, end - start));
    if (piece.empty() || piece == "query" || piece == "mutation" || piece == "subscription") {
      return std::nullopt;
    }
    return std::string(piece);
  };
  while (offset < rest.size()) {
    DecodedChar decoded = decode_utf8_at(rest, offset);
    // At least one byte, so the loop advances even when decoding gives a length of zero.
    size_t length = decoded.length == 0 ? 1 : decoded.length;
    char c = rest[offset];
    bool separator = c == '(' || c == ':' || c == '{' || c == '}' || is_white_space(decoded.code);
    if (separator) {
      if (auto field = take_piece(offset))
        return endpoint_key_from_parts(kind, "/graphql#" + *field);
      start = offset + length;
    }
    offset += length;
  }
  // Catches a field name that runs to the end of the text with no separator after it.
  if (auto field = take_piece(rest.size()))
    return endpoint_key_from_parts(kind, "/graphql#" + *field);
  return std::nullopt;
}

}  // namespace

namespace client_detail {

std::optional<std::string> client_call_key(TSNode function, TSNode arguments,
                                           const Source& source) {
  if (ts_node_is_null(function) || ts_node_is_null(arguments)) return std::nullopt;
  if (!source.text_of(function)) return std::nullopt;
  auto arguments_text = source.text_of(arguments);
  if (!arguments_text) return std::nullopt;
  const std::string* literal = source.first_literal(arguments);
  if (literal == nullptr) return std::nullopt;
  std::string_view path = trim_white_space(*literal);
  // The path must begin this way, so a full address with a host is not accepted. The three shapes
  // do not overlap: the first segment of an "/api/" path has no dot, and "/graphql" has no second
  // slash.
  bool accepted =
      path.starts_with("/api/") || path == "/api" || path == "/graphql" || is_rpc_path(path);
  if (!accepted) return std::nullopt;
  if (path == "/graphql") return graphql_key(*arguments_text);
  if (is_rpc_path(path)) return endpoint_key_from_parts("RPC", path);
  auto method = rest_method(function, *arguments_text, source);
  return endpoint_key_from_parts(*method, path);
}

}  // namespace client_detail

std::optional<std::string> find_property_string(std::string_view text, std::string_view name) {
  // name:, "name": and 'name':, in that order.
  std::string pattern;
  for (std::string_view quote :
       {std::string_view(), std::string_view("\""), std::string_view("'")}) {
    // The bare pattern cannot match a quoted key, because there a quote stands between the name
    // and the colon. The first pattern found settles the result, even when no literal follows it.
    pattern.assign(quote).append(name).append(quote).push_back(':');
    size_t at = text.find(pattern);
    if (at == std::string_view::npos) continue;
    size_t colon = text.find(':', at);
    return first_string_literal(text.substr(colon + 1));
  }
  return std::nullopt;
}

// Accepts `/users.UserService/GetUser`: the first segment must contain a dot, and something must
// follow the second slash. `/users/1` fails for lack of a dot, `/a.b/` because nothing follows.
bool is_rpc_path(std::string_view text) {
  text = trim_white_space(text);
  if (!text.starts_with("/")) return false;
  std::string_view rest = text.substr(1);
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == rest.size()) return false;
  return rest.substr(0, slash).find('.') != std::string_view::npos;
}

}  // namespace vy::typescript
