/*
 * Translates between local paths and the file URIs exchanged with language servers, chooses a
 * server by file extension, and places server positions and edits in UTF-8 text. On the way out,
 * file_uri and root_uri resolve and percent-encode a path; on the way back, file_uri_path decodes
 * a URI, and uri_relative_path and uri_to_workspace_path express it relative to the workspace
 * root. definition_targets applies that return path to each place in a reply. apply_lsp_text_edits
 * first turns each range into byte offsets with lsp_position_to_offset, then builds the new text.
 * Nothing is kept between calls; lsp_server_command alone also reads the environment.
 */
#include "app/state/lsp_paths.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "core/support/unicode.h"

namespace vy::app {

std::string normalize_relative_path(std::string_view path) {
  std::string_view trimmed = trim_white_space(path);
  // The leading separators must go before file_uri joins the result to the root: std::filesystem's
  // operator/ drops the left side when the right side is absolute. For example, " \src\a.rs"
  // becomes "src/a.rs". Components such as ".." are left in place here.
  while (!trimmed.empty() && (trimmed.front() == '/' || trimmed.front() == '\\'))
    trimmed.remove_prefix(1);
  std::string out(trimmed);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

namespace {

// Works on single bytes, so a non-ASCII character is escaped byte by byte: "é" (C3 A9) becomes
// "%C3%A9". '%' has to be in the set, or a file really named "a%20b" would be decoded as "a b" on
// the way back.
bool needs_escape(unsigned char c) {
  switch (c) {
    case ' ':
    case '"':
    case '#':
    case '%':
    case '/':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '`':
    case '{':
    case '}':
      return true;
    default:
      return c < 0x20 || c >= 0x7F;
  }
}

void append_encoded(std::string& out, std::string_view component) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : component) {
    // The cast comes first because char may be signed: a negative value would fail the range test
    // in needs_escape and index kHex out of bounds.
    const auto c = static_cast<unsigned char>(ch);
    if (needs_escape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

// The path's components after "." and ".." are applied, as a URL parser resolves them.
std::vector<std::string_view> resolved_components(std::string_view path) {
  // The views point into the caller's path, so its text must outlive the result.
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // The bound is <= so that the piece after the last slash is visited too; start then becomes size
  // + 1 and ends the loop. "/a//b/../c/" gives "a" and "c": empty pieces vanish, and with them a
  // trailing slash.
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view component = path.substr(start, slash - start);
    if (component == "..") {
      // A ".." at the top has nothing to remove and is ignored, so "/../a" resolves to "/a".
      if (!components.empty()) components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = slash + 1;
  }
  return components;
}

// Gives nullopt for an empty or relative path, which the two callers turn into their own error
// messages.
std::optional<std::string> path_url(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.empty() || text.front() != '/') return std::nullopt;
  std::string url = "file://";
  for (std::string_view component : resolved_components(text)) {
    url += '/';
    append_encoded(url, component);
  }
  if (url.size() == 7) url += '/';
  return url;
}

}  // namespace

// An empty relative path gives the URI of the root itself, without a trailing slash. Since the
// relative part has lost its leading separators, whether this fails depends on the root being
// absolute.
Result<std::string> file_uri(const std::filesystem::path& root, std::string_view relative_path) {
  const std::filesystem::path joined = root / normalize_relative_path(relative_path);
  auto url = path_url(joined);
  if (!url) return fail("invalid file path");
  return *url;
}

Result<std::string> root_uri(const std::filesystem::path& root) {
  auto url = path_url(root);
  if (!url) return fail("invalid root path");
  if (url->back() != '/') *url += '/';
  return *url;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' not followed by two hex digits is copied as it stands, so malformed input is kept rather
// than rejected: "%41%4" becomes "A%4". The result may hold any bytes, which is why file_uri_path
// checks it afterwards.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Like is_double_dot, this takes the segment before decoding and accepts the escaped spellings in
// either letter case, so "%2E" counts as ".".
bool is_single_dot(std::string_view segment) {
  const std::string lowered = ascii_lowercase(segment);
  return lowered == "." || lowered == "%2e";
}

bool is_double_dot(std::string_view segment) {
  const std::string lowered = ascii_lowercase(segment);
  return lowered == ".." || lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e";
}

}  // namespace

std::optional<std::string> file_uri_path(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || ascii_lowercase(uri.substr(0, colon)) != "file")
    return std::nullopt;
  std::string_view rest = uri.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  const std::size_t path_start = std::min(rest.find('/'), rest.size());
  const std::string host = ascii_lowercase(rest.substr(0, path_start));
  // Only an empty host or "localhost" names this machine; a path on another host has no local
  // equivalent.
  if (!host.empty() && host != "localhost") return std::nullopt;
  std::string_view path = rest.substr(path_start);
  // The query and fragment are cut before decoding, so an escaped "%3F" or "%23" stays part of the
  // file name.
  path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));

  std::vector<std::string> segments;
  std::size_t start = path.empty() ? 0 : 1;
  while (start <= path.size() && !path.empty()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, slash - start);
    start = slash + 1;
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    if (is_single_dot(segment)) continue;
    std::string decoded = percent_decode(segment);
    // An escaped slash ("%2F") would turn one name into two components, and a NUL would end the
    // path early in C calls, so either rejects the whole URI.
    if (decoded.find('/') != std::string::npos || decoded.find('\0') != std::string::npos)
      return std::nullopt;
    segments.push_back(std::move(decoded));
  }
  std::string out;
  for (const auto& segment : segments) out += "/" + segment;
  if (out.empty() || path.ends_with('/')) out += '/';
  // Percent escapes can spell any byte: "%FF" decodes to something that is not UTF-8 and gives
  // nullopt.
  if (!is_valid_utf8(out)) return std::nullopt;
  return out;
}

