/*
 * Decodes language server payloads into typed values and writes positions and ranges back to JSON.
 * Each node decoder describes its members to a Record and runs it on a Node, with nested types
 * handled by further decoders; the entry points for callers start from a Json value. Where the
 * protocol allows several shapes, they are tried in a fixed order and the first that decodes wins,
 * so that order is part of the behaviour. Several readers also flatten the reply, keeping a
 * document address and a start position or plain text instead of the full structure.
 */
#include "core/lsp/lsp_types.h"

#include <array>
#include <limits>

namespace vy::lsp {

using json::Node;
using json::Presence;
using json::Reader;
using json::Record;

// The field calls name the members and their targets; the node arrives with the final read, which
// does the decoding and returns the status. The other Record chains below work the same way.
Status read_json(const Node& node, Position& out, const Reader& reader) {
  return Record("Position")
      .field("line", out.line)
      .field("character", out.character)
      .read(node, reader);
}

Status read_json(const Node& node, Range& out, const Reader& reader) {
  return Record("Range").field("start", out.start).field("end", out.end).read(node, reader);
}

Status read_json(const Node& node, TextEdit& out, const Reader& reader) {
  return Record("TextEdit")
      .field("range", out.range)
      .field("newText", out.new_text)
      .read(node, reader);
}

Status read_json(const Node& node, Location& out, const Reader& reader) {
  return Record("Location").field("uri", out.uri).field("range", out.range).read(node, reader);
}

Status read_json(const Node& node, LocationLink& out, const Reader& reader) {
  // Both ranges are decoded into locals and then dropped; the caller gets the target address and
  // the full target range.
  std::optional<Range> origin;
  Range selection;
  return Record("LocationLink")
      .field("originSelectionRange", origin)
      .field("targetUri", out.target_uri)
      .field("targetRange", out.target_range)
      .field("targetSelectionRange", selection)
      .read(node, reader);
}

namespace {

// NumberOrString: a 32-bit integer or a string.
Status read_code(const Node& node, std::optional<std::variant<std::int32_t, std::string>>& out,
                 const Reader& reader) {
  if (node.is_null()) {
    out.reset();
    return ok();
  }
  if (node.kind == Node::Kind::String) {
    out = node.text;
    return ok();
  }
  std::int32_t number = 0;
  // The kind is tested first so that a fractional number does not reach the integer decoder. If
  // that decoder refuses the number, its own error is dropped and the union message below is
  // reported.
  if ((node.kind == Node::Kind::Unsigned || node.kind == Node::Kind::Signed) &&
      json::read_json(node, number, reader)) {
    out = number;
    return ok();
  }
  return fail(
      reader.custom_at("data did not match any variant of untagged enum NumberOrString", node));
}

Status read_any(const Node& node, std::optional<Json>& out, const Reader& reader) {
  Json value;
  if (auto status = json::read_json(node, value, reader); !status) return status;
  // JSON null becomes an empty optional, so after a successful read a filled one holds a real
  // value.
  if (value.is_null()) {
    out.reset();
  } else {
    out = std::move(value);
  }
  return ok();
}

}  // namespace

Status read_json(const Node& node, Diagnostic& out, const Reader& reader) {
  auto status = Record("Diagnostic")
                    .field("range", out.range)
                    .field("severity", out.severity)
                    .field_with("code", Presence::Optional,
                                [&out](const Node& value, const Reader& r) {
                                  return read_code(value, out.code, r);
                                })
                    .field("message", out.message)
                    .read(node, reader);
  if (!status) return status;
  // Keeps the whole node as JSON next to the typed fields, including members the record above does
  // not name. It is set after the typed read succeeded, so a failed diagnostic leaves it
  // untouched.
  out.value = json::to_ordered_json(node);
  return ok();
}

Status read_json(const Node& node, PublishDiagnosticsParams& out, const Reader& reader) {
  return Record("PublishDiagnosticsParams")
      .field("uri", out.uri)
      .field("diagnostics", out.diagnostics)
      .field("version", out.version)
      .read(node, reader);
}

Status read_json(const Node& node, LogMessageParams& out, const Reader& reader) {
  return Record("LogMessageParams")
      .field("type", out.type)
      .field("message", out.message)
      .read(node, reader);
}

namespace {

// Holds the nested "textDocument" object during decoding; its two values are then lifted into the
// TextDocumentEdit itself.
struct DocumentIdentifier {
  std::string uri;
  std::optional<std::int32_t> version;
};

Status read_identifier(const Node& node, DocumentIdentifier& out, const Reader& reader) {
  return Record("OptionalVersionedTextDocumentIdentifier")
      .field("uri", out.uri)
      .field("version", out.version)
      .read(node, reader);
}

// Tells file operations from text edits in a "documentChanges" list by their "kind" string. Any
// other kind, a missing one or a non-string one gives false, and the item is then decoded as a
// text edit.
bool is_resource_operation(const Node& node) {
  if (node.kind != Node::Kind::Object) return false;
  const Node* kind = node.find("kind");
  return kind != nullptr && kind->kind == Node::Kind::String &&
         (kind->text == "create" || kind->text == "rename" || kind->text == "delete");
}

Status read_changes(const Node& node,
                    std::optional<std::vector<std::pair<std::string, std::vector<TextEdit>>>>& out,
                    const Reader& reader) {
  // Null means absent, while an empty object gives a present but empty list.
  if (node.is_null()) {
    out.reset();
    return ok();
  }
  if (node.kind != Node::Kind::Object) return fail(reader.invalid_type(node, "a map"));
  std::vector<std::pair<std::string, std::vector<TextEdit>>> changes;
  for (const json::Member& member : node.members) {
    std::vector<TextEdit> edits;
    if (auto status = json::read_json(member.value, edits, reader); !status) return status;
    // A repeated URI keeps its first place with its last list, as a map does.
    auto same = std::find_if(changes.begin(), changes.end(),
                             [&](const auto& entry) { return entry.first == member.key; });
    if (same != changes.end()) {
      same->second = std::move(edits);
    } else {
      changes.emplace_back(member.key, std::move(edits));
    }
  }
  // Assigned after all lists have decoded, so a failure halfway leaves `out` as it was.
  out = std::move(changes);
  return ok();
}

Status read_document_changes(const Node& node, std::optional<std::vector<TextDocumentEdit>>& out,
                             const Reader& reader) {
  if (node.is_null()) {
    out.reset();
    return ok();
  }
  if (node.kind != Node::Kind::Array) return fail(reader.invalid_type(node, "a sequence"));
  std::vector<TextDocumentEdit> edits;
  for (const Node& item : node.items) {
    // Create, rename and delete entries are skipped, not reported. A list with one "create" and
    // one text edit yields one edit, and a list of nothing but file operations yields a present,
    // empty vector, which differs from an absent member.
    if (is_resource_operation(item)) continue;
    TextDocumentEdit edit;
    if (auto status = read_json(item, edit, reader); !status) return status;
    edits.push_back(std::move(edit));
  }
  out = std::move(edits);
  return ok();
}

}  // namespace

Status read_json(const Node& node, TextDocumentEdit& out, const Reader& reader) {
  DocumentIdentifier identifier;
  auto status = Record("TextDocumentEdit")
                    .field_with("textDocument", Presence::Required,
                                [&identifier](const Node& value, const Reader& r) {
                                  return read_identifier(value, identifier, r);
                                })
                    .field("edits", out.edits)
                    .read(node, reader);
  if (!status) return status;
  // The identifier is lifted out after the whole record has decoded, so a failure does not change
  // the address or the version.
  out.uri = std::move(identifier.uri);
  out.version = identifier.version;
  return ok();
}

Status read_json(const Node& node, WorkspaceEdit& out, const Reader& reader) {
  return Record("WorkspaceEdit")
      .field_with("changes", Presence::Optional,
                  [&out](const Node& value, const Reader& r) {
                    return read_changes(value, out.changes, r);
                  })
      .field_with("documentChanges", Presence::Optional,
                  [&out](const Node& value, const Reader& r) {
                    return read_document_changes(value, out.document_changes, r);
                  })
      .read(node, reader);
}

Status read_json(const Node& node, ApplyWorkspaceEditParams& out, const Reader& reader) {
  return Record("ApplyWorkspaceEditParams")
      .field("label", out.label)
      .field("edit", out.edit)
      .read(node, reader);
}

Status read_json(const Node& node, Command& out, const Reader& reader) {
  return Record("Command")
      .field("title", out.title)
      .field("command", out.command)
      .field_with("arguments", Presence::Optional,
                  [&out](const Node& value, const Reader& r) {
                    // Arguments must be a list or null, and read_any then turns null into absent.
                    // The explicit Status gives both returns of the lambda the same type, which
                    // its deduced return type needs.
                    if (!value.is_null() && value.kind != Node::Kind::Array)
                      return Status(fail(r.invalid_type(value, "a sequence")));
                    return read_any(value, out.arguments, r);
                  })
      .read(node, reader);
}

namespace {

template <typename T>
Result<T> read_as(const Json& value) {
  return json::read_value<T>(value);
}

}  // namespace

Result<PublishDiagnosticsParams> read_publish_diagnostics(const Json& value) {
  return read_as<PublishDiagnosticsParams>(value);
}
Result<LogMessageParams> read_log_message(const Json& value) {
  return read_as<LogMessageParams>(value);
}
Result<WorkspaceEdit> read_workspace_edit(const Json& value) {
  return read_as<WorkspaceEdit>(value);
}
Result<ApplyWorkspaceEditParams> read_apply_workspace_edit_params(const Json& value) {
  return read_as<ApplyWorkspaceEditParams>(value);
}
Result<Diagnostic> read_diagnostic(const Json& value) {
  return read_as<Diagnostic>(value);
}

namespace {

// MarkedString: a plain string, or {language, value} fenced with its language.
Result<std::string> marked_string_text(const Node& node, const Reader& reader) {
  if (node.kind == Node::Kind::String) return node.text;
  std::string language;
  std::string value;
  auto status =
      Record("LanguageString").field("language", language).field("value", value).read(node, reader);
  if (!status) return fail(status.error());
  // Language "cpp" with value "int x;" becomes "```cpp\nint x;\n```", a fenced Markdown block.
  return "```" + language + "\n" + value + "\n```";
}

Result<std::string> hover_contents_text(const Node& node, const Reader& reader) {
  // The shapes are tried in order: one marked string, a list of them, then an object with "kind"
  // and "value". That last object has no "language", which is what separates it from the fenced
  // form tried here.
  if (auto scalar = marked_string_text(node, reader)) return scalar;
  if (node.kind == Node::Kind::Array) {
    std::string text;
    for (std::size_t i = 0; i < node.items.size(); ++i) {
      auto part = marked_string_text(node.items[i], reader);
      // One bad item gives up the whole list; the text joined so far is discarded and control
      // falls through to the last shape.
      if (!part) break;
      if (i > 0) text += "\n\n";
      text += *part;
      // Returning from inside the loop marks full success, so a non-empty list that gets past the
      // loop had a bad item. For ["a", "b"] the result is "a\n\nb".
      if (i + 1 == node.items.size()) return text;
    }
    if (node.items.empty()) return std::string();
  }
  std::string kind;
  std::string value;
  // The kind is read but not used: Markdown and plain text come back as they are.
  if (Record("MarkupContent").field("kind", kind).field("value", value).read(node, reader))
    return value;
  return fail("data did not match any variant of untagged enum HoverContents");
}

}  // namespace

Result<std::optional<std::string>> read_hover_text(const Json& value) {
  // A null reply is a success without a hover, which stays distinct from a hover whose text is
  // empty.
  if (value.is_null()) return std::optional<std::string>();
  const Node node = json::to_node(value);
  const Reader reader = Reader::for_value();
  std::string text;
  std::optional<Range> range;
  auto status = Record("Hover")
                    .field_with("contents", Presence::Required,
                                [&text](const Node& contents, const Reader& r) -> Status {
                                  auto got = hover_contents_text(contents, r);
                                  if (!got) return fail(got.error());
                                  text = std::move(*got);
                                  return ok();
                                })
                    .field("range", range)
                    .read(node, reader);
  if (!status) return fail(status.error());
  return std::optional<std::string>(std::move(text));
}

Result<std::vector<std::pair<std::string, Position>>> read_definition_places(const Json& value) {
  using Places = std::vector<std::pair<std::string, Position>>;
  if (value.is_null()) return Places{};
  // A single object is accepted as a Location; links are tried only as a list.
  if (value.is_object()) {
    auto location = json::read_value<Location>(value);
    if (!location)
      return fail("data did not match any variant of untagged enum GotoDefinitionResponse");
    return Places{{location->uri, location->range.start}};
  }
  // Plain locations are tried before links, and a list has to decode completely as one of the two.
  // An empty list already succeeds here and gives no places.
  if (auto locations = json::read_value<std::vector<Location>>(value)) {
    Places places;
    for (auto& location : *locations)
      places.emplace_back(std::move(location.uri), location.range.start);
    return places;
  }
  if (auto links = json::read_value<std::vector<LocationLink>>(value)) {
    Places places;
    // The place is the start of the full target range, because the selection range was dropped
    // during decoding.
    for (auto& link : *links)
      places.emplace_back(std::move(link.target_uri), link.target_range.start);
    return places;
  }
  return fail("data did not match any variant of untagged enum GotoDefinitionResponse");
}

Result<std::vector<std::pair<std::string, Position>>> read_reference_places(const Json& value) {
  using Places = std::vector<std::pair<std::string, Position>>;
  if (value.is_null()) return Places{};
  auto locations = json::read_value<std::vector<Location>>(value);
  // With one possible shape the decoder's own error is passed on, unlike the general union message
  // used for definitions.
  if (!locations) return fail(locations.error());
  Places places;
  for (auto& location : *locations)
    places.emplace_back(std::move(location.uri), location.range.start);
  return places;
}

Result<CodeActionElement> read_code_action_element(const Json& value) {
  const Node node = json::to_node(value);
  const Reader reader = Reader::for_value();
  CodeActionElement element;
  Command command;
  // A command is tried first, and the "command" member decides: in {"title": "T", "command":
  // "run"} it is a string and the element is a command, while a code action carries an object
  // there and fails this read. Decoding into a separate local keeps the failed attempt out of
  // `element`.
  if (node.kind == Node::Kind::Object && read_json(node, command, reader)) {
    element.is_command = true;
    element.title = command.title;
    element.value = Json::object();
    element.value["title"] = command.title;
    element.value["command"] = command.command;
    if (command.arguments) element.value["arguments"] = *command.arguments;
    // Moved last, since the lines above still read the title, name and arguments from it.
    element.command = std::move(command);
    return element;
  }
  // These locals let the record decode the members, but their contents are not copied into the
  // element. What is kept of them comes from the original JSON further down.
  std::optional<std::vector<Diagnostic>> diagnostics;
  std::optional<bool> is_preferred;
  std::optional<Json> data;
  std::optional<std::string> disabled_reason;
  bool disabled = false;
  auto status =
      Record("CodeAction")
          .field("title", element.title)
          .field("kind", element.kind)
          .field("diagnostics", diagnostics)
          .field("edit", element.edit)
          .field("command", element.command)
          .field("isPreferred", is_preferred)
          .field_with(
              "disabled", Presence::Optional,
              [&](const Node& disabled_node, const Reader& r) -> Status {
                // A null "disabled" is treated like a missing one, so no reason is set.
                if (disabled_node.is_null()) return ok();
                std::string reason;
                auto read =
                    Record("CodeActionDisabled").field("reason", reason).read(disabled_node, r);
                if (!read) return read;
                disabled = true;
                disabled_reason = std::move(reason);
                return ok();
              })
          .field_with("data", Presence::Optional,
                      [&data](const Node& data_node, const Reader& r) {
                        return read_any(data_node, data, r);
                      })
          .read(node, reader);
  if (!status) return fail(status.error());
  element.disabled_reason = disabled_reason;
  element.value = Json::object();
  static constexpr std::array<std::string_view, 8> kOrder = {
      "title", "kind", "diagnostics", "edit", "command", "isPreferred", "disabled", "data"};
  // Rebuilds the action from the original JSON in this fixed order, without nulls and unknown
  // top-level members. {"kind": "quickfix", "x": 1, "title": "T", "edit": null} becomes {"title":
  // "T", "kind": "quickfix"}. Nested values are copied whole, including members the typed fields
  // do not hold.
  for (std::string_view key : kOrder) {
    auto found = value.find(key);
    if (found != value.end() && !found->is_null()) element.value[std::string(key)] = *found;
  }
  (void)disabled;
  return element;
}

Result<std::vector<CodeActionElement>> read_code_action_reply(const Json& value) {
  std::vector<CodeActionElement> elements;
  // Null means no actions and gives an empty list.
  if (value.is_null()) return elements;
  if (!value.is_array())
    return fail(json::Reader::for_value().invalid_type(json::to_node(value), "a sequence"));
  for (const Json& item : value) {
    auto element = read_code_action_element(item);
    // One undecodable element fails the whole reply; the elements read before it are discarded.
    if (!element) return fail(element.error());
    elements.push_back(std::move(*element));
  }
  return elements;
}

Json to_json(const Position& position) {
  Json value = Json::object();
  value["line"] = position.line;
  value["character"] = position.character;
  return value;
}

Json to_json(const Range& range) {
  Json value = Json::object();
  value["start"] = to_json(range.start);
  value["end"] = to_json(range.end);
  return value;
}

TextDocumentSyncKind announced_change_sync(const Json& initialize_result) {
  if (!initialize_result.is_object()) return TextDocumentSyncKind::None;
  const auto capabilities = initialize_result.find("capabilities");
  if (capabilities == initialize_result.end() || !capabilities->is_object())
    return TextDocumentSyncKind::None;
  const auto sync = capabilities->find("textDocumentSync");
  if (sync == capabilities->end()) return TextDocumentSyncKind::None;
  // The capability is either the number itself or an object that holds it under "change". So 2 and
  // {"change": 2} both give Incremental, while an object without "change" gives None.
  const Json* kind = &*sync;
  if (sync->is_object()) {
    const auto change = sync->find("change");
    if (change == sync->end()) return TextDocumentSyncKind::None;
    kind = &*change;
  }
  // True for signed and unsigned integers alike, but a float such as 2.0 or a string falls back to
  // None, as do integers other than 1 and 2 below.
  if (!kind->is_number_integer()) return TextDocumentSyncKind::None;
  const auto value = kind->get<std::int64_t>();
  if (value == 1) return TextDocumentSyncKind::Full;
  if (value == 2) return TextDocumentSyncKind::Incremental;
  return TextDocumentSyncKind::None;
}

}  // namespace vy::lsp
