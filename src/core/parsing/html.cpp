/*
 * Turns an HTML page into one document symbol plus the symbols, relations and imports that its
 * start tags give. A tree-sitter parse runs first and can only reject the text; parse_html then
 * walks the raw text from "<" to ">" and hands start tags to read_start_tag, which reports to a
 * PageCollector. Every relation begins at the document, so the collector takes its name before the
 * first tag. finish() moves the result out, so it comes last and once.
 */
#include "core/parsing/html.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "core/parsing/internal/common.h"
#include "core/parsing/internal/markup_scan.h"
#include "core/parsing/internal/path_parts.h"
#include "core/parsing/internal/tree_parse.h"
#include "core/support/unicode.h"
#include "core/treesitter/languages.h"

namespace vy {

namespace {

// A missing path, a path without a file name and a name that is not valid UTF-8 all end in the
// index.html fallback, so a page is never left unnamed.
std::string document_name(std::optional<std::string_view> path) {
  if (path) {
    auto name = parsing_detail::file_name_of(*path, /*backslash=*/true);
    if (name && is_valid_utf8(*name)) return "document:" + std::string(*name);
  }
  return "document:index.html";
}

// Null means the attribute is absent, while a present but empty one gives a pointer to an empty
// string. The pointer leads into the map and lasts only as long as it.
const std::string* attribute(const std::map<std::string, std::string>& attributes,
                             std::string_view name) {
  auto it = attributes.find(std::string(name));
  return it == attributes.end() ? nullptr : &it->second;
}

class PageCollector {
 public:
  explicit PageCollector(std::string document) : document_(std::move(document)) {
    // Entered up front so that a component of the same name cannot add a second document symbol.
    emitted_.insert(document_);
    file_.symbols.push_back(component(document_));
  }

  void add_import(std::string_view value) {
    if (auto reference = normalize_local_reference(value))
      file_.imports.push_back(std::move(*reference));
  }
  // A component of the page: the symbol once, a relation for every occurrence.
  void add_component(std::string name) {
    // Two tags with class "btn" give one ".btn" symbol and two relations. The name is moved only
    // after both uses here.
    if (emitted_.insert(name).second) file_.symbols.push_back(component(name));
    relate(std::move(name), SymbolCategory::UiComponent);
  }
  void relate(std::string target, SymbolCategory category) {
    file_.relations.push_back({document_, SymbolCategory::UiComponent, std::move(target), category,
                               EdgeKind::References});
  }
  ParsedFile finish() {
    // std::unique drops only neighbouring duplicates, hence the sort; imports lose their page
    // order, relations keep theirs.
    std::sort(file_.imports.begin(), file_.imports.end());
    file_.imports.erase(std::unique(file_.imports.begin(), file_.imports.end()),
                        file_.imports.end());
    return std::move(file_);
  }

 private:
  static ParsedSymbol component(const std::string& name) {
    return {name, SymbolCategory::UiComponent, NodeKind::named(NodeKindTag::UiComponent, name),
            std::nullopt};
  }
  std::string document_;
  std::unordered_set<std::string> emitted_;
  ParsedFile file_;
};

void read_start_tag(std::string_view tag, PageCollector& page) {
  std::vector<std::string_view> pieces = split_at_white_space(tag);
  if (pieces.empty()) return;
  // `<br/>` arrives as "br/", so slashes are cut before the name is compared.
  std::string_view raw_name = pieces.front();
  while (!raw_name.empty() && raw_name.front() == '/') raw_name.remove_prefix(1);
  while (!raw_name.empty() && raw_name.back() == '/') raw_name.remove_suffix(1);
  std::string name = ascii_lowercase(raw_name);
  if (name.empty()) return;

  const auto attributes = parse_tag_attributes(tag);

  if (name == "link") {
    const std::string* rel = attribute(attributes, "rel");
    const std::string* href = attribute(attributes, "href");
    if (rel && href) {
      std::string lower_rel = ascii_lowercase(*rel);
      if (lower_rel == "stylesheet" || lower_rel == "preload" || lower_rel == "modulepreload") {
        page.add_import(*href);
      }
    }
  }
  if (name == "script") {
    if (const std::string* src = attribute(attributes, "src")) page.add_import(*src);
  }
  if (name == "form") {
    const std::string* action = attribute(attributes, "action");
    // A blank action gives no relation. An absent or empty method counts as GET, so only
    // action="/find" is keyed with GET and "/find".
    if (action && !trim_white_space(*action).empty()) {
      const std::string* method = attribute(attributes, "method");
      std::string upper = method && !method->empty() ? ascii_uppercase(*method) : "GET";
      page.relate(endpoint_key_from_parts(upper, *action), SymbolCategory::Endpoint);
    }
  }
  if (const std::string* id = attribute(attributes, "id")) {
    std::string_view trimmed = trim_white_space(*id);
    if (!trimmed.empty()) page.add_component("#" + std::string(trimmed));
  }
  if (const std::string* classes = attribute(attributes, "class")) {
    // An id is one name, but class="btn big" gives both ".btn" and ".big".
    for (std::string_view piece : split_at_white_space(*classes))
      page.add_component("." + std::string(piece));
  }
  // A hyphen marks a custom element; the name is already lowercase, so `<My-Card>` becomes
  // "my-card".
  if (name.find('-') != std::string::npos) page.add_component(name);
  for (const auto& [attribute_name, value] : attributes) {
    if (attribute_name.size() < 2 || !attribute_name.starts_with("on")) continue;
    for (std::string& function : collect_handler_calls(value)) {
      page.relate(std::move(function), SymbolCategory::Function);
    }
  }
}

}  // namespace

Result<ParsedFile> parse_html(std::string_view text, std::optional<std::string_view> path,
                              ParseDeadline deadline) {
  // The grammar only has to accept the text; everything is read from the raw text below.
  if (auto gate = parsing_detail::parse_tree(tree_sitter_html(), "HTML", text, deadline); !gate) {
    return fail(gate.error());
  }
  PageCollector page(document_name(path));
  size_t offset = 0;
  while (true) {
    size_t open = text.find('<', offset);
    if (open == std::string_view::npos) break;
    size_t close = text.find('>', open + 1);
    // An unclosed last tag ends the scan, and what was collected before it is kept.
    if (close == std::string_view::npos) break;
    std::string_view tag = trim_white_space(text.substr(open + 1, close - open - 1));
    // Moved on before the skip below, or a skipped tag would be found again forever.
    offset = close + 1;
    if (tag.empty() || tag.front() == '!' || tag.front() == '/' || tag.front() == '?') continue;
    read_start_tag(tag, page);
  }
  return page.finish();
}

}  // namespace vy