// The comparison is purely textual: links are not resolved, so a server that reports a file by its
// real path does not match a root given through a symbolic link. A URI for the root itself gives
// an empty string, which differs from nullopt (outside the root, or not a usable file URI).
std::optional<std::string> uri_relative_path(const std::filesystem::path& root,
                                             std::string_view uri) {
  auto path = file_uri_path(uri);
  if (!path) return std::nullopt;
  std::string base = root.lexically_normal().native();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") return path->substr(1);
  if (*path == base) return std::string();
  // The slash check keeps siblings out: with the base "/work/app", "/work/app2/x" starts with the
  // base but is not inside it.
  if (path->size() > base.size() && path->starts_with(base) && (*path)[base.size()] == '/')
    return path->substr(base.size() + 1);
  return std::nullopt;
}

// Falls back in steps: a path relative to the root, then the absolute path for a file elsewhere,
// then the URI unchanged when it names no local file. Callers can therefore receive any of the
// three forms.
std::string uri_to_workspace_path(const std::filesystem::path& root, std::string_view uri) {
  std::string text;
  if (auto relative = uri_relative_path(root, uri)) {
    text = std::move(*relative);
  } else if (auto absolute = file_uri_path(uri)) {
    text = std::move(*absolute);
  } else {
    return std::string(uri);
  }
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

namespace {

std::optional<std::string> extension_language(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension, so ".py" has no language while
  // "a.test.py" is Python.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return std::nullopt;
  const std::string lowered = ascii_lowercase(extension);
  if (lowered == "rs") return "rust";
  if (lowered == "ts" || lowered == "tsx") return "typescript";
  if (lowered == "js" || lowered == "jsx") return "javascript";
  if (lowered == "py") return "python";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> language_for_path(std::string_view path) {
  return extension_language(path);
}

// Only the short form "ts" is expanded; other identifiers are just trimmed and lowercased, so "js"
// stays "js".
std::string normalize_language_id(std::string_view language) {
  std::string id = ascii_lowercase(trim_white_space(language));
  if (id == "ts") return "typescript";
  return id;
}

// A recognized extension wins over the given language, which counts only for other files: "a.rs"
// with "python" is "rust", while "notes.txt" with " TS " is "typescript".
std::string document_language_id(std::string_view path, std::string_view language) {
  if (auto by_extension = extension_language(path)) return *by_extension;
  return normalize_language_id(language);
}

std::optional<LspServerCommand> lsp_server_command(std::string_view language) {
  const std::string id = normalize_language_id(language);
  // The variable is read at each call, so a changed override applies from the next lookup. A value
  // that is not valid UTF-8 is ignored in favour of the default program.
  auto program = [](const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && is_valid_utf8(value)) return std::string(value);
    return std::string(fallback);
  };
  if (id == "python")
    return LspServerCommand{program("OSTREL_LSP_PYTHON_PROGRAM", "pyright-langserver"),
                            {"--stdio"}};
  if (id == "typescript") {
    return LspServerCommand{program("OSTREL_LSP_TYPESCRIPT_PROGRAM", "typescript-language-server"),
                            {"--stdio"}};
  }
  if (id == "rust")
    return LspServerCommand{program("OSTREL_LSP_RUST_PROGRAM", "rust-analyzer"), {}};
  return std::nullopt;
}

// A recognized language may still have no server: "app.js" maps to "javascript", for which
// lsp_server_command has no entry, so the result is nullopt. Whether the program is installed is
// not checked here.
std::optional<std::string> served_language(std::string_view path) {
  const auto language = language_for_path(path);
  if (!language) return std::nullopt;
  std::string normalized = normalize_language_id(*language);
  if (!lsp_server_command(normalized)) return std::nullopt;
  return normalized;
}

Result<std::optional<std::string>> hover_text(const lsp::Json& reply) {
  return lsp::read_hover_text(reply);
}

Result<std::vector<LspTarget>> definition_targets(const std::filesystem::path& root,
                                                  const lsp::Json& reply) {
  auto places = lsp::read_definition_places(reply);
  // One unreadable reply fails as a whole; a reply with no places gives an empty list. Line and
  // character are passed on as the server sent them, not converted to byte offsets.
  if (!places) return fail(places.error());
  std::vector<LspTarget> targets;
  targets.reserve(places->size());
  for (const auto& [uri, position] : *places)
    targets.push_back(
        LspTarget{uri_to_workspace_path(root, uri), position.line, position.character});
  return targets;
}

// Positions past the text are clamped: a line beyond the last gives the text's size, and a
// character beyond the line's end gives the offset of its "\n". A "\r" before that "\n" counts as
// a character of the line.
Result<std::size_t> lsp_position_to_offset(std::string_view text, std::uint32_t line,
                                           std::uint32_t character) {
  std::size_t start = 0;
  for (std::uint32_t i = 0; i < line; ++i) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) return text.size();
    start = feed + 1;
  }
  const std::size_t end = std::min(text.find('\n', start), text.size());
  std::size_t units = 0;
  std::size_t offset = start;
  while (offset < end) {
    if (units >= character) return offset;
    const DecodedChar decoded = decode_utf8_at(text, offset);
    // Characters above U+FFFF take two UTF-16 units. In "a😀b", character 3 is byte 5: one unit and
    // one byte for "a", then two units and four bytes for the emoji.
    units += decoded.valid && decoded.code > 0xFFFF ? 2 : 1;
    // Advancing by at least one byte guarantees that the loop ends even if the decoder reports a
    // length of zero.
    offset += std::max<std::size_t>(decoded.length, 1);
  }
  // True when the line's last character is a surrogate pair and the position falls between its
  // halves: on a line holding only "😀", character 1 meets a count of 2.
  if (character < units) return fail("cannot translate LSP position");
  return end;
}

// Every range refers to the original text, so all are converted before anything is written, and
// one bad range fails the call with no partial result.
Result<std::string> apply_lsp_text_edits(std::string_view text,
                                         const std::vector<lsp::TextEdit>& edits) {
  struct Span {
    std::size_t start;
    std::size_t end;
    std::size_t index;
  };
  std::vector<Span> spans;
  spans.reserve(edits.size());
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const lsp::Range& range = edits[i].range;
    auto start = lsp_position_to_offset(text, range.start.line, range.start.character);
    if (!start) return fail(start.error());
    auto end = lsp_position_to_offset(text, range.end.line, range.end.character);
    if (!end) return fail(end.error());
    if (*end < *start || *end > text.size()) return fail("invalid LSP edit range");
    spans.push_back(Span{*start, *end, i});
  }
  // Inserts at one position keep their given order; nothing else may share bytes.
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  for (std::size_t i = 1; i < spans.size(); ++i) {
    // Comparing neighbours is enough, because each accepted span starts at or after the previous
    // end. Touching spans pass: in "abcdef", replacing [1, 3) with "X" and inserting "Y" at 3
    // gives "aXYdef".
    if (spans[i].start < spans[i - 1].end) return fail("overlapping LSP edit ranges");
  }
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const Span& span : spans) {
    // Copies the untouched text between the previous edit and this one; at then skips the replaced
    // bytes.
    out.append(text.substr(at, span.start - at));
    out += edits[span.index].new_text;
    at = span.end;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace vy::app
